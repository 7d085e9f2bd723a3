#pragma once

#include <array>
#include <string_view>

#include "gui/main_window/layout.h"
#include "gui/main_window/view_windows.h"
#include "gui/toolkit/control_ids.h"

// Control identifiers of the main window's children. Outside programs that
// drive the window (the end-to-end tests) find its controls by them.
namespace vexo::gui::control_ids {

// The numbers of the window's controls, from their rows (view_windows.h).
// A row's label, value and copy button are numbered by the row's place
// instead (below).
inline constexpr auto kNumbers = numbersOf(MainWindow::kControls);
static_assert(allDistinct(kNumbers));

// The check page's container inside the second page; the check page's view
// makes it.
inline constexpr int kCheckPageContent = 1022;
static_assert(!idOfNumber(kNumbers, kCheckPageContent));

// The number of a control in the table; an id it lacks does not compile.
consteval int number(std::string_view id) {
  const auto found = numberOf(kNumbers, id);
  if (!found) throw "no control number for this id";
  return *found;
}

inline constexpr int kRefresh = number(ids::kRefresh);
inline constexpr int kStatusBar = number(ids::kStatusBar);

// A row's label, value and copy button: the base plus the row's place,
// the shared rows first, then the adapter's rows.
inline constexpr int kRowLabelBase = 1100;
inline constexpr int kRowEditBase = 1200;
inline constexpr int kRowCopyBase = 1300;
static_assert(kSharedRows.size() + kDetailRows.size() < 100, "rows overlap the next base");
constexpr bool rowsNumberedApart() {
  for (const ControlNumber& entry : kNumbers) {
    if (entry.number >= kRowLabelBase && entry.number < kRowCopyBase + 100) return false;
  }
  return true;
}
static_assert(rowsNumberedApart(), "a row of the table has a number of the information rows");

// Commands of the keyboard shortcuts: a row's shortcut sends its control's
// number (F5 that of Refresh); Ctrl+Tab has one of its own.
inline constexpr int kCommandRefresh = kRefresh;
inline constexpr int kCommandOtherTab = 2002;
static_assert(!idOfNumber(kNumbers, kCommandOtherTab));

// The popup lists' items are numbered from kPopupFirstItem (owner_drawn.h).

}  // namespace vexo::gui::control_ids
