// The keyboard's rules of the window: where the focus goes when a page is
// shown, what the keys on the tab row do, and which item of an open popup
// list a typed letter leads to.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/toolkit/focus.h"
#include "gui/toolkit/owner_drawn.h"

namespace vexo::gui {
namespace {

TEST(PageFocus, GoesBackToTheLastControlOfThePageWhileItCanTakeTheFocus) {
  PageFocus focus;
  const std::vector<int> info{1200, 1300, 1007};
  const std::vector<int> check{1502, 1503, 1509};
  // Nothing remembered yet: the page's first control.
  EXPECT_EQ(focus.target(0, info), 1200);
  EXPECT_EQ(focus.target(1, check), 1502);
  focus.remember(1, 1509);
  focus.remember(0, 1007);
  EXPECT_EQ(focus.target(1, check), 1509);
  EXPECT_EQ(focus.target(0, info), 1007) << "each page keeps its own";
  // The remembered control was disabled or hidden meanwhile: the first.
  EXPECT_EQ(focus.target(1, {1502, 1503}), 1502);
  // It comes back once it can take the focus again.
  EXPECT_EQ(focus.target(1, check), 1509);
  EXPECT_EQ(focus.target(1, {}), std::nullopt) << "a page that nothing on it can take";
  EXPECT_EQ(focus.target(5, check), 1502) << "a page never seen";
}

TEST(TabRowKeys, ArrowsHomeAndEndChooseThePageWithoutWrapping) {
  struct Case {
    unsigned key;
    std::size_t from;
    std::size_t to;
  };
  const Case cases[] = {
      {keys::kRight, 0, 1}, {keys::kDown, 0, 1}, {keys::kRight, 1, 1},  // No wrap at the end.
      {keys::kLeft, 1, 0},  {keys::kUp, 1, 0},   {keys::kLeft, 0, 0},   // Nor at the start.
      {keys::kHome, 1, 0},  {keys::kEnd, 0, 1},  {0x09, 0, 0},  // Tab goes on through the window.
      {0x20, 1, 1},                                             // Space.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pageAfterTabKey(c.from, 2, tabKeyAction(c.key)), c.to)
        << "key 0x" << std::hex << c.key << " on page " << c.from;
  }
  EXPECT_EQ(tabKeyAction(0x09), TabKeyAction::PassOn);
  EXPECT_EQ(tabKeyAction(0x1B), TabKeyAction::PassOn) << "Escape";
}

TEST(PopupListLetters, ALetterLeadsToTheItemsThatBeginWithIt) {
  const std::vector<std::string> adapters{"\u2605 Ethernet\u3000192.168.7.10",
                                          "Wi-Fi\u300010.0.0.5", "VPN\u3000172.16.0.2",
                                          "vEthernet (WSL)\u3000172.20.0.1"};
  struct Case {
    const char* letter;
    std::optional<std::size_t> highlighted;
    std::optional<LetterChoice> choice;
  };
  const Case cases[] = {
      // The star in front of the Internet adapter is no part of its name.
      {"e", std::nullopt, LetterChoice{0, true}},
      {"E", 2, LetterChoice{0, true}},
      {"w", std::nullopt, LetterChoice{1, true}},
      // Two names begin with v: the next after the highlighted one, round.
      {"v", std::nullopt, LetterChoice{2, false}},
      {"V", 2, LetterChoice{3, false}},
      {"v", 3, LetterChoice{2, false}},
      {"x", std::nullopt, std::nullopt},
      {"1", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(popupItemForLetter(adapters, c.letter, c.highlighted), c.choice)
        << "letter \"" << c.letter << "\"";
  }
}

TEST(PopupListLetters, LettersOfEveryScriptAndCaseFold) {
  const std::vector<std::string> languages{
      "Bahasa Indonesia",         "English",
      "Ti\u1EBFng Vi\u1EC7t",     "\u0E44\u0E17\u0E22",
      "\u7B80\u4F53\u4E2D\u6587", "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"};
  EXPECT_EQ(popupItemForLetter(languages, "t", std::nullopt), (LetterChoice{2, true}));
  EXPECT_EQ(popupItemForLetter(languages, "\u0E44", std::nullopt), (LetterChoice{3, true}));
  EXPECT_EQ(popupItemForLetter(languages, "\u7B80", std::nullopt), (LetterChoice{4, true}));
  // Greek small epsilon finds the capital.
  EXPECT_EQ(popupItemForLetter(languages, "\u03B5", std::nullopt), (LetterChoice{5, true}));
  EXPECT_EQ(popupItemForLetter({}, "e", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vexo::gui
