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

}  // namespace vexo::gui
