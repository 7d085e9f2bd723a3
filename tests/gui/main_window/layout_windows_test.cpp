// The real main window's controls as drawn: the link button that takes no
// room when there is none, the tabs' and the strip's colours, the link and
// the credit in the status bar that open their addresses.

#include <vector>

#include "gui/main_window/main_window_fixture_windows.h"

namespace vexo::gui::testing {
namespace {

TEST_F(MainWindowTest, WithoutALinkTheButtonIsHiddenAndTakesNoRoom) {
  openAndFill(false);
  EXPECT_FALSE(::IsWindowVisible(window->control(ids::kLink)));
  expectPlacedByTheLayout("no link");
  const Rect language = placeOf(window->control(ids::kLanguage), window->handle());
  const Rect label = placeOf(window->control(ids::kAutoRefresh), window->handle());
  EXPECT_LT(language.right(), label.x);
  EXPECT_LE(label.x - language.right(), px(6) + 1) << "the link's place is left empty";
}

TEST_F(MainWindowTest, TabsAndStripPaintTheColoursOfTheSelectedPage) {
  openAndFill();
  HWND info = window->control(ids::kTabInfo);
  HWND check = window->control(ids::kTabCheck);
  HWND strip = window->control(ids::kTabStrip);
  struct Expect {
    HWND window;
    COLORREF back;
    COLORREF text;
    const char* name;
  };
  auto expectColours = [&](const std::vector<Expect>& all, const std::string& context) {
    for (const Expect& e : all) {
      Snapshot shot(e.window);
      ASSERT_TRUE(shot.printed()) << e.name;
      EXPECT_EQ(shot.at(1, 1), e.back) << context << ": background of " << e.name;
      if (e.text != CLR_INVALID) {
        EXPECT_TRUE(shot.has(e.text, 24)) << context << ": text colour of " << e.name;
      }
    }
  };
  expectColours({{info, RGB(0x1F, 0x6F, 0xD1), RGB(0xFF, 0xFF, 0xFF), "info tab"},
                 {check, RGB(0xD8, 0xF0, 0xDE), RGB(0x1E, 0x6B, 0x31), "test tab"},
                 {strip, RGB(0x1F, 0x6F, 0xD1), CLR_INVALID, "strip"}},
                "page 0");
  EXPECT_TRUE(::IsWindowVisible(window->control(ids::kInfoPage)));
  EXPECT_FALSE(::IsWindowVisible(window->control(ids::kCheckPage)));

  // A click on the other tab selects its page.
  ::SendMessageW(check, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  pump();
  EXPECT_EQ(window->currentPage(), Page::Check);
  expectColours({{info, RGB(0xD9, 0xE6, 0xF8), RGB(0x1F, 0x4E, 0x8C), "info tab"},
                 {check, RGB(0x1E, 0x8E, 0x3E), RGB(0xFF, 0xFF, 0xFF), "test tab"},
                 {strip, RGB(0x1E, 0x8E, 0x3E), CLR_INVALID, "strip"}},
                "page 1");
  EXPECT_FALSE(::IsWindowVisible(window->control(ids::kInfoPage)));
  EXPECT_TRUE(::IsWindowVisible(window->control(ids::kCheckPage)));

  // Clicking the selected tab again keeps it.
  ::SendMessageW(check, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  pump();
  EXPECT_EQ(window->currentPage(), Page::Check);
}

TEST_F(MainWindowTest, LinkButtonOpensTheExpandedAddress) {
  openAndFill(true);
  click(ids::kLink);
  EXPECT_EQ(browser.opened, std::vector<std::string>{"http://portal.example/?ip=192.168.7.10"});
  EXPECT_EQ(statusText(0), "Browser opened");
}

TEST_F(MainWindowTest, TheCreditIsALinkOverItsTextOnlyAndPlainDuringAFlash) {
  openAndFill();
  HWND status = window->control("status");
  const CreditLink& link = window->creditLink();
  auto draw = [&] { ::RedrawWindow(status, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); };
  // The real pointer is elsewhere, so TrackMouseEvent queues a leave at
  // once (Windows and Wine alike); each move is checked before the queue
  // is read, and what is still queued is read before the next move.
  auto move = [&](int x, int y) {
    pump();
    ::SendMessageW(status, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    draw();
  };
  ASSERT_EQ(window->statusLine(), kCreditText);
  EXPECT_TRUE(creditOwnerDrawn());
  draw();
  RECT part{};
  ::SendMessageW(status, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
  const int middle = static_cast<int>(part.top + part.bottom) / 2;
  ASSERT_GT(link.textRight(), part.left + creditTextIndent(window->dpi()));
  ASSERT_LT(link.textRight(), part.right - 10) << "the part is wider than the credit";
  EXPECT_FALSE(link.hover());

  // The dark pixels of the text in the part, more of them with the underline.
  auto inkInPart = [&] {
    Snapshot shot(status);
    int ink = 0;
    for (int y = part.top; y < part.bottom; ++y) {
      for (int x = part.left; x < part.right; ++x) {
        const COLORREF p = shot.at(x, y);
        if (GetRValue(p) + GetGValue(p) + GetBValue(p) < 200) ++ink;
      }
    }
    return ink;
  };
  const int plain = inkInPart();

  move(link.textRight() - 1, middle);
  EXPECT_TRUE(link.hover());
  EXPECT_GT(inkInPart(), plain) << "underlined";
  EXPECT_EQ(::SendMessageW(status, WM_SETCURSOR, reinterpret_cast<WPARAM>(status),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            TRUE);
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));

  // Right of the text within the same part is not the link; a click there
  // does nothing.
  move(link.textRight() + 4, middle);
  EXPECT_FALSE(link.hover());
  EXPECT_EQ(inkInPart(), plain);
  ::SendMessageW(status, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(link.textRight() + 4, middle));
  ::SendMessageW(status, WM_LBUTTONUP, 0, MAKELPARAM(link.textRight() + 4, middle));
  EXPECT_TRUE(browser.opened.empty());

  // The indent before the text belongs to the link; leaving the bar ends it.
  move(static_cast<int>(part.left), middle);
  EXPECT_TRUE(link.hover());
  ::SendMessageW(status, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(link.hover());

  // A flash replaces the credit while the pointer rests on it: plain text
  // until the credit is back, and no underline until the pointer moves.
  move(link.textRight() - 1, middle);
  ASSERT_TRUE(link.hover());
  ::SendMessageW(window->control(rowCopyId("row.dns")), BM_CLICK, 0, 0);
  EXPECT_EQ(statusText(0), "Copied");
  EXPECT_FALSE(creditOwnerDrawn());
  EXPECT_FALSE(link.hover());
  timers.fireAll();
  pump();
  EXPECT_EQ(window->statusLine(), kCreditText);
  EXPECT_TRUE(creditOwnerDrawn());
  EXPECT_FALSE(link.hover());

  // A click on the text opens the maker's page.
  move(link.textRight() - 1, middle);
  ::SendMessageW(status, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(link.textRight() - 1, middle));
  ::SendMessageW(status, WM_LBUTTONUP, 0, MAKELPARAM(link.textRight() - 1, middle));
  EXPECT_EQ(browser.opened, std::vector<std::string>{std::string(kMakerPage)});
}

}  // namespace
}  // namespace vexo::gui::testing
