#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "config/kinds.h"
#include "gui/toolkit/layout.h"

// The check page's content as layout data: the input grid (host row and
// profile row), the checklist table, the result box and the copy row. The
// view makes one control per id and puts it where the placement says.
namespace vexo::gui {

namespace page_ids {
inline constexpr std::string_view kHostLabel = "check.host_label";
inline constexpr std::string_view kHost = "check.host";
inline constexpr std::string_view kPing = "check.ping";
inline constexpr std::string_view kTracert = "check.tracert";
inline constexpr std::string_view kDns = "check.dns";
inline constexpr std::string_view kTcp = "check.tcp";
inline constexpr std::string_view kProfileLabel = "check.profile_label";
inline constexpr std::string_view kProfiles = "check.profiles";
inline constexpr std::string_view kRun = "check.run";
inline constexpr std::string_view kStop = "check.stop";
inline constexpr std::string_view kTable = "check.table";
inline constexpr std::string_view kResult = "check.result";
inline constexpr std::string_view kCopy = "check.copy_result";
}  // namespace page_ids

// The quick-test buttons in the order shown, with their item types. Their
// captions are the kinds' labels, the same in every language.
struct QuickTest {
  std::string_view id;
  std::string_view caption;
  std::string_view type;
};
constexpr QuickTest quickTest(std::string_view id, config::ItemType type) {
  return {id, config::kindOf(type)->label, config::kindOf(type)->name};
}
inline constexpr std::array<QuickTest, 4> kQuickTests{{
    quickTest(page_ids::kPing, config::ItemType::Ping),
    quickTest(page_ids::kTracert, config::ItemType::Tracert),
    quickTest(page_ids::kDns, config::ItemType::Dns),
    quickTest(page_ids::kTcp, config::ItemType::Tcp),
}};

// Sizes in 96-DPI units.
inline constexpr int kPageButtonMaxWidth = 60;
// The Status column's narrowest width; it widens for longer status words.
inline constexpr int kStatusColumnWidth = 72;
// The room the table leaves beside a cell's text, both sides together.
inline constexpr int kCellPadding = 14;
inline constexpr int kItemColumnWidth = 230;
// Shares of the spare height: the table two parts, the result box three.
inline constexpr int kTableStretch = 2;
inline constexpr int kResultStretch = 3;
// The host box's column takes ten parts of the spare width, the others one.
inline constexpr int kHostColumnStretch = 10;

// The Status column's width for the widest status text of the language in
// force, measured in the table's font (96-DPI units).
int statusColumnWidth(int widestStatusText);

// The page's layout. `measure` gives a control's natural size in 96-DPI
// units in the page's font: a label's text, a button's ideal size, the
// profile box's height.
Node checkPageLayout(const std::function<Size(std::string_view id)>& measure);

}  // namespace vexo::gui
