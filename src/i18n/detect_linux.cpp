#include <cstdlib>

#include "base/text.h"
#include "i18n/i18n.h"

namespace vexo::i18n {

// Linux has no list of preferred interface languages; the locale variables
// play that part, in the order gettext honours them.
std::vector<std::string> systemLanguages() {
  std::vector<std::string> names;
  auto add = [&](std::string_view value) {
    value = trimSpace(value);
    // The portable locales name no language.
    if (value.empty() || value == "C" || value == "POSIX" || value.starts_with("C.")) return;
    names.emplace_back(value);
  };
  if (const char* language = std::getenv("LANGUAGE")) {
    std::vector<std::string_view> parts;
    splitInto(std::string_view(language), ':', parts);
    for (std::string_view part : parts)
      add(part);
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable)) add(value);
  }
  return names;
}

}  // namespace vexo::i18n
