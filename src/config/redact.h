#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kinds of value that a report leaving the program may hide, and the
// words that name them in the configuration and in the documents.
namespace vexo::config {

enum class RedactKind : std::uint8_t { Mac = 1, PublicIp = 2, ComputerName = 4 };

// In the order the documents list them.
inline constexpr std::array<RedactKind, 3> kRedactKinds{RedactKind::Mac, RedactKind::PublicIp,
                                                        RedactKind::ComputerName};

// "mac", "public_ip", "computer_name": fixed, scripts read them.
constexpr std::string_view redactWord(RedactKind kind) {
  switch (kind) {
    case RedactKind::Mac:
      return "mac";
    case RedactKind::PublicIp:
      return "public_ip";
    case RedactKind::ComputerName:
      break;
  }
  return "computer_name";
}

// The kind a word names, already trimmed and lower-cased; none for any
// other word.
constexpr std::optional<RedactKind> parseRedactWord(std::string_view word) {
  for (RedactKind kind : kRedactKinds)
    if (redactWord(kind) == word) return kind;
  return std::nullopt;
}

// A set of kinds to hide; empty hides nothing.
class RedactSet {
 public:
  constexpr RedactSet() = default;
  static constexpr RedactSet all() {
    RedactSet set;
    for (RedactKind kind : kRedactKinds)
      set.add(kind);
    return set;
  }

  constexpr void add(RedactKind kind) { bits_ |= static_cast<std::uint8_t>(kind); }
  constexpr bool has(RedactKind kind) const {
    return (bits_ & static_cast<std::uint8_t>(kind)) != 0;
  }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool operator==(const RedactSet&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

// The words of the kinds in the set, in the order of kRedactKinds.
inline std::vector<std::string> redactWords(RedactSet set) {
  std::vector<std::string> words;
  for (RedactKind kind : kRedactKinds)
    if (set.has(kind)) words.emplace_back(redactWord(kind));
  return words;
}

}  // namespace vexo::config
