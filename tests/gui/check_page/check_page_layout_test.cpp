// The check page's layout: the shares of spare space (the table two parts
// and the result box three of the height, the host column ten parts of the
// width), the buttons' widths and captions of other lengths, at 96 and 144
// DPI.

#include "gui/check_page/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gui/main_window/layout.h"
#include "gui/support/layout_print.h"

namespace vexo::gui {
namespace {

// Natural sizes in 96-DPI units as the view would measure them.
std::map<std::string, Size, std::less<>> englishSizes() {
  return {{std::string(page_ids::kHostLabel), {44, 16}},
          {std::string(page_ids::kProfileLabel), {66, 16}},
          {std::string(page_ids::kPing), {40, 26}},
          {std::string(page_ids::kTracert), {54, 26}},
          {std::string(page_ids::kDns), {38, 26}},
          {std::string(page_ids::kTcp), {38, 26}},
          {std::string(page_ids::kProfiles), {0, 24}},
          {std::string(page_ids::kRun), {38, 26}},
          {std::string(page_ids::kStop), {42, 26}},
          {std::string(page_ids::kCopy), {90, 26}}};
}

Placement place(const std::map<std::string, Size, std::less<>>& sizes, Size area, int dpi) {
  const Node root = checkPageLayout([&](std::string_view id) {
    const auto found = sizes.find(id);
    return found == sizes.end() ? Size{} : found->second;
  });
  return layOut(root, {0, 0, scaleToDpi(area.width, dpi), scaleToDpi(area.height, dpi)}, dpi);
}

TEST(CheckPageLayout, SharesTheSpaceAsThePageAsks) {
  for (int dpi : {96, 144}) {
    for (Size area : {Size{560, 480}, Size{900, 800}}) {
      SCOPED_TRACE(testing::Message() << dpi << " DPI, " << area);
      const Placement placed = place(englishSizes(), area, dpi);
      ASSERT_EQ(placed.size(), 13u);
      for (const auto& [a, first] : placed) {
        for (const auto& [b, second] : placed) {
          if (a < b) {
            EXPECT_FALSE(first.overlaps(second)) << a << " and " << b;
          }
        }
      }
      const Rect table = placed.at(std::string(page_ids::kTable));
      const Rect result = placed.at(std::string(page_ids::kResult));
      const int minimum = scaleToDpi(60, dpi);
      EXPECT_NEAR((table.height - minimum) * 3, (result.height - minimum) * 2, 6);
      EXPECT_EQ(table.width, scaleToDpi(area.width, dpi));
      // The host box and the profile box start in the same column and take
      // most of the width; the buttons are at most 60 wide and 26 high.
      const Rect host = placed.at(std::string(page_ids::kHost));
      const Rect profiles = placed.at(std::string(page_ids::kProfiles));
      EXPECT_EQ(host.x, profiles.x);
      EXPECT_EQ(host.height, scaleToDpi(kControlHeight, dpi));
      for (const QuickTest& quick : kQuickTests) {
        const Rect button = placed.at(std::string(quick.id));
        EXPECT_LE(button.width, scaleToDpi(kPageButtonMaxWidth, dpi)) << quick.id;
        EXPECT_EQ(button.height, scaleToDpi(kControlHeight, dpi)) << quick.id;
        EXPECT_GT(host.width, 3 * button.width) << quick.id;
      }
      // Copy Results keeps its natural width at the left, below the box.
      const Rect copy = placed.at(std::string(page_ids::kCopy));
      EXPECT_EQ(copy.x, 0);
      EXPECT_EQ(copy.width, scaleToDpi(90, dpi));
      EXPECT_GT(copy.y, result.bottom() - 1);
    }
  }
}

TEST(CheckPageLayout, RunAndStopWidenForALongerCaption) {
  auto sizes = englishSizes();
  sizes[std::string(page_ids::kRun)] = {86, 26};
  const Placement placed = place(sizes, {560, 480}, 96);
  EXPECT_GE(placed.at(std::string(page_ids::kRun)).width, 86);
  EXPECT_LE(placed.at(std::string(page_ids::kStop)).width, kPageButtonMaxWidth);
}

TEST(CheckPageLayout, TheStatusColumnFitsTheWidestStatusWithItsPadding) {
  struct Case {
    int widest;
    int width;
  };
  // Short words keep the narrowest width; longer ones widen the column.
  for (const Case& c : {Case{0, kStatusColumnWidth}, Case{40, kStatusColumnWidth},
                        Case{kStatusColumnWidth - kCellPadding, kStatusColumnWidth},
                        Case{kStatusColumnWidth - kCellPadding + 1, kStatusColumnWidth + 1},
                        Case{120, 120 + kCellPadding}}) {
    EXPECT_EQ(statusColumnWidth(c.widest), c.width) << "widest status " << c.widest;
  }
}

}  // namespace
}  // namespace vexo::gui
