#pragma once

#include <array>
#include <string_view>

#include "gui/main_window/layout.h"
#include "gui/toolkit/control_ids.h"

// Control identifiers of the main window's children. Outside programs that
// drive the window (the end-to-end tests) find its controls by them.
namespace vexo::gui::control_ids {

// The controls by layout id. A row's label, value and copy button are
// numbered by the row's place instead (below).
inline constexpr std::array<ControlNumber, 15> kNumbers{{
    {ids::kRefresh, 1001},
    {ids::kCopyAll, 1002},
    {ids::kLanguage, 1003},
    {ids::kLink, 1004},
    {ids::kAutoRefresh, 1005},
    {ids::kAdapterLabel, 1006},
    {ids::kAdapterSelector, 1007},
    {ids::kStatusBar, 1008},
    {ids::kSave, 1009},
    {ids::kTabInfo, 1010},
    {ids::kTabCheck, 1011},
    {ids::kTabStrip, 1012},
    {ids::kInfoPage, 1020},
    {ids::kCheckPage, 1021},
    {ids::kCheckPageContent, 1022},
}};
static_assert(allDistinct(kNumbers));

// The number of a control in the table; an id it lacks does not compile.
consteval int number(std::string_view id) {
  const auto found = numberOf(kNumbers, id);
  if (!found) throw "no control number for this id";
  return *found;
}

inline constexpr int kRefresh = number(ids::kRefresh);
inline constexpr int kCopyAll = number(ids::kCopyAll);
inline constexpr int kSave = number(ids::kSave);
inline constexpr int kLanguage = number(ids::kLanguage);
inline constexpr int kLink = number(ids::kLink);
inline constexpr int kAutoRefresh = number(ids::kAutoRefresh);
inline constexpr int kAdapterLabel = number(ids::kAdapterLabel);
inline constexpr int kAdapterSelector = number(ids::kAdapterSelector);
inline constexpr int kStatusBar = number(ids::kStatusBar);
inline constexpr int kTabInfo = number(ids::kTabInfo);
inline constexpr int kTabCheck = number(ids::kTabCheck);
inline constexpr int kTabStrip = number(ids::kTabStrip);
inline constexpr int kInfoPage = number(ids::kInfoPage);
inline constexpr int kCheckPage = number(ids::kCheckPage);
inline constexpr int kCheckPageContent = number(ids::kCheckPageContent);

// A row's label, value and copy button: the base plus the row's place,
// the shared rows first, then the adapter's rows.
inline constexpr int kRowLabelBase = 1100;
inline constexpr int kRowEditBase = 1200;
inline constexpr int kRowCopyBase = 1300;
static_assert(kSharedRows.size() + kDetailRows.size() < 100, "rows overlap the next base");

// Commands of the keyboard shortcuts.
inline constexpr int kCommandRefresh = 2001;
inline constexpr int kCommandOtherTab = 2002;
inline constexpr int kCommandSave = 2003;

// The popup lists' items are numbered from kPopupFirstItem (owner_drawn.h).

}  // namespace vexo::gui::control_ids
