#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/profile.h"
#include "config/redact.h"

namespace vexo::config {

// The link button of the window; both fields are empty when there is none.
struct LinkButton {
  std::string Caption;  // Empty with a URL: the default caption.
  std::string URL;
  bool operator==(const LinkButton&) const = default;
};

// The whole configuration file, completed with defaults.
struct Config {
  std::string Title;
  std::int64_t RefreshSeconds = 0;
  std::vector<std::string> PublicIPServices;
  std::int64_t PublicIPTimeoutSeconds = 0;
  config::CheckDefaults CheckDefaults;
  std::vector<Profile> Profiles;
  config::LinkButton LinkButton;
  std::string Language;
  // What reports leaving the program hide.
  RedactSet Redact;
  // What text mode prints: kCliOutputText (the reports) or kCliOutputJson.
  std::string CliOutput;
  // A folder where text mode also saves each run's reports; empty for none.
  std::string SaveReports;
  // Settings the file gives in a way the program could only partly use;
  // unlike an error they leave the rest of the file in force. Each is
  // shown to the user: nothing in the file is ignored without a word.
  std::vector<Message> Warnings;

  // The first profile whose name, as `nameOf` gives it, equals the trimmed
  // name, ignoring case.
  std::optional<Profile> FindProfile(
      std::string_view name, const std::function<std::string(const Profile&)>& nameOf) const;

  bool operator==(const Config&) const = default;
};

inline constexpr std::string_view kCliOutputText = "text";
inline constexpr std::string_view kCliOutputJson = "json";

Config Default();

// What one file may expand to, every use of an alias counted as a copy:
// profiles and test items together, and the bytes of the texts read into
// the configuration. Aliases let a file of a few kilobytes name one profile
// a thousand times and, in it, one item a thousand times; without a limit
// it would load for minutes and fill the memory. A hand-written file has
// tens of profiles and some hundreds of items (the template 5 and 31), so
// 10000 leaves room for any real one. Without aliases the texts read from a
// file come to at most about its own size (an escape such as "\L", two
// characters for three bytes, is the most a text grows), and a file of more
// than a megabyte is refused before this, so four megabytes of text is
// reached only through aliases.
inline constexpr std::int64_t kMaxExpandedItems = 10000;
inline constexpr std::size_t kMaxExpandedTextBytes = 4 << 20;

// Reads and completes the configuration. The result is always complete: a
// missing file gives the defaults and no error; a file that cannot be read
// or is not valid gives the defaults and the error; so does a file that
// expands past the limits above.
WithError<Config> Load(const std::string& path);

// The configuration in a file's text, completed; what `Load` does once the
// file is read. `fileName` names the file in the error.
WithError<Config> Parse(std::string_view text, std::string_view fileName);

// Creates the file from the built-in template when it does not exist.
WithError<bool> EnsureFile(const std::string& path);

// Sets the `language` line of the file, creating the file first if needed.
// Everything else in the file stays byte for byte.
Error SaveLanguage(const std::string& path, std::string_view tag);

// "vexo.yaml" in the folder of the executable.
std::string DefaultPath();

// The built-in template's text.
std::string_view Template();

// The text after replacing or appending the language line; exposed so the
// rewriting can be checked without files.
std::string withLanguageLine(std::string_view text, std::string_view tag);

// The text with its language line set, as `SaveLanguage` writes it. When
// the text loads but the result would not load or would read differently
// (yaml-cpp accepts some broken endings, such as a last key without a
// colon, that an added line then exposes), the error says so and nothing
// should be written.
WithError<std::string> rewriteLanguage(std::string_view text, std::string_view tag);

}  // namespace vexo::config
