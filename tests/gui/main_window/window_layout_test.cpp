// The main window's layout: where each control of the information page,
// the tabs and the bottom bar goes, at 96 and 144 DPI and at the window's
// smallest size.

#include "gui/main_window/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui/support/layout_print.h"

namespace vexo::gui {
namespace {

// The client area of a window of `window` units at `dpi`, without the
// frame of Windows 10 (8-pixel borders and a 31-pixel caption at 96 DPI)
// and without a status bar 22 high.
Rect layoutArea(Size window, int dpi) {
  // For the 580 by 620 window of the first layout test, this gives 580 - 16 = 564 by 620 - 39 - 22
  // = 559 at 96 DPI. At 144 DPI it gives 870 - 24 = 846 wide.
  return {0, 0, scaleToDpi(window.width, dpi) - scaleToDpi(16, dpi),
          scaleToDpi(window.height, dpi) - scaleToDpi(39, dpi) - scaleToDpi(22, dpi)};
}

// Natural sizes in 96-DPI units, as the view would measure them in the
// window's font. Every row label fits in the labels' minimum width.
class Measures {
 public:
  // Shared labels at 52 and detail labels at 70 both fall under the 76-unit label minimum, and
  // copy buttons at 34 under the 56-unit build width, so the defaults exercise the minimums.
  Measures() {
    for (std::string_view key : kSharedRows)
      sizes_[rowLabelId(key)] = {52, 16};
    for (std::string_view key : kDetailRows)
      sizes_[rowLabelId(key)] = {70, 16};
    for (std::string_view key : kSharedRows)
      sizes_[rowCopyId(key)] = {34, 26};
    for (std::string_view key : kDetailRows)
      sizes_[rowCopyId(key)] = {34, 26};
    sizes_[std::string(ids::kAdapterLabel)] = {48, 16};
    sizes_[std::string(ids::kRefresh)] = {92, 26};
    sizes_[std::string(ids::kCopyAll)] = {70, 26};
    sizes_[std::string(ids::kLanguage)] = {80, 26};
    sizes_[std::string(ids::kLink)] = {60, 26};
    sizes_[std::string(ids::kAutoRefresh)] = {100, 16};
  }

  // Overrides the natural size of one id, for example a tab caption or one label.
  void set(const std::string& id, Size size) { sizes_[id] = size; }
  // Sets the same width for every row's copy button, shared and detail alike.
  void setCopyWidth(int width) {
    for (std::string_view key : kSharedRows)
      sizes_[rowCopyId(key)].width = width;
    for (std::string_view key : kDetailRows)
      sizes_[rowCopyId(key)].width = width;
  }

  MainLayoutInput input(Page page = Page::Info, bool link = false) const {
    MainLayoutInput in;
    // The lambda captures a copy of the map, so later set calls never change an input already
    // made. Any id not in the map measures as an empty size.
    in.measure = [sizes = sizes_](std::string_view id) {
      const auto found = sizes.find(std::string(id));
      return found == sizes.end() ? Size{} : found->second;
    };
    in.page = page;
    in.linkVisible = link;
    return in;
  }

 private:
  std::map<std::string, Size> sizes_;
};

// Shared rows come first, then detail rows, which is the order the expected row tops follow.
std::vector<std::string> allRowKeys() {
  std::vector<std::string> keys(kSharedRows.begin(), kSharedRows.end());
  keys.insert(keys.end(), kDetailRows.begin(), kDetailRows.end());
  return keys;
}

// Every control lies inside the area and inside its page, and no two
// controls share a pixel.
void expectTidy(const Placement& placed, const Rect& area, const std::string& context) {
  // The pages enclose their rows, so they are left out of the overlap check but still held to the
  // area.
  const std::set<std::string> containers{std::string(ids::kInfoPage), std::string(ids::kCheckPage)};
  std::vector<std::pair<std::string, Rect>> controls;
  for (const auto& [id, rect] : placed) {
    EXPECT_TRUE(area.contains(rect)) << context << ": " << id << " " << rect << " leaves " << area;
    if (!containers.contains(id)) controls.emplace_back(id, rect);
  }
  // Only the pages the layout placed are checked; a row outside the placement is skipped.
  for (const char* page : {"page.0", "page.1"}) {
    if (!placed.contains(page)) continue;
    const Rect pageRect = placed.at(page);
    for (const std::string& key : allRowKeys()) {
      for (const std::string& id : {rowLabelId(key), rowEditId(key), rowCopyId(key)}) {
        if (placed.contains(id)) {
          EXPECT_TRUE(pageRect.contains(placed.at(id)))
              << context << ": " << id << " leaves " << page;
        }
      }
    }
  }
  // Every pair of non-page controls is compared once.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(controls[i].second.overlaps(controls[j].second))
          << context << ": " << controls[i].first << " " << controls[i].second << " overlaps "
          << controls[j].first << " " << controls[j].second;
    }
  }
}

// The numbers below follow from the window's settings: margins 9 and
// spacing 6 around the page, tabs 150 x 40 three apart over a strip 4 high,
// rows 26 high with labels at least 76 wide, values at least 280 wide and
// copy buttons 56 wide, a gap of 4 between the shared and the adapter rows.
struct Expected {
  int dpi;
  std::map<std::string, Rect> rects;
};

TEST(MainWindowLayout, PlacesTheInformationPageAt580By620) {
  // Rows are 26 high and start 32 apart at 96 DPI, and 39 high and 48 apart at 144. The jump after
  // the second row leaves room for the adapter selector, which at 96 DPI sits at 133 and ends at
  // 159, six above the next row at 165.
  const std::vector<int> rowTops96{59, 91, 165, 197, 229, 261, 293, 325};
  const std::vector<int> rowTops144{89, 137, 248, 296, 344, 392, 440, 488};
  const Expected cases[] = {
      {96,
       {{"tab.0", {9, 9, 150, 40}},
        {"tab.1", {162, 9, 150, 40}},
        {"tab.strip", {9, 49, 546, 4}},
        {"page.0", {9, 59, 546, 459}},
        {"adapter.label", {37, 138, 48, 16}},
        {"adapter.selector", {91, 133, 402, 26}},
        {"btn.refresh", {9, 524, 92, 26}},
        {"btn.copy_all", {107, 524, 70, 26}},
        {"btn.lang", {369, 524, 80, 26}},
        {"lbl.auto", {455, 529, 100, 16}}}},
      {144,
       {{"tab.0", {14, 14, 225, 60}},
        {"tab.1", {244, 14, 225, 60}},
        {"tab.strip", {14, 74, 818, 6}},
        {"page.0", {14, 89, 818, 687}},
        {"adapter.label", {56, 207, 72, 24}},
        {"adapter.selector", {137, 200, 602, 39}},
        {"btn.refresh", {14, 785, 138, 39}},
        {"btn.copy_all", {161, 785, 105, 39}},
        {"btn.lang", {553, 785, 120, 39}},
        {"lbl.auto", {682, 792, 150, 24}}}},
  };
  const Measures measures;
  for (const Expected& c : cases) {
    const Rect area = layoutArea(kMainWindowSize, c.dpi);
    const Placement placed = layOut(mainWindowLayout(measures.input()), area, c.dpi);
    const std::string context = std::to_string(c.dpi) + " dpi";
    for (const auto& [id, rect] : c.rects) {
      ASSERT_TRUE(placed.contains(id)) << context << ": " << id;
      EXPECT_EQ(placed.at(id), rect) << context << ": " << id;
    }
    const std::vector<int>& tops = c.dpi == 96 ? rowTops96 : rowTops144;
    // These are the units from the comment above Expected, scaled to this DPI.
    const int height = scaleToDpi(26, c.dpi);
    const int labelHeight = scaleToDpi(16, c.dpi);
    const int margin = scaleToDpi(9, c.dpi);
    const int labelWidth = scaleToDpi(76, c.dpi);
    const int copyWidth = scaleToDpi(56, c.dpi);
    const int gap = scaleToDpi(6, c.dpi);
    // At 96 DPI the edit starts at 9 + 76 + 6 = 91 and the copy button at 564 - 9 - 56 = 499. That
    // makes the edit 499 - 6 - 91 = 402 wide, the same x and width as the adapter selector.
    const int editX = margin + labelWidth + gap;
    const int copyX = area.width - margin - copyWidth;
    const std::vector<std::string> keys = allRowKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string& key = keys[i];
      EXPECT_EQ(placed.at(rowLabelId(key)),
                (Rect{margin, tops[i] + (height - labelHeight) / 2, labelWidth, labelHeight}))
          << context << ": " << key;
      EXPECT_EQ(placed.at(rowEditId(key)), (Rect{editX, tops[i], copyX - gap - editX, height}))
          << context << ": " << key;
      EXPECT_EQ(placed.at(rowCopyId(key)), (Rect{copyX, tops[i], copyWidth, height}))
          << context << ": " << key;
    }
    EXPECT_FALSE(placed.contains("btn.link")) << context << ": the link button is hidden";
    EXPECT_FALSE(placed.contains("page.1")) << context;
    expectTidy(placed, area, context);
  }
}

TEST(MainWindowLayout, FitsTheSmallestWindow) {
  const Measures measures;
  // Four DPIs, each with and without the link button. At each one the minimum must fit the
  // smallest window, and the placement must stay tidy.
  for (int dpi : {96, 120, 144, 192}) {
    for (bool link : {false, true}) {
      const Node layout = mainWindowLayout(measures.input(Page::Info, link));
      const Rect area = layoutArea(kMainWindowMinimum, dpi);
      const Size minimum = minimumSize(layout, dpi);
      const std::string context = std::to_string(dpi) + " dpi" + (link ? " with link" : "");
      EXPECT_LE(minimum.width, area.width) << context;
      EXPECT_LE(minimum.height, area.height) << context;
      const Placement placed = layOut(layout, area, dpi);
      expectTidy(placed, area, context);
      // The values keep their minimum width and the bar its natural widths.
      for (const std::string& key : allRowKeys()) {
        EXPECT_GE(placed.at(rowEditId(key)).width, scaleToDpi(kRowEditMinWidth, dpi)) << context;
      }
      // The bottom bar's controls keep their natural widths even at the smallest size.
      EXPECT_EQ(placed.at("btn.refresh").width, scaleToDpi(92, dpi)) << context;
      EXPECT_EQ(placed.at("lbl.auto").width, scaleToDpi(100, dpi)) << context;
      EXPECT_EQ(placed.contains("btn.link"), link) << context;
    }
  }
}

TEST(MainWindowLayout, ALongCopyTextWidensEveryCopyButtonAndAShortOneNarrowsThemAgain) {
  Measures measures;
  for (int dpi : {96, 144}) {
    const Rect area = layoutArea(kMainWindowSize, dpi);
    const std::string context = std::to_string(dpi) + " dpi";
    // Measures is reused, but each input copies the map, so the wide and narrow placements each
    // see only their own copy width.
    measures.setCopyWidth(90);
    const Placement wide = layOut(mainWindowLayout(measures.input()), area, dpi);
    measures.setCopyWidth(30);
    const Placement narrow = layOut(mainWindowLayout(measures.input()), area, dpi);
    const int right = area.width - scaleToDpi(9, dpi);
    for (const std::string& key : allRowKeys()) {
      // A copy text measuring 90 gives a button 94 wide (see fittedButtonWidth below), and its
      // right edge stays at the margin. The value narrows so that the spacing of 6 remains before
      // the button.
      EXPECT_EQ(wide.at(rowCopyId(key)).width, scaleToDpi(94, dpi)) << context << ": " << key;
      EXPECT_EQ(wide.at(rowCopyId(key)).right(), right) << context << ": " << key;
      EXPECT_EQ(wide.at(rowEditId(key)).right() + scaleToDpi(6, dpi), wide.at(rowCopyId(key)).x)
          << context << ": the value gives way to " << key;
      // A text measuring 30 goes back to the 56-unit build width.
      EXPECT_EQ(narrow.at(rowCopyId(key)).width, scaleToDpi(56, dpi)) << context << ": " << key;
      EXPECT_EQ(narrow.at(rowCopyId(key)).right(), right) << context << ": " << key;
    }
    expectTidy(wide, area, context + ", wide copy buttons");
  }
}

TEST(MainWindowLayout, TheWindowGrowsBeyondItsSmallestSizeWhenTheTextsNeedIt) {
  Measures measures;
  measures.setCopyWidth(90);
  // A label 120 wide beats the 76-unit minimum, so every label column takes its width.
  measures.set(rowLabelId("row.adapter"), {120, 16});
  for (int dpi : {96, 144}) {
    const Node layout = mainWindowLayout(measures.input());
    const Size minimum = minimumSize(layout, dpi);
    const std::string context = std::to_string(dpi) + " dpi";
    // Margins, the widest label, the value's minimum, the copy button and
    // the spacing between them.
    EXPECT_EQ(minimum.width, 2 * scaleToDpi(9, dpi) + scaleToDpi(120, dpi) + scaleToDpi(280, dpi) +
                                 scaleToDpi(94, dpi) + 2 * scaleToDpi(6, dpi))
        << context;
    EXPECT_GT(minimum.width, layoutArea(kMainWindowMinimum, dpi).width) << context;
    // The area is exactly as wide as the minimum, with the smallest window's height.
    const Rect area{0, 0, minimum.width, layoutArea(kMainWindowMinimum, dpi).height};
    const Placement placed = layOut(layout, area, dpi);
    expectTidy(placed, area, context);
    // Every label ends where the widest one does.
    const int labelsRight = scaleToDpi(9, dpi) + scaleToDpi(120, dpi);
    for (const std::string& key : allRowKeys()) {
      EXPECT_EQ(placed.at(rowLabelId(key)).right(), labelsRight) << context << ": " << key;
    }
    EXPECT_EQ(placed.at("adapter.label").right(), labelsRight) << context;
  }
}

TEST(MainWindowLayout, TheLinkButtonTakesItsPlaceBeforeTheAutoRefreshLabel) {
  const Measures measures;
  const Rect area = layoutArea(kMainWindowSize, 96);
  const Placement placed = layOut(mainWindowLayout(measures.input(Page::Info, true)), area, 96);
  // Right to left at 96 DPI: the auto-refresh label ends at 555 = 564 - 9. The link button ends 6
  // before it, at 449 = 389 + 60, and the language button ends 6 before that, at 383 = 303 + 80.
  EXPECT_EQ(placed.at("btn.link"), (Rect{389, 524, 60, 26}));
  EXPECT_EQ(placed.at("btn.lang"), (Rect{303, 524, 80, 26}));
  EXPECT_EQ(placed.at("lbl.auto"), (Rect{455, 529, 100, 16}));
  expectTidy(placed, area, "with link");
}

TEST(MainWindowLayout, TheCheckPageTakesThePlaceOfTheInformationPage) {
  const Measures measures;
  for (int dpi : {96, 144}) {
    const Rect area = layoutArea(kMainWindowSize, dpi);
    const Placement info = layOut(mainWindowLayout(measures.input(Page::Info)), area, dpi);
    MainLayoutInput input = measures.input(Page::Check);
    // Content that expands both ways fills the whole check page, so its rectangle equals the
    // page's.
    input.checkPage.add(Node::leaf("check.content").expanding(true, true));
    const Placement check = layOut(mainWindowLayout(input), area, dpi);
    const std::string context = std::to_string(dpi) + " dpi";
    // The check page takes the information page's rectangle, while the tabs and the bar stay where
    // they were.
    EXPECT_EQ(check.at("page.1"), info.at("page.0")) << context;
    EXPECT_EQ(check.at("check.content"), info.at("page.0")) << context;
    EXPECT_FALSE(check.contains("page.0")) << context;
    EXPECT_FALSE(check.contains(rowEditId("row.host"))) << context;
    EXPECT_FALSE(check.contains("adapter.selector")) << context;
    EXPECT_EQ(check.at("btn.refresh"), info.at("btn.refresh")) << context;
    EXPECT_EQ(check.at("tab.1"), info.at("tab.1")) << context;
    expectTidy(check, area, context);
  }
}

TEST(MainWindowLayout, ATabGrowsToItsCaptionAndNeverBelowItsSize) {
  struct Case {
    const char* what;
    Size caption;   // The second tab's caption with its margins.
    Rect expected;  // Where the second tab goes at 96 DPI.
  } cases[] = {
      {"a short caption", {90, 24}, {162, 9, 150, 40}},
      {"a caption as wide as the tab", {150, 24}, {162, 9, 150, 40}},
      {"a wide caption", {191, 24}, {162, 9, 191, 40}},
      {"a tall caption", {120, 52}, {162, 9, 150, 52}},
  };
  for (const Case& c : cases) {
    Measures measures;
    measures.set("tab.1", c.caption);
    const Rect area = layoutArea(kMainWindowSize, 96);
    const Placement placed = layOut(mainWindowLayout(measures.input()), area, 96);
    EXPECT_EQ(placed.at("tab.1"), c.expected) << c.what;
    EXPECT_EQ(placed.at("tab.0"), (Rect{9, 9, 150, c.expected.height})) << c.what;
    // The strip and the page start below the tallest tab.
    EXPECT_EQ(placed.at("tab.strip").y, 9 + c.expected.height) << c.what;
    expectTidy(placed, area, c.what);
  }
}

TEST(MainWindowLayout, AnEmptyCheckPageStillLeavesTheBarAtTheBottom) {
  const Measures measures;
  const Rect area = layoutArea(kMainWindowSize, 96);
  const Placement check = layOut(mainWindowLayout(measures.input(Page::Check)), area, 96);
  // Even with nothing on it, the check page keeps its full rectangle, and the bar stays at 524.
  EXPECT_EQ(check.at("page.1"), (Rect{9, 59, 546, 459}));
  EXPECT_EQ(check.at("btn.refresh"), (Rect{9, 524, 92, 26}));
}

TEST(MainWindowLayout, ButtonWidthsFollowTheirTextBeyondTheBuiltWidth) {
  struct Case {
    int builtMax;
    int ideal;
    int width;
  };
  // Every row agrees with the larger of builtMax and ideal + 4. For example, 53 gives 57 and 90
  // gives 94, while 52 and below keep 56.
  const Case cases[] = {{56, 0, 56},  {56, 40, 56}, {56, 52, 56},
                        {56, 53, 57}, {56, 90, 94}, {60, 70, 74}};
  for (const Case& c : cases) {
    EXPECT_EQ(fittedButtonWidth(c.builtMax, c.ideal), c.width) << c.builtMax << ", " << c.ideal;
  }
}

TEST(MainWindowLayout, TheStatusLineTakesWhatTheVersionLeavesAndNeverLessThanItsMinimum) {
  struct Case {
    int bar;
    int dpi;
    StatusParts parts;
  };
  // At 96 DPI the status part ends 160 before the bar's end, but no earlier than 330; the version
  // part ends 160 after the status part. At 144 DPI both lengths scale to 240 and 495. So a bar of
  // 400 gives 330 and 490, and the version part runs past the edge.
  for (const Case& c :
       {Case{564, 96, {404, 564}}, Case{846, 144, {606, 846}},
        // Narrower than both minimums: the version part goes past the edge.
        Case{400, 96, {330, 490}}, Case{400, 144, {495, 735}}, Case{2000, 96, {1840, 2000}}}) {
    EXPECT_EQ(statusBarParts(c.bar, c.dpi), c.parts) << c.bar << " pixels at " << c.dpi << " DPI";
  }
}

TEST(MainWindowLayout, ACutStatusLineIsWholeInTheTooltip) {
  // With the last argument true, the tooltip is the tip alone.
  EXPECT_EQ(statusLineTooltip("Copied", "Config: C:\\vexo.yaml", true), "Config: C:\\vexo.yaml");
  EXPECT_EQ(statusLineTooltip("Network test: Quick (finished 10:15:02, 1 Fail)", "", false),
            "Network test: Quick (finished 10:15:02, 1 Fail)");
  // Otherwise the line comes first and the tip follows on a new line, and either one is left out
  // when it is empty.
  EXPECT_EQ(statusLineTooltip("Network test: Quick (finished 10:15:02, 1 Fail)",
                              "Config: C:\\vexo.yaml", false),
            "Network test: Quick (finished 10:15:02, 1 Fail)\nConfig: C:\\vexo.yaml");
  EXPECT_EQ(statusLineTooltip("", "tip", false), "tip");
  EXPECT_EQ(statusLineTooltip("same", "same", false), "same") << "not said twice";
}

}  // namespace
}  // namespace vexo::gui
