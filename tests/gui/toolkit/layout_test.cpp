// The layout engine: sizes shared out, cells placed, units scaled.

#include "gui/toolkit/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/support/layout_print.h"

namespace vexo::gui {
namespace {

// A leaf's name: the prefix and the number. Built piece by piece, clear of
// GCC 12's false -Wrestrict warning on a literal joined to a temporary.
std::string named(const char* prefix, std::size_t number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

// Short aliases for the orientation that every box in these tests is built with.
constexpr auto kH = Orientation::Horizontal;
constexpr auto kV = Orientation::Vertical;

TEST(Scale, UnitsToPixelsRoundHalvesUp) {
  struct Case {
    int units;
    int dpi;
    int pixels;
  };
  // Each pixel value is units times dpi over 96, with halves rounded up: 9 at 144 is 13.5, giving
  // 14; 3 at 144 is 4.5, giving 5; 6 at 120 is 7.5, giving 8; 1 at 120 is 1.25, giving 1.
  const Case cases[] = {
      {9, 96, 9},  {9, 144, 14}, {26, 144, 39}, {3, 144, 5},      {9, 120, 11},
      {6, 120, 8}, {1, 120, 1},  {0, 144, 0},   {580, 192, 1160}, {4, 168, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaleToDpi(c.units, c.dpi), c.pixels) << c.units << " at " << c.dpi;
  }
  // The unbounded marker passes through unscaled, so a maximum with no limit stays without one at
  // any dpi.
  EXPECT_EQ(scaleToDpi(kUnbounded, 144), kUnbounded);
}

TEST(Scale, MeasuredPixelsSurviveTheRoundTripThroughUnits) {
  for (int dpi : {96, 120, 144, 168, 192, 288}) {
    for (int pixels = 0; pixels <= 400; ++pixels) {
      const int back = scaleToDpi(unitsFromPixels(pixels, dpi), dpi);
      EXPECT_GE(back, pixels) << pixels << " px at " << dpi;
      // Going through units may overshoot by at most one unit's worth of pixels, dpi over 96
      // rounded up: 1 at 96, 2 at 144, 3 at 288.
      EXPECT_LE(back, pixels + (dpi + 95) / 96) << pixels << " px at " << dpi;
    }
  }
}

// One item of a horizontal box, and the width it should get.
struct Item {
  int min = 0;
  int preferred = 0;
  int max = kUnbounded;
  bool expanding = false;
  int stretch = 0;
  bool visible = true;
};

struct BoxCase {
  const char* name;
  std::vector<Item> items;
  int width;                  // of the box, which has no margins and a spacing of 10
  std::vector<int> expected;  // widths, -1 for a hidden item
};

// At 96 dpi units equal pixels, so the expected widths can be read directly as pixels. A missing
// placement becomes a rect of -1s, which marks the hidden items.
std::vector<Rect> layOutRow(const std::vector<Item>& items, int width) {
  Node box = Node::box(kH).margins({}).spacing(10);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    box.add(Node::leaf(named("i", i), {it.preferred, 10})
                .minWidth(it.min)
                .maxWidth(it.max)
                .expanding(it.expanding, false)
                .visible(it.visible),
            it.stretch);
  }
  const Placement placed = layOut(box, {0, 0, width, 10}, 96);
  std::vector<Rect> rects;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto found = placed.find(named("i", i));
    rects.push_back(found == placed.end() ? Rect{-1, -1, -1, -1} : found->second);
  }
  return rects;
}

// Worked numbers for the shrinking cases. In "short", 320 wanted (300 plus two spacings) meets
// 240, so 80 must go; the items can spare 60, 100 and 0, so each gives half of that: 70, 50, 100.
// In "below the minimums", 45 pixels remain for minimums summing to 90, so each item gets half its
// minimum: 30 and 15.
TEST(BoxLayout, SharesTheWidthOut) {
  // Growing cases, after the spacing is taken off. In "odd pixels" 22 minus 20 leaves 2 pixels for
  // three equal shares of 2/3 each; the tied remainders go to the earlier items, giving 1, 1, 0.
  // In "a maximum passes the rest on", 30 spare splits 15 and 15, but the first item stops at 15,
  // so its surplus moves to the second, which ends at 35.
  const BoxCase cases[] = {
      {"exactly the preferred widths", {{0, 50}, {0, 70}}, 130, {50, 70}},
      {"short: each gives up in proportion to what it can spare",
       {{40, 100}, {0, 100}, {100, 100}},
       240,
       {70, 50, 100}},
      {"below the minimums: all shrink alike", {{60, 100}, {30, 100}}, 55, {30, 15}},
      {"spare space by stretch factors",
       {{0, 10, kUnbounded, false, 1}, {0, 10, kUnbounded, false, 2}},
       60,
       {20, 30}},
      {"stretch factors before expanding items",
       {{0, 10, kUnbounded, true, 0}, {0, 10, kUnbounded, false, 1}},
       60,
       {10, 40}},
      {"spare space to expanding items only",
       {{0, 10}, {0, 10, kUnbounded, true}, {0, 10}},
       80,
       {10, 40, 10}},
      {"spare space alike when nothing expands", {{0, 10}, {0, 10}}, 71, {31, 30}},
      {"a maximum passes the rest on",
       {{0, 10, 15, true}, {0, 10, kUnbounded, true}},
       60,
       {15, 35}},
      {"a full stretch track hands over to the expanding ones",
       {{0, 10, 20, false, 3}, {0, 10, kUnbounded, true}},
       100,
       {20, 70}},
      {"space nobody can take stays unused", {{0, 10, 20}, {0, 10, 20}}, 100, {20, 20}},
      {"a hidden item takes neither room nor spacing",
       {{0, 10}, {0, 10, kUnbounded, false, 0, false}, {0, 10, kUnbounded, true}},
       100,
       {10, -1, 80}},
      {"odd pixels go to the largest remainders, earlier first",
       {{0, 0, kUnbounded, false, 1}, {0, 0, kUnbounded, false, 1}, {0, 0, kUnbounded, false, 1}},
       22,
       {1, 1, 0}},
  };
  for (const BoxCase& c : cases) {
    const std::vector<Rect> rects = layOutRow(c.items, c.width);
    int x = 0;
    // A hidden item leaves x unchanged, so the next visible item starts only one spacing past the
    // last visible item's right edge.
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      if (c.expected[i] < 0) {
        EXPECT_EQ(rects[i].width, -1) << c.name << ": item " << i << " is hidden";
        continue;
      }
      EXPECT_EQ(rects[i].width, c.expected[i]) << c.name << ": item " << i;
      EXPECT_EQ(rects[i].x, x) << c.name << ": item " << i;
      x = rects[i].right() + 10;
    }
  }
}

// With Fill the width stops at the 80 maximum. Center gives x = 10 + (100 - 40) / 2 = 40 and y =
// 20 + (50 - 20) / 2 = 35. An expanding item takes the 80 maximum even under Start or End, so End
// puts it at x = 110 - 80 = 30.
TEST(BoxLayout, AlignsAnItemInItsCell) {
  struct Case {
    Align horizontal;
    Align vertical;
    bool expanding;
    Rect expected;
  };
  // The cell is 100 x 50 at (10, 20); the item prefers 40 x 20 and may
  // be at most 80 wide.
  const Case cases[] = {
      {Align::Fill, Align::Fill, false, {10, 20, 80, 50}},
      {Align::Start, Align::Start, false, {10, 20, 40, 20}},
      {Align::Center, Align::Center, false, {40, 35, 40, 20}},
      {Align::End, Align::End, false, {70, 50, 40, 20}},
      {Align::Start, Align::Center, true, {10, 35, 80, 20}},
      {Align::End, Align::Fill, true, {30, 20, 80, 50}},
  };
  for (const Case& c : cases) {
    // A box with no margins and a single item, so the item's cell is the whole given rectangle.
    Node box = Node::box(kV).margins({});
    box.add(Node::leaf("item", {40, 20})
                .maxWidth(80)
                .expanding(c.expanding, false)
                .align(c.horizontal, c.vertical));
    const Placement placed = layOut(box, {10, 20, 100, 50}, 96);
    EXPECT_EQ(placed.at("item"), c.expected)
        << static_cast<int>(c.horizontal) << "/" << static_cast<int>(c.vertical) << " expanding "
        << c.expanding;
  }
}

TEST(BoxLayout, MarginsSpacingAndSizesScaleWithTheDpi) {
  Node box = Node::box(kV).id("box").margins({1, 2, 3, 4}).spacing(6);
  box.add(Node::leaf("top").fixedHeight(26));
  box.add(Node::leaf("rest").expanding(false, true));
  const Placement at96 = layOut(box, {0, 0, 200, 100}, 96);
  EXPECT_EQ(at96.at("box"), (Rect{0, 0, 200, 100}));
  EXPECT_EQ(at96.at("top"), (Rect{1, 2, 196, 26}));
  EXPECT_EQ(at96.at("rest"), (Rect{1, 34, 196, 62}));
  // At 144 dpi the margins {1, 2, 3, 4} scale to 2, 3, 5 and 6, the fixed height 26 to 39 and the
  // spacing 6 to 9. The rest therefore starts at 3 + 39 + 9 = 51 and fills 150 - 51 - 6 = 93.
  const Placement at144 = layOut(box, {0, 0, 300, 150}, 144);
  EXPECT_EQ(at144.at("top"), (Rect{2, 3, 293, 39}));
  EXPECT_EQ(at144.at("rest"), (Rect{2, 51, 293, 93}));
  // The minimum width is the left and right margins alone, 1 + 3; the rest contributes no height
  // to the minimum.
  EXPECT_EQ(minimumSize(box, 96), (Size{4, 2 + 26 + 6 + 4}));
  EXPECT_EQ(minimumSize(box, 144), (Size{2 + 5, 3 + 39 + 9 + 6}));
}

TEST(BoxLayout, AHiddenBoxPlacesNothing) {
  Node outer = Node::box(kV).margins({});
  outer.add(Node::box(kV).id("inner").add(Node::leaf("a")).visible(false));
  outer.add(Node::leaf("b"));
  const Placement placed = layOut(outer, {0, 0, 50, 50}, 96);
  EXPECT_FALSE(placed.contains("inner"));
  EXPECT_FALSE(placed.contains("a"));
  // The hidden box leaves no spacing behind, so b fills the whole 50 x 50.
  EXPECT_EQ(placed.at("b"), (Rect{0, 0, 50, 50}));
}

TEST(GridLayout, ColumnsTakeTheirWidestItemAndRowsTheirTallest) {
  Node grid = Node::grid().margins({}).spacing(5);
  grid.cell(Node::leaf("a", {30, 10}).align(Align::Start, Align::Start), 0, 0);
  grid.cell(Node::leaf("b", {50, 20}).align(Align::Start, Align::Start), 1, 0);
  grid.cell(Node::leaf("c", {10, 40}).expanding(true, false), 0, 1);
  grid.cell(Node::leaf("d", {10, 10}).fixedHeight(10), 1, 1);
  // Column 0 is 50 wide (b) and row 0 is 40 tall (c), so column 1 starts at 55 and row 1 at 45.
  // The expanding c takes the remaining 145; the fixed-height d keeps 10 inside its 20-tall row.
  const Placement placed = layOut(grid, {0, 0, 200, 65}, 96);
  EXPECT_EQ(placed.at("a"), (Rect{0, 0, 30, 10}));
  EXPECT_EQ(placed.at("b"), (Rect{0, 45, 50, 20}));
  EXPECT_EQ(placed.at("c"), (Rect{55, 0, 145, 40}));
  EXPECT_EQ(placed.at("d"), (Rect{55, 45, 145, 10}));
  EXPECT_EQ(preferredSize(grid, 96), (Size{50 + 5 + 10, 40 + 5 + 20}));
}

TEST(GridLayout, AColumnWithoutVisibleItemsVanishesWithItsSpacing) {
  Node grid = Node::grid().margins({}).spacing(6);
  grid.cell(Node::leaf("a", {20, 10}), 0, 0);
  grid.cell(Node::leaf("hidden", {20, 10}).visible(false), 0, 1);
  grid.cell(Node::leaf("c", {20, 10}).expanding(true, false), 0, 2);
  const Placement placed = layOut(grid, {0, 0, 100, 10}, 96);
  EXPECT_FALSE(placed.contains("hidden"));
  EXPECT_EQ(placed.at("a"), (Rect{0, 0, 20, 10}));
  // Only column 1 is hidden, so c begins at 20 + 6 = 26, with one spacing and not two.
  EXPECT_EQ(placed.at("c"), (Rect{26, 0, 74, 10}));
}

TEST(GridLayout, SpansCoverTheSpannedTracksAndTheSpacingBetween) {
  Node grid = Node::grid().margins({}).spacing(4);
  grid.cell(Node::leaf("a", {10, 10}), 0, 0);
  grid.cell(Node::leaf("b", {10, 10}), 0, 1);
  grid.cell(Node::leaf("c", {10, 10}), 0, 2);
  grid.cell(Node::leaf("wide", {60, 10}).minWidth(60), 1, 0, 1, 3);
  // Too wide for the three columns together, it widens them evenly.
  EXPECT_EQ(minimumSize(grid, 96).width, 60);
  // The three columns share 60 - 2 × 4 = 52; the spanning item sits in row 1, one 10-tall row and
  // a spacing of 4 down.
  const Placement placed = layOut(grid, {0, 0, 60, 24}, 96);
  EXPECT_EQ(placed.at("wide"), (Rect{0, 14, 60, 10}));
  EXPECT_EQ(placed.at("a").x, 0);
  EXPECT_EQ(placed.at("c").right(), 60);
  EXPECT_EQ(placed.at("b").x, placed.at("a").right() + 4);
}

TEST(GridLayout, ColumnStretchSharesOutTheSpareWidth) {
  Node grid = Node::grid().margins({}).spacing(0);
  for (int column = 0; column < 3; ++column) {
    grid.cell(Node::leaf(named("c", column), {10, 10}), 0, column);
    grid.columnStretch(column, column == 1 ? 10 : 1);
  }
  // The 150 - 30 = 120 spare pixels split 1 : 10 : 1, adding 10, 100 and 10 to each 10-wide
  // preferred width.
  const Placement placed = layOut(grid, {0, 0, 150, 10}, 96);
  EXPECT_EQ(placed.at("c0").width, 20);
  EXPECT_EQ(placed.at("c1").width, 110);
  EXPECT_EQ(placed.at("c2").width, 20);
}

// At scales that do not divide evenly the cells must still meet edge to
// edge with exactly the spacing between them, and fill the grid.
TEST(GridLayout, CellsMeetExactlyAtEveryScale) {
  for (int dpi : {96, 120, 144, 168, 192}) {
    for (int width = 100; width <= 700; width += 37) {
      Node grid = Node::grid().margins(Margins::uniform(9)).spacing(7);
      const int prefs[] = {13, 29, 7, 41, 17};
      for (int column = 0; column < 5; ++column) {
        grid.cell(
            Node::leaf(named("c", column), {prefs[column], 10}).expanding(column % 2 == 1, false),
            0, column);
        grid.columnStretch(column, column == 4 ? 3 : 0);
      }
      const Rect client{3, 5, width, 80};
      const Placement placed = layOut(grid, client, dpi);
      // The margin and gap are scaled the same way as the engine's units, so at 144 dpi 9 becomes
      // 14 and 7 becomes 11.
      const int margin = scaleToDpi(9, dpi);
      const int gap = scaleToDpi(7, dpi);
      EXPECT_EQ(placed.at("c0").x, client.x + margin) << dpi << " dpi, width " << width;
      for (int column = 1; column < 5; ++column) {
        EXPECT_EQ(placed.at(named("c", column)).x, placed.at(named("c", column - 1)).right() + gap)
            << dpi << " dpi, width " << width << ", column " << column;
      }
      const int minWidth = minimumSize(grid, dpi).width;
      // From the preferred width up, the expanding columns and the stretched last column fill the
      // grid to its far margin; below it, the cells need only stay inside that margin.
      if (width >= preferredSize(grid, dpi).width) {
        EXPECT_EQ(placed.at("c4").right(), client.right() - margin)
            << dpi << " dpi, width " << width;
      } else {
        EXPECT_LE(placed.at("c4").right(), client.right() - margin)
            << dpi << " dpi, width " << width;
      }
      EXPECT_LE(minWidth, preferredSize(grid, dpi).width);
    }
  }
}

}  // namespace
}  // namespace vexo::gui
