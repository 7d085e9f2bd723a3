#pragma once

#include <cstddef>
#include <string_view>

namespace vexo::gui {

// Where `after` starts to differ from `before`: the length of their common
// start, moved back so that it never splits a UTF-16 surrogate pair. Equal
// to both sizes when the texts are the same.
template <typename Char>
constexpr std::size_t changedFrom(std::basic_string_view<Char> before,
                                  std::basic_string_view<Char> after) {
  const std::size_t shorter = before.size() < after.size() ? before.size() : after.size();
  std::size_t common = 0;
  while (common < shorter && before[common] == after[common])
    ++common;
  const bool identical = common == before.size() && common == after.size();
  const auto highSurrogate = [](Char c) {
    return sizeof(Char) == 2 && (static_cast<unsigned>(c) & 0xFC00u) == 0xD800u;
  };
  if (!identical && common > 0 && highSurrogate(before[common - 1])) --common;
  return common;
}

// A box's selection, from `start` to `end` (equal for a caret).
struct TextSelection {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// Where a box's selection goes when its text of `before` characters is
// replaced by one of `after`: a caret at the end stays at the end, and the
// box follows it there; any other selection stays where the user put it,
// shortened to the text that is left, and the box does not move.
struct SelectionAfterChange {
  TextSelection selection;
  bool followEnd = false;
};
constexpr SelectionAfterChange selectionAfterChange(TextSelection kept, std::size_t before,
                                                    std::size_t after) {
  if (kept.start == before && kept.end == before) return {{after, after}, true};
  const auto within = [after](std::size_t at) { return at < after ? at : after; };
  return {{within(kept.start), within(kept.end)}, false};
}

}  // namespace vexo::gui
