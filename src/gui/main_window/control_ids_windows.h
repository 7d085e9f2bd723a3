#pragma once

// Control identifiers of the main window's children. Outside programs that
// drive the window (the end-to-end tests) find its controls by them.
namespace vexo::gui::control_ids {

inline constexpr int kRefresh = 1001;
inline constexpr int kCopyAll = 1002;
inline constexpr int kLanguage = 1003;
inline constexpr int kLink = 1004;
inline constexpr int kAutoRefresh = 1005;
inline constexpr int kAdapterLabel = 1006;
inline constexpr int kAdapterSelector = 1007;
inline constexpr int kStatusBar = 1008;
inline constexpr int kTabInfo = 1010;
inline constexpr int kTabCheck = 1011;
inline constexpr int kTabStrip = 1012;
inline constexpr int kInfoPage = 1020;
inline constexpr int kCheckPage = 1021;
// The test page's own container inside the second page.
inline constexpr int kCheckPageContent = 1022;

// A row's label, value and copy button: the base plus the row's place,
// the shared rows first, then the adapter's rows.
inline constexpr int kRowLabelBase = 1100;
inline constexpr int kRowEditBase = 1200;
inline constexpr int kRowCopyBase = 1300;

// Commands of the keyboard shortcuts.
inline constexpr int kCommandRefresh = 2001;
inline constexpr int kCommandOtherTab = 2002;

// The popup lists' items are numbered from kPopupFirstItem (owner_drawn.h).

}  // namespace vexo::gui::control_ids
