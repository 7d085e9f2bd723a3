#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "gui/main_window/view.h"
#include "gui/toolkit/layout.h"

// The main window's layout as data: the tabs and their strip, the
// information page, the slot of the check page and the bottom bar. The view
// creates one control per id and puts it where the placement says.
namespace vexo::gui {

// Sizes of the main window in 96-DPI units (outer size, frame included).
inline constexpr Size kMainWindowSize{580, 620};
inline constexpr Size kMainWindowMinimum{480, 520};

// Settings shared by the page's controls, in 96-DPI units.
inline constexpr int kRowLabelMinWidth = 76;
inline constexpr int kRowEditMinWidth = 280;
inline constexpr int kCopyButtonWidth = 56;
inline constexpr Size kTabSize{150, 40};
inline constexpr int kTabSpacing = 3;
inline constexpr int kTabStripHeight = 4;
inline constexpr int kRowGroupGap = 4;

// The status bar below the layout: the status line and the version.
inline constexpr int kStatusLineWidth = 330;
inline constexpr int kVersionPartWidth = 160;

// The right edges of the status bar's two parts in pixels, for a bar
// `barWidth` pixels wide at `dpi`: the status line takes the width that the
// version part leaves, never less than kStatusLineWidth.
struct StatusParts {
  int statusLineEnd = 0;
  int versionEnd = 0;
  friend bool operator==(const StatusParts&, const StatusParts&) = default;
};
StatusParts statusBarParts(int barWidth, int dpi);

// The status line's tooltip: `tip`, headed by the whole status text when
// that does not fit its part.
std::string statusLineTooltip(const std::string& text, const std::string& tip, bool textFits);

// The rows (kSharedRows above the adapter selector, kDetailRows below it)
// are those the view interface names.

// Ids of the controls and containers.
namespace ids {
inline constexpr std::string_view kTabInfo = "tab.0";
inline constexpr std::string_view kTabCheck = "tab.1";
inline constexpr std::string_view kTabStrip = "tab.strip";
inline constexpr std::string_view kInfoPage = "page.0";
inline constexpr std::string_view kCheckPage = "page.1";
inline constexpr std::string_view kAdapterLabel = "adapter.label";
inline constexpr std::string_view kAdapterSelector = "adapter.selector";
inline constexpr std::string_view kAdapterBlank = "adapter.blank";
inline constexpr std::string_view kRefresh = "btn.refresh";
inline constexpr std::string_view kCopyAll = "btn.copy_all";
inline constexpr std::string_view kSave = "btn.save";
inline constexpr std::string_view kLanguage = "btn.lang";
inline constexpr std::string_view kLink = "btn.link";
inline constexpr std::string_view kAutoRefresh = "lbl.auto";
// The status bar below the layout.
inline constexpr std::string_view kStatusBar = "status";
}  // namespace ids

// The bottom bar's buttons from the left edge, and those at its right end
// (the link button shown only when the options name a link), before the
// automatic refresh's label.
inline constexpr std::array kBarStart{ids::kRefresh, ids::kCopyAll, ids::kSave};
inline constexpr std::array kBarEnd{ids::kLanguage, ids::kLink};

// The window's pages, in the order of their tabs.
enum class Page { Info, Check };

// Each page's tab and container.
struct PageParts {
  Page page;
  std::string_view tab;
  std::string_view container;
};
inline constexpr std::array<PageParts, 2> kPages{{
    {Page::Info, ids::kTabInfo, ids::kInfoPage},
    {Page::Check, ids::kTabCheck, ids::kCheckPage},
}};
constexpr bool pagesInOrder() {
  for (std::size_t i = 0; i < kPages.size(); ++i) {
    if (static_cast<std::size_t>(kPages[i].page) != i) return false;
  }
  return true;
}
static_assert(pagesInOrder(), "kPages lists every page once, in the order of Page");

constexpr const PageParts& partsOf(Page page) {
  return kPages[static_cast<std::size_t>(page)];
}
// The page after `page`; after the last, the first.
constexpr Page nextPage(Page page) {
  return kPages[(static_cast<std::size_t>(page) + 1) % kPages.size()].page;
}

// Ids of one row's label, value and copy button: the row's key with
// ".label", ".edit" or ".copy".
std::string rowLabelId(std::string_view rowKey);
std::string rowEditId(std::string_view rowKey);
std::string rowCopyId(std::string_view rowKey);

struct MainLayoutInput {
  // The natural size of a control in 96-DPI units, measured by the view in
  // the window's font: a label's text, a button's ideal size. Ids that the
  // view does not know may give an empty size.
  std::function<Size(std::string_view id)> measure;
  // The page shown.
  Page page = Page::Info;
  bool linkVisible = false;
  // The content of the check page.
  Node checkPage = Node::box(Orientation::Vertical).margins({});
};

// The layout of the main window's client area above the status bar.
Node mainWindowLayout(const MainLayoutInput& input);

}  // namespace vexo::gui
