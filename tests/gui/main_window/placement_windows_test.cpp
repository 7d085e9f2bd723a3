// Where the real main window opens and how large, on the display-less
// driver's small screen, and what a change of DPI does to its size, its
// layout and its fonts.

#include <cstdlib>

#include "gui/main_window/main_window_fixture_windows.h"

namespace vexo::gui::testing {
namespace {

TEST_F(MainWindowTest, OpensAtItsSizeWithEveryControlWhereTheLayoutPutsIt) {
  openAndFill(true);
  if (const char* expected = std::getenv("VEXO_EXPECT_DPI")) {
    ASSERT_EQ(window->dpi(), std::atoi(expected)) << "the prefix's DPI does not reach the window";
  }
  RECT outer{};
  ::GetWindowRect(window->handle(), &outer);
  // A screen too small for the window (the display-less driver's is
  // 1024 x 768) keeps it on the screen's work area, as large as it allows.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(
      ::GetMonitorInfoW(::MonitorFromWindow(window->handle(), MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT work = monitor.rcWork;
  const LONG workWidth = work.right - work.left;
  const LONG workHeight = work.bottom - work.top;
  EXPECT_EQ(outer.right - outer.left, std::min<LONG>(px(580), workWidth));
  EXPECT_EQ(outer.bottom - outer.top, std::min<LONG>(px(620), workHeight));
  EXPECT_TRUE(outer.left >= work.left && outer.top >= work.top && outer.right <= work.right &&
              outer.bottom <= work.bottom)
      << "the window leaves the work area";
  MINMAXINFO limits{};
  ::SendMessageW(window->handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_GE(limits.ptMinTrackSize.x, std::min<LONG>(px(480), workWidth));
  EXPECT_GE(limits.ptMinTrackSize.y, std::min<LONG>(px(520), workHeight));
  EXPECT_LE(limits.ptMinTrackSize.y, workHeight)
      << "the window may not be made to leave the screen";

  expectPlacedByTheLayout("opened");
  const Rect area = window->layoutArea();
  HWND main = window->handle();
  EXPECT_EQ(describe(placeOf(window->control(ids::kTabInfo), main)),
            describe({px(9), px(9), px(150), px(40)}));
  const Rect strip = placeOf(window->control(ids::kTabStrip), main);
  EXPECT_EQ(strip.height, px(4));
  EXPECT_EQ(strip.width, area.width - 2 * px(9));
  for (HWND copy : copyButtons(*window)) {
    const Rect r = placeOf(copy, main);
    EXPECT_EQ(r.width, px(56));
    EXPECT_EQ(r.height, px(26));
  }
  for (std::string_view key : kDetailRows) {
    const Rect edit = placeOf(window->control(rowEditId(key)), main);
    EXPECT_EQ(edit.height, px(26)) << key;
    EXPECT_GE(edit.width, px(280)) << key;
  }
  // The status bar: the status line takes what the version part, 160
  // wide, leaves at the right edge, and at least 330.
  std::array<int, 3> edges{};
  ASSERT_EQ(::SendMessageW(window->control("status"), SB_GETPARTS, 3,
                           reinterpret_cast<LPARAM>(edges.data())),
            2);
  RECT bar{};
  ::GetClientRect(window->control("status"), &bar);
  EXPECT_GE(edges[0], px(330));
  EXPECT_EQ(edges[1] - edges[0], px(160));
  EXPECT_EQ(edges[1], bar.right);

  // The interface font at 10 points in the language's family.
  LOGFONTW font{};
  ::GetObjectW(
      reinterpret_cast<HFONT>(::SendMessageW(window->control(ids::kRefresh), WM_GETFONT, 0, 0)),
      sizeof(font), &font);
  EXPECT_EQ(font.lfHeight, -::MulDiv(10, window->dpi(), 72));
  EXPECT_EQ(win::narrow(font.lfFaceName), "Segoe UI");
}

TEST_F(MainWindowTest, ANewDpiScalesTheLayoutAndTheFonts) {
  openAndFill();
  const int next = window->dpi() == 96 ? 144 : 96;
  RECT outer{};
  ::GetWindowRect(window->handle(), &outer);
  RECT suggested{outer.left, outer.top, outer.left + scaleToDpi(580, next),
                 outer.top + scaleToDpi(620, next)};
  ::SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(next, next),
                 reinterpret_cast<LPARAM>(&suggested));
  pump();
  ASSERT_EQ(window->dpi(), next);
  EXPECT_EQ(placeOf(window->control(ids::kTabInfo), window->handle()).width, px(150));
  EXPECT_EQ(placeOf(window->control(rowCopyId("row.dns")), window->handle()).height, px(26));
  LOGFONTW font{};
  ::GetObjectW(
      reinterpret_cast<HFONT>(::SendMessageW(window->control(ids::kRefresh), WM_GETFONT, 0, 0)),
      sizeof(font), &font);
  EXPECT_EQ(font.lfHeight, -::MulDiv(10, next, 72));
  expectPlacedByTheLayout("after the DPI change");
}

// Moved to a monitor of another DPI, the window takes the rectangle the
// system suggests and no other. It has the system suggest one that its
// layout fits: its own size scaled, or the layout's if that is larger.
TEST_F(MainWindowTest, ADpiChangeKeepsTheSuggestedRectangleSizedForTheLayout) {
  openAndFill();
  HWND main = window->handle();
  const int from = window->dpi();
  const int next = from == 96 ? 144 : 96;
  auto outer = [&] {
    RECT now{};
    ::GetWindowRect(main, &now);
    return now;
  };
  auto asRect = [](const RECT& r) {
    return Rect{static_cast<int>(r.left), static_cast<int>(r.top),
                static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
  };
  struct Case {
    const char* name;
    Size pending;
  };
  // A pending size too small for the layout at either DPI, and one larger
  // than it needs.
  const Case cases[] = {{"a small window", {scaleToDpi(200, from), scaleToDpi(150, from)}},
                        {"a large window", {scaleToDpi(500, from), scaleToDpi(480, from)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SIZE asked{c.pending.width, c.pending.height};
    ASSERT_TRUE(::SendMessageW(main, WM_GETDPISCALEDSIZE, static_cast<WPARAM>(next),
                               reinterpret_cast<LPARAM>(&asked)))
        << "the window sizes itself for the new DPI";
    EXPECT_GE(asked.cx, ::MulDiv(c.pending.width, next, from) - 1);
    EXPECT_GE(asked.cy, ::MulDiv(c.pending.height, next, from) - 1);
    // The system suggests that size; the window takes it as it is, and
    // its controls fit.
    const RECT before = outer();
    RECT suggested{before.left, before.top, before.left + asked.cx, before.top + asked.cy};
    ::SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(next, next),
                   reinterpret_cast<LPARAM>(&suggested));
    pump();
    ASSERT_EQ(window->dpi(), next);
    const RECT after = outer();
    EXPECT_EQ(describe(asRect(after)), describe(asRect(suggested)));
    expectPlacedByTheLayout(c.name);
    // And back, for the next case.
    RECT back{after.left, after.top, after.left + scaleToDpi(580, from),
              after.top + scaleToDpi(620, from)};
    ::SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(from, from), reinterpret_cast<LPARAM>(&back));
    pump();
  }

  // A suggestion smaller than the layout needs is kept all the same: a
  // window grown past it could land back on the other monitor.
  const RECT before = outer();
  RECT small{before.left + 10, before.top + 10, before.left + 10 + scaleToDpi(300, next),
             before.top + 10 + scaleToDpi(200, next)};
  ::SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(next, next), reinterpret_cast<LPARAM>(&small));
  pump();
  EXPECT_EQ(describe(asRect(outer())), describe(asRect(small)));
}

}  // namespace
}  // namespace vexo::gui::testing
