#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/format.h"

// The message catalog: every text the program shows, looked up by key in
// the language in force. A lookup tries the user's file of the language in
// the language folder, then the built-in file of that language, then the
// built-in English file; a key missing everywhere shows as the key itself.
namespace vexo::i18n {

// A language: its tag as spelled in its file name, and its display name.
struct Lang {
  std::string tag;
  std::string name;
  bool operator==(const Lang&) const = default;
};

// Sets the language folder and writes out every built-in file missing from
// it. Errors of creating the folder or writing files come back joined, one
// per line; the built-in texts serve regardless.
Error Init(const std::string& folder);

// Makes the system's preferred language (`Detect`) current when a text is
// first looked up, so a run that shows no text reads no language file. A
// faulty user file is left out; a later `Use` wins.
void UseDetectedWhenNeeded();

// Makes the named language current (English when it is not available).
// The catalog is switched even when the user's file of that language is
// faulty; that file's error is returned and the file is left out.
Error Use(std::string_view name);

// The tag for the system's preferred interface languages; "en" when none
// of them is available.
std::string Detect();
// The tag of the first name that matches an available language, else "en".
std::string Match(std::span<const std::string> names);
// The tag the name matches, else `Detect`.
std::string Resolve(std::string_view name);
// The tag as spelled in its file name, when the language is available.
std::optional<std::string> Has(std::string_view name);
// Every available language, sorted by display name.
std::vector<Lang> Available();

Lang Current();
// The current language's font family; empty when no file names one.
std::string Font();

// The bytes of the built-in file `<tag>.yaml` (exact letter case).
std::optional<std::string_view> Builtin(std::string_view tag);
// The names of the built-in files, sorted.
std::vector<std::string> BuiltinFileNames();

// The raw text of a key in the current language.
std::string text(std::string_view key);
Formatted formatKey(std::string_view key, std::span<const FormatArg> args);

// A message by key; with arguments the text is formatted (%s, %d, %%,
// %[n]s), without them it is returned as it stands.
inline std::string T(std::string_view key) {
  return text(key);
}
template <class... Args>
std::string T(std::string_view key, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)...};
  return formatKey(key, list).text;
}

// A new error whose text is the formatted message; a %w argument becomes
// the error's cause.
template <class... Args>
Error Errorf(std::string_view key, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg("")};
  Formatted f = formatKey(key, std::span(list, sizeof...(Args)));
  return Error::make(std::move(f.text), ErrorKind::Generic, std::move(f.wrapped));
}

// The system's preferred interface language names, most preferred first.
std::vector<std::string> systemLanguages();

}  // namespace vexo::i18n
