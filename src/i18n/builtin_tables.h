#pragma once

#include <span>
#include <string_view>

// The built-in language files as ready tables, generated at build time from
// the files in i18n/language, so that no built-in file is parsed at run time.
namespace vexo::i18n {

struct BuiltinMessage {
  std::string_view key;
  std::string_view text;  // Empty where the file leaves the text out.
};

struct BuiltinLanguage {
  std::string_view fileName;                 // With its extension, as in the folder.
  std::string_view name;                     // meta.name, empty when the file has none.
  std::string_view font;                     // meta.font, empty when the file has none.
  std::span<const BuiltinMessage> messages;  // Sorted by key (byte order).
};

// Every built-in language, sorted by file name.
std::span<const BuiltinLanguage> builtinLanguages();

}  // namespace vexo::i18n
