#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vexo::config {

// Replaces placeholders such as <gateway> in a text. Names are matched
// without regard to letter case; a name without a value stays as written.
class Expander {
 public:
  explicit Expander(const std::map<std::string, std::string>& values);
  std::string operator()(std::string_view text) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

Expander NewExpander(const std::map<std::string, std::string>& values);

// Calls `visit(name, begin, end)` for every placeholder "<name>" in the
// text, left to right, without overlaps.
template <class Visit>
void forEachPlaceholder(std::string_view text, Visit&& visit) {
  auto isStart = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  auto isRest = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
  size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    size_t end = pos + 1;
    if (end < text.size() && isStart(text[end])) {
      while (end < text.size() && isRest(text[end]))
        ++end;
      if (end < text.size() && text[end] == '>') {
        visit(text.substr(pos + 1, end - pos - 1), pos, end + 1);
        pos = end + 1;
        continue;
      }
    }
    ++pos;
  }
}

}  // namespace vexo::config
