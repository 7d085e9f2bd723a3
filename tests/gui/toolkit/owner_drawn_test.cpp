#include "gui/toolkit/owner_drawn.h"

#include <gtest/gtest.h>

namespace vexo::gui {
namespace {

TEST(SelectorKeys, EachKeyOfTheTableAndNothingElse) {
  struct Case {
    unsigned key;
    bool withAlt;
    SelectorAction action;
  };
  const Case cases[] = {
      {keys::kReturn, false, SelectorAction::OpenList},
      {keys::kSpace, false, SelectorAction::OpenList},
      {keys::kF4, false, SelectorAction::OpenList},
      {keys::kDown, true, SelectorAction::OpenList},  // Alt+Down.
      {keys::kUp, true, SelectorAction::PassOn},      // Alt+Up is the system's.
      {keys::kF4, true, SelectorAction::PassOn},      // Alt+F4 closes the window.
      {keys::kHome, false, SelectorAction::First},
      {keys::kEnd, false, SelectorAction::Last},
      {keys::kLeft, false, SelectorAction::Previous},
      {keys::kUp, false, SelectorAction::Previous},
      {keys::kRight, false, SelectorAction::Next},
      {keys::kDown, false, SelectorAction::Next},
      {0x21, false, SelectorAction::PassOn},  // Page Up.
      {0x22, false, SelectorAction::PassOn},  // Page Down.
      {0x09, false, SelectorAction::PassOn},  // Tab.
      {0x1B, false, SelectorAction::PassOn},  // Escape.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selectorKeyAction(c.key, c.withAlt), c.action)
        << "key 0x" << std::hex << c.key << (c.withAlt ? " with Alt" : "");
  }
}

TEST(SelectorKeys, ReturnIsTakenFromTheDialogButArrowsAlways) {
  EXPECT_EQ(selectorDialogCode(true), 5u);
  EXPECT_EQ(selectorDialogCode(false), 1u);
}

TEST(OwnerDrawnMetrics, PerDpi) {
  struct Case {
    int dpi;
    int pad, mark, textInset, arrow, creditIndent, fontHeight;
  };
  const Case cases[] = {
      {96, 8, 28, 8, 26, 2, -13},
      {120, 10, 35, 10, 33, 3, -17},  // 32.5, 2.5 and 16.7 round up.
      {144, 12, 42, 12, 39, 3, -20},
      {192, 16, 56, 16, 52, 4, -27},  // 26.7 rounds up.
  };
  for (const Case& c : cases) {
    const PopupMetrics popup = popupMetrics(c.dpi);
    const SelectorMetrics selector = selectorMetrics(c.dpi);
    EXPECT_EQ(popup.pad, c.pad) << c.dpi;
    EXPECT_EQ(popup.mark, c.mark) << c.dpi;
    EXPECT_EQ(selector.textInset, c.textInset) << c.dpi;
    EXPECT_EQ(selector.arrowWidth, c.arrow) << c.dpi;
    EXPECT_EQ(creditTextIndent(c.dpi), c.creditIndent) << c.dpi;
    EXPECT_EQ(fontHeightForPoints(10, c.dpi), c.fontHeight) << c.dpi;
  }
}

TEST(PopupList, ItemsAreAtLeastAsWideAsTheControlAndTallerThanTheirText) {
  // At 96 DPI with a 13-pixel check mark, the frame adds 16 pixels.
  const int frame = menuFrameExtra(13, 96);
  EXPECT_EQ(frame, 16);
  // Short titles under a 400-pixel selector: the list is 400 wide in all.
  EXPECT_EQ(popupItemSize({40, 16}, 400, frame, 96), (Size{384, 32}));
  // A long title makes the list wider than the selector.
  EXPECT_EQ(popupItemSize({500, 16}, 400, frame, 96), (Size{28 + 500 + 16, 32}));
  // At 144 DPI: 42 for the mark, 12 on each side, 24 taller than the text.
  EXPECT_EQ(menuFrameExtra(20, 144), 25);
  EXPECT_EQ(popupItemSize({300, 20}, 100, 25, 144), (Size{42 + 300 + 24, 44}));
}

TEST(PopupList, OnlyTheOpenListsIdentifiersAreItsItems) {
  EXPECT_EQ(popupItemIndex(0x7100, 3), std::size_t{0});
  EXPECT_EQ(popupItemIndex(0x7102, 3), std::size_t{2});
  EXPECT_EQ(popupItemIndex(0x7103, 3), std::nullopt);
  EXPECT_EQ(popupItemIndex(0x70FF, 3), std::nullopt);
  EXPECT_EQ(popupItemIndex(0, 3), std::nullopt);
  EXPECT_EQ(popupItemIndex(0x7100, 0), std::nullopt);
}

TEST(Centring, OnTheWorkAreaNeverAboveItsTop) {
  struct Case {
    Rect work;
    Size window;
    Point at;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1040}, {580, 620}, {670, 210}},
      {{1920, 0, 1280, 984}, {580, 620}, {1920 + 350, 182}},  // A second monitor.
      {{0, 0, 1024, 600}, {580, 700}, {222, 0}},              // Taller than the area.
      {{0, 0, 500, 800}, {580, 620}, {-40, 90}},              // Wider: starts left of it.
      {{-1280, 100, 1280, 901}, {580, 620}, {-1280 + 350, 100 + 140}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centredOn(c.work, c.window), c.at) << c.work.x << "," << c.work.y;
  }
}

TEST(Centring, AWindowLargerThanTheWorkAreaShrinksToItAndStaysOnIt) {
  struct Case {
    Rect work;
    Size window;
    Rect placed;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1040}, {580, 620}, {670, 210, 580, 620}},  // Fits: centred as it is.
      {{0, 0, 1024, 560}, {870, 930}, {77, 0, 870, 560}},      // 144 DPI on a small screen.
      {{0, 0, 500, 800}, {580, 620}, {0, 90, 500, 620}},       // Wider than the area.
      {{-1280, 100, 1280, 500}, {1400, 900}, {-1280, 100, 1280, 500}},
  };
  for (const Case& c : cases) {
    const Rect placed = centredWithin(c.work, c.window);
    EXPECT_EQ(placed, c.placed) << c.window.width << "x" << c.window.height;
    EXPECT_TRUE(c.work.contains(placed));
  }
}

TEST(Centring, AWindowThatGrewPastTheWorkAreaIsMovedBackOntoIt) {
  struct Case {
    Rect work, window, kept;
  };
  const Case cases[] = {
      {{0, 0, 1024, 560}, {100, 50, 600, 400}, {100, 50, 600, 400}},       // On it: unchanged.
      {{0, 0, 1024, 560}, {300, 100, 900, 500}, {124, 60, 900, 500}},      // Grew right and down.
      {{0, 0, 1024, 560}, {300, 100, 1100, 700}, {0, 0, 1024, 560}},       // Larger than the area.
      {{1920, 0, 1280, 984}, {1800, -20, 600, 600}, {1920, 0, 600, 600}},  // Left of and above.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keptWithin(c.work, c.window), c.kept) << c.window.x << "," << c.window.y;
  }
}

TEST(Centring, AtANewDpiTheWindowScalesAndTakesAtLeastWhatItsLayoutNeeds) {
  struct Case {
    const char* name;
    Size pending;
    int from, to;
    Size smallest;
    Size scaled;
  };
  const Case cases[] = {
      {"scaled up with the DPI", {580, 620}, 96, 144, {600, 700}, {870, 930}},
      {"scaled down with the DPI", {870, 930}, 144, 96, {400, 500}, {580, 620}},
      {"rounded to the nearest pixel", {581, 621}, 96, 120, {0, 0}, {726, 776}},
      {"a layout wider than the scaled size", {580, 620}, 144, 96, {520, 300}, {520, 413}},
      {"a layout taller than the scaled size", {580, 620}, 96, 120, {700, 900}, {725, 900}},
      {"the same DPI keeps the size", {640, 480}, 96, 96, {600, 400}, {640, 480}},
      {"the same DPI grows a window below the layout", {500, 300}, 96, 96, {600, 400}, {600, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dpiScaledWindowSize(c.pending, c.from, c.to, c.smallest), c.scaled);
  }
}

TEST(CreditLink, HotFromThePartsLeftEdgeToTheEndOfTheText) {
  const Rect part{0, 2, 300, 20};
  struct Case {
    bool shown;
    int textRight, x, y;
    bool on;
  };
  const Case cases[] = {
      {true, 150, 0, 2, true},      // The indent before the text counts.
      {true, 150, 149, 21, true},   // The last pixel of the text, bottom row.
      {true, 150, 150, 10, false},  // Empty space right of the text.
      {true, 150, 10, 22, false},   // Below the part.
      {true, 150, 10, 1, false},    // Above it.
      {true, 0, 0, 10, false},      // Not drawn yet.
      {false, 150, 10, 10, false},  // Another text is shown.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(onCreditLink(c.shown, part, c.textRight, c.x, c.y), c.on)
        << c.x << "," << c.y << " textRight " << c.textRight;
  }
}

}  // namespace
}  // namespace vexo::gui
