/*
 * Replaces each placeholder whose name, lower-cased, has a value, copying the text between
 * placeholders unchanged, so a name without a value keeps its written "<name>" form.
 */
#include "config/expand.h"

#include "base/text.h"

namespace vexo::config {

Expander::Expander(const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values)
    values_.emplace(toLowerAscii(name), value);
}

std::string Expander::operator()(std::string_view text) const {
  std::string out;
  size_t copied = 0;
  forEachPlaceholder(text, [&](std::string_view name, size_t begin, size_t end) {
    auto it = values_.find(toLowerAscii(name));
    // An unknown name leaves `copied` where it was, so its "<name>" goes out with the next copied
    // stretch: "a<x>b" stays "a<x>b".
    if (it == values_.end()) return;
    out += text.substr(copied, begin - copied);
    out += it->second;
    copied = end;
  });
  out += text.substr(copied);
  return out;
}

Expander NewExpander(const std::map<std::string, std::string>& values) {
  return Expander(values);
}

}  // namespace vexo::config
