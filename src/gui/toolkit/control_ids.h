#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// A page's one table of control identities: each layout id with the number
// its control's notifications carry. The numbers are looked up by id, so a
// control is named once; a lookup of an id the table lacks, made at compile
// time, does not compile.
namespace vexo::gui {

struct ControlNumber {
  std::string_view id;
  int number = 0;
};

// The number of `id`, or none.
constexpr std::optional<int> numberOf(std::span<const ControlNumber> table, std::string_view id) {
  for (const ControlNumber& entry : table) {
    if (entry.id == id) return entry.number;
  }
  return std::nullopt;
}

// The layout id of `number`, or none.
constexpr std::optional<std::string_view> idOfNumber(std::span<const ControlNumber> table,
                                                     int number) {
  for (const ControlNumber& entry : table) {
    if (entry.number == number) return entry.id;
  }
  return std::nullopt;
}

// The ids and numbers of a table of rows that have both (a page's table of
// controls), for lookups that need no more.
template <class Row, std::size_t N>
consteval std::array<ControlNumber, N> numbersOf(const Row (&rows)[N]) {
  std::array<ControlNumber, N> numbers{};
  for (std::size_t i = 0; i < N; ++i)
    numbers[i] = {rows[i].id, rows[i].number};
  return numbers;
}

// No id and no number twice.
constexpr bool allDistinct(std::span<const ControlNumber> table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      if (table[i].id == table[j].id || table[i].number == table[j].number) return false;
    }
  }
  return true;
}

}  // namespace vexo::gui
