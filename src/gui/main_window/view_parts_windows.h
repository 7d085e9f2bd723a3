#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "gui/main_window/layout.h"
#include "gui/main_window/view.h"
#include "gui/toolkit/fonts_windows.h"

// What the parts of the main window's Win32 view share: its window classes,
// sizes, tab colours and small lookups. Only the view's own files include it.
namespace vexo::gui::view_parts {

// Colours of a tab when it is the selected one and when it is not.
struct TabColours {
  COLORREF selectedBack;
  COLORREF selectedText;
  COLORREF otherBack;
  COLORREF otherText;
};
// By page, in the order of the pages.
inline constexpr std::array<TabColours, 2> kTabColours{{
    {RGB(0x1F, 0x6F, 0xD1), RGB(0xFF, 0xFF, 0xFF), RGB(0xD9, 0xE6, 0xF8), RGB(0x1F, 0x4E, 0x8C)},
    {RGB(0x1E, 0x8E, 0x3E), RGB(0xFF, 0xFF, 0xFF), RGB(0xD8, 0xF0, 0xDE), RGB(0x1E, 0x6B, 0x31)},
}};
static_assert(kTabColours.size() == kPages.size(), "one pair of colours per page");

// How far the focus rectangle of a tab lies inside it, in 96-DPI units.
inline constexpr int kTabFocusInset = 4;

inline constexpr int kInterfacePoints = 10;
inline constexpr int kTabPoints = 12;
// The least room beside a tab's caption on each side, in 96-DPI units: the
// focus frame's inset and a little air inside it.
inline constexpr int kTabCaptionMargin = kTabFocusInset + 6;
// The widest a tooltip gets before it wraps, in 96-DPI units.
inline constexpr int kTooltipWidth = 480;
// The tool of the status line in the status bar's tooltip.
inline constexpr UINT_PTR kStatusTool = 1;
inline constexpr UINT_PTR kSelectorSubclass = 1;
inline constexpr UINT_PTR kCopyButtonSubclass = 2;
// The timer that finishes the window's start once it is drawn.
inline constexpr UINT_PTR kStartupTimer = 1;

// The page whose tab is the control `id`, if any.
inline std::optional<Page> pageOfTab(std::string_view id) {
  for (const PageParts& parts : kPages) {
    if (parts.tab == id) return parts.page;
  }
  return std::nullopt;
}

inline FontWeight weight(bool bold) {
  return bold ? FontWeight::Bold : FontWeight::Normal;
}

// The row keys in the order of their control identifiers.
inline std::vector<std::string_view> allRows() {
  std::vector<std::string_view> rows(kSharedRows.begin(), kSharedRows.end());
  rows.insert(rows.end(), kDetailRows.begin(), kDetailRows.end());
  return rows;
}

}  // namespace vexo::gui::view_parts
