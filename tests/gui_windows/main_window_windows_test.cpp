// The real main window, made in this process over scripted services: its
// controls, their texts and places at the process's DPI (the test runs once
// at 96 and once at 144), the tabs' colours as painted, the shortcuts, the
// clipboard and the copy buttons that follow their text.

#include "gui/main_window/view_windows.h"
#include "gui/program/window_windows.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/win_util_windows.h"
#include "gui/main_window/brand.h"
#include "gui/main_window/control_ids_windows.h"
#include "gui/main_window/layout.h"
#include "gui/program/clipboard_windows.h"
#include "gui/toolkit/owner_drawn.h"
#include "gui/toolkit/owner_drawn_windows.h"
#include "gui_logic/fakes.h"
#include "gui_logic/window_fixture.h"
#include "gui_windows/controls_windows.h"
#include "gui_windows/snapshot_windows.h"
#include "i18n/i18n.h"
#include "render/info.h"
#include "support/temp_dir.h"

namespace vexo::gui::testing {
namespace {

namespace cid = control_ids;

// Every control the layout names, by id.
std::vector<std::string> layoutIds() {
  // The fixed controls first, then a label, edit and Copy id for every shared row and every detail
  // row. expectPlacedByTheLayout asserts that each of these ids names an existing control.
  std::vector<std::string> ids{std::string(ids::kTabInfo),      std::string(ids::kTabCheck),
                               std::string(ids::kTabStrip),     std::string(ids::kInfoPage),
                               std::string(ids::kAdapterLabel), std::string(ids::kAdapterSelector),
                               std::string(ids::kRefresh),      std::string(ids::kCopyAll),
                               std::string(ids::kSave),         std::string(ids::kLanguage),
                               std::string(ids::kLink),         std::string(ids::kAutoRefresh)};
  for (std::string_view key : kSharedRows) {
    for (auto id : {rowLabelId(key), rowEditId(key), rowCopyId(key)})
      ids.push_back(id);
  }
  for (std::string_view key : kDetailRows) {
    for (auto id : {rowLabelId(key), rowEditId(key), rowCopyId(key)})
      ids.push_back(id);
  }
  return ids;
}

// Each row's Copy button handle, shared rows before detail rows, for checks that apply to all of
// them at once.
std::vector<HWND> copyButtons(const MainWindow& window) {
  std::vector<HWND> buttons;
  for (std::string_view key : kSharedRows)
    buttons.push_back(window.control(rowCopyId(key)));
  for (std::string_view key : kDetailRows)
    buttons.push_back(window.control(rowCopyId(key)));
  return buttons;
}

// The English tip of Copy All. It is compared both with what the window reports and with the text
// the tooltip window actually holds.
constexpr const char* kCopyAllTip =
    "Local info + test status + details; hold Shift to hide MAC, public IP and computer name";

// Opens the real main window on the test thread, with a WindowQueue and the system clipboard. The
// network, settings, tasks, timers, browser and save-dialog objects used below are scripted
// services and counters.
class MainWindowTest : public ::testing::Test, protected ServicesOf<WindowQueue, WindowsClipboard> {
 protected:
  // Registers the standard and bar common-control classes once per suite. The window's status bar
  // and other common controls cannot be created without them.
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
  }

  void SetUp() override {
    EXPECT_FALSE(i18n::Use("en"));
    network.script({collection(
        {adapter(7, "Ethernet", "192.168.7.10", true), adapter(9, "Wi-Fi", "10.0.0.5")}, "pc-1")});
  }
  // The window is destroyed before English is restored, so a test that switched languages leaves
  // the next test in English.
  void TearDown() override {
    window.reset();
    EXPECT_FALSE(i18n::Use("en"));
  }

  // A config path for the status tooltip and a title with the "<hostname>" placeholder. Only
  // withLink adds the link button's caption and a URL with an "<ip>" placeholder, so without it
  // the button stays hidden.
  static app::Options options(bool withLink) {
    app::Options o;
    o.configPath = "C:\\vexo\\vexo.yaml";
    o.title = "Vexo <hostname>";
    if (withLink) {
      o.link.Caption = "Portal";
      o.link.URL = "http://portal.example/?ip=<ip>";
    }
    return o;
  }

  // Applies the fixture's redact set and hands the same options to settings.next. A reload during
  // a refresh therefore returns what the window opened with.
  WithError<std::unique_ptr<MainWindow>> openWindow(bool withLink, MainWindow::Startup startup) {
    app::Options opts = options(withLink);
    opts.redact = redact;
    settings.next = opts;
    return openMainWindow(windowServices(), queue, std::nullopt, opts, startup);
  }
  // Asserts the window opened, makes it the clipboard's owner, and pumps until it has started its
  // first update. The rows still show "Loading…" because the collection task has not run.
  void open(bool withLink = false) {
    auto opened = openWindow(withLink, {false, SW_SHOWNORMAL});
    ASSERT_FALSE(opened.error) << opened.error.text();
    window = std::move(opened.value);
    clipboard.setOwner(window->handle());
    ASSERT_TRUE(pumpUntilStarted(*window));
  }
  // Also runs the collection and delivers its result, so the rows show the scripted values.
  void openAndFill(bool withLink = false) {
    open(withLink);
    finishUpdate();
  }

  // Runs what the window's thread has waiting, as its message loop would.
  void pump() { pumpMessages(window.get()); }
  // The order matters: the tasks run first and post their results to the window's queue, and only
  // the pump that follows delivers those results to the window.
  void finishUpdate() {
    tasks.runAll();
    pump();
  }
  // BM_CLICK is handled synchronously; the pump then runs whatever the click queued, such as a
  // status change or a clipboard write.
  void click(std::string_view id) {
    ::SendMessageW(window->control(id), BM_CLICK, 0, 0);
    pump();
  }
  std::string text(std::string_view id) { return textOf(window->control(id)); }
  // SB_GETTEXTLENGTHW packs the length into the low word and type flags into the high word. The
  // buffer gets one extra slot for the terminator and is then cut at the first NUL.
  std::string statusText(int part) {
    HWND status = window->control("status");
    // A part the window draws itself keeps no text in the status bar.
    if (part == 0 && creditOwnerDrawn()) return window->statusLine();
    std::wstring buffer(
        static_cast<size_t>(LOWORD(::SendMessageW(status, SB_GETTEXTLENGTHW, part, 0))) + 1, L'\0');
    ::SendMessageW(status, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
    return win::narrow(buffer);
  }
  int px(int units) const { return scaleToDpi(units, window->dpi()); }
  // The SBT_OWNERDRAW flag on part 0 means the window paints that part itself. The last test shows
  // this holds while the credit is shown and not during a flash.
  bool creditOwnerDrawn() {
    const LRESULT length = ::SendMessageW(window->control("status"), SB_GETTEXTLENGTHW, 0, 0);
    return (HIWORD(length) & SBT_OWNERDRAW) != 0;
  }

  // Every control sits where the window's layout puts it, inside the area
  // above the status bar, apart from every other one, and wide enough for
  // its text in its own font.
  void expectPlacedByTheLayout(const std::string& context) {
    // Lays the layout out again at the window's area and DPI, and compares each control's actual
    // rectangle with that result. Controls the layout leaves out must be hidden.
    HWND main = window->handle();
    const Rect area = window->layoutArea();
    const Placement placed = layOut(window->layout(), area, window->dpi());
    std::vector<std::pair<std::string, Rect>> controls;
    for (const std::string& id : layoutIds()) {
      HWND control = window->control(id);
      ASSERT_NE(control, nullptr) << id;
      const auto found = placed.find(id);
      if (found == placed.end()) {
        EXPECT_FALSE(::IsWindowVisible(control)) << context << ": " << id << " is not laid out";
        continue;
      }
      const Rect actual = placeOf(control, main);
      EXPECT_EQ(describe(actual), describe(found->second)) << context << ": " << id;
      EXPECT_TRUE(area.contains(actual)) << context << ": " << id << " at " << describe(actual);
      // The info page is left out of the pairwise overlap check.
      if (id != ids::kInfoPage) controls.emplace_back(id, actual);
    }
    // Each pair is checked once, with j starting past i.
    for (size_t i = 0; i < controls.size(); ++i) {
      for (size_t j = i + 1; j < controls.size(); ++j) {
        EXPECT_FALSE(controls[i].second.overlaps(controls[j].second))
            << context << ": " << controls[i].first << " and " << controls[j].first;
      }
    }
    // On a screen narrower than the window needs (the display-less
    // driver's 1024 pixels at 144 DPI, in the languages with the longest
    // bar), the window spans the screen and the bottom bar is squeezed, as
    // on any small screen.
    RECT outer{};
    ::GetWindowRect(main, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &monitor);
    // The window counts as screen-bound when its outer width reaches the work area's width; the
    // bottom bar's texts are then not held to fitting.
    const bool screenBound = outer.right - outer.left >= monitor.rcWork.right - monitor.rcWork.left;
    const std::vector<std::string> bar{std::string(ids::kRefresh), std::string(ids::kCopyAll),
                                       std::string(ids::kSave),    std::string(ids::kLanguage),
                                       std::string(ids::kLink),    std::string(ids::kAutoRefresh)};
    for (const auto& [id, rect] : controls) {
      HWND control = window->control(id);
      const std::wstring wide = win::widen(textOf(control));
      // Controls with no text, and the tabs (ids starting "tab."), are not measured.
      if (wide.empty() || id.starts_with("tab.")) continue;
      if (screenBound && std::find(bar.begin(), bar.end(), id) != bar.end()) continue;
      // Labels take the height of their text; edits and buttons have the
      // window's fixed height, whatever the font's line spacing.
      const bool label = id.ends_with(".label") || id == ids::kAutoRefresh;
      // Measures the text in the control's own font, which WM_GETFONT gives and which is selected
      // into the control's device context for this scope. Every measured text must fit the width,
      // and labels must also fit the height.
      WindowDc dc(control);
      Selection font(dc.get(), reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
      SIZE extent{};
      ::GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &extent);
      EXPECT_LE(extent.cx, rect.width) << context << ": the text of " << id << " is cut";
      if (label) {
        EXPECT_LE(extent.cy, rect.height) << context << ": the text of " << id << " is cut";
      }
    }
  }

  config::RedactSet redact;  // What the options ask copies to hide.
  // The window under test; TearDown resets it before the next test.
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, OpensAtItsSizeWithEveryControlWhereTheLayoutPutsIt) {
  openAndFill(true);
  // When VEXO_EXPECT_DPI is set, the window's DPI must equal it, which shows that the run really
  // took place at that DPI.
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
  // The window opens at 580 by 620 units. When the work area is smaller in either direction, it
  // takes the work area's size there instead.
  EXPECT_EQ(outer.right - outer.left, std::min<LONG>(px(580), workWidth));
  EXPECT_EQ(outer.bottom - outer.top, std::min<LONG>(px(620), workHeight));
  EXPECT_TRUE(outer.left >= work.left && outer.top >= work.top && outer.right <= work.right &&
              outer.bottom <= work.bottom)
      << "the window leaves the work area";
  MINMAXINFO limits{};
  ::SendMessageW(window->handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  // The minimum tracking size is at least 480 by 520 units, capped by the work area. It may not
  // exceed the work area's height, or the window could be forced off the screen.
  EXPECT_GE(limits.ptMinTrackSize.x, std::min<LONG>(px(480), workWidth));
  EXPECT_GE(limits.ptMinTrackSize.y, std::min<LONG>(px(520), workHeight));
  EXPECT_LE(limits.ptMinTrackSize.y, workHeight)
      << "the window may not be made to leave the screen";

  expectPlacedByTheLayout("opened");
  const Rect area = window->layoutArea();
  HWND main = window->handle();
  // The info tab sits 9 units in from the top-left and measures 150 by 40. The strip below it is 4
  // units high and spans the layout area less a 9-unit margin on each side.
  EXPECT_EQ(describe(placeOf(window->control(ids::kTabInfo), main)),
            describe({px(9), px(9), px(150), px(40)}));
  const Rect strip = placeOf(window->control(ids::kTabStrip), main);
  EXPECT_EQ(strip.height, px(4));
  EXPECT_EQ(strip.width, area.width - 2 * px(9));
  // In English every Copy button is 56 by 26 units; a later test shows they widen for a longer
  // text.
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
  // With three slots asked for, SB_GETPARTS returns the number of parts, 2. edges[0] ends the
  // status line, and edges[1] ends the version part at the bar's right edge.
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
  // A negative lfHeight gives the character height, and MulDiv rounds, so 10 points is -13 at 96
  // DPI (10*96/72 = 13.33) and -20 at 144 DPI.
  EXPECT_EQ(font.lfHeight, -::MulDiv(10, window->dpi(), 72));
  EXPECT_EQ(win::narrow(font.lfFaceName), "Segoe UI");
}

// The tooltip window the main window owns, if it has made one.
HWND tooltipWindowOf(HWND main) {
  // Walks this thread's top-level windows for a tooltips-class window owned by main. Returning
  // FALSE stops the walk at the first match, and the search state travels through the LPARAM.
  struct Search {
    HWND owner;
    HWND found;
  } search{main, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND candidate, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        // Class names longer than the 64-character buffer are cut, and so never match the tooltips
        // class.
        wchar_t kind[64] = {};
        ::GetClassNameW(candidate, kind, 64);
        if (::GetWindow(candidate, GW_OWNER) != s->owner || ::lstrcmpiW(kind, TOOLTIPS_CLASSW) != 0)
          return TRUE;
        s->found = candidate;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A control's tip as the tooltip window holds it.
std::string tipHeldFor(HWND tooltips, HWND control) {
  // Looks the tool up by the control's parent and the control's handle as its id, and reads at
  // most 512 wide characters. The text is then cut at its first NUL.
  std::wstring text(512, L'\0');
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text.data();
  ::SendMessageW(tooltips, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return win::narrow(text);
}

TEST_F(MainWindowTest, PaintsFirstAndThenStartsTheUpdateAndTheAutomaticRefresh) {
  // Opens without open(), so nothing is pumped and the window's state just after creation can be
  // inspected.
  settings.next = options(false);
  auto opened =
      openMainWindow(windowServices(), queue, std::nullopt, options(false), {false, SW_SHOWNORMAL});
  ASSERT_FALSE(opened.error) << opened.error.text();
  window = std::move(opened.value);
  // Drawn, and showing the first update as under way, before any of its
  // work has started.
  EXPECT_FALSE(window->started());
  EXPECT_EQ(tasks.started, 0);
  EXPECT_FALSE(timers.ticking());
  for (std::string_view key : kSharedRows)
    EXPECT_EQ(text(rowEditId(key)), "Loading…") << key;
  for (std::string_view key : kDetailRows)
    EXPECT_EQ(text(rowEditId(key)), "Loading…") << key;
  EXPECT_EQ(statusText(0), "Loading…");
  EXPECT_FALSE(::IsWindowEnabled(window->control(ids::kRefresh)));
  expectPlacedByTheLayout("drawn");
  // F5 meanwhile finds the update under way and changes nothing.
  ::SendMessageW(window->handle(), WM_COMMAND, cid::kCommandRefresh, 0);
  EXPECT_EQ(tasks.started, 0);
  // The tooltip window is made after the paint; the tips wait for it.
  EXPECT_EQ(tooltipWindowOf(window->handle()), nullptr);
  // The window already reports the tips, even though no tooltip window exists yet; both tips are
  // checked again once it does.
  HWND copyAll = window->control(ids::kCopyAll);
  EXPECT_EQ(window->tooltip(copyAll), kCopyAllTip);
  HWND language = window->control(ids::kLanguage);
  const std::string languageTip = window->tooltip(language);
  EXPECT_FALSE(languageTip.empty());

  // Pumping starts the update: exactly one task and the automatic refresh timer. The tooltip
  // window now exists and holds the same texts the window reported.
  ASSERT_TRUE(pumpUntilStarted(*window));
  EXPECT_EQ(tasks.started, 1);
  EXPECT_TRUE(timers.ticking());
  HWND tooltips = tooltipWindowOf(window->handle());
  ASSERT_NE(tooltips, nullptr);
  EXPECT_EQ(tipHeldFor(tooltips, copyAll), kCopyAllTip);
  EXPECT_EQ(tipHeldFor(tooltips, language), languageTip);
  finishUpdate();
  EXPECT_EQ(text(rowEditId(kRowHost)), "pc-1");
  EXPECT_TRUE(::IsWindowEnabled(window->control(ids::kRefresh)));
}

TEST_F(MainWindowTest, ShowsTheTextsOfTheCatalogAndTheCollection) {
  // Opens with the link but without finishing the update, so the loading state can be checked
  // first.
  open(true);
  // Before the collection arrives every row says so.
  for (std::string_view key : kDetailRows)
    EXPECT_EQ(text(rowEditId(key)), "Loading…");
  EXPECT_EQ(statusText(0), "Loading…");
  EXPECT_FALSE(::IsWindowEnabled(window->control(ids::kRefresh)));

  finishUpdate();
  const std::vector<std::pair<std::string, std::string>> expected{
      {rowLabelId("row.host"), "Computer"},
      {rowLabelId("row.public"), "Public IP"},
      {std::string(ids::kAdapterLabel), "Adapter"},
      {rowLabelId("row.local_ip"), "Local IP"},
      {rowLabelId("row.adapter"), "Adapter model"},
      {rowLabelId("row.mac"), "Local MAC"},
      {rowLabelId("row.gw_ip"), "Gateway IP"},
      {rowLabelId("row.gw_mac"), "Gateway MAC"},
      {rowLabelId("row.dns"), "DNS"},
      {rowCopyId("row.dns"), "Copy"},
      {std::string(ids::kTabInfo), "IP Info"},
      {std::string(ids::kTabCheck), "Network Test"},
      {std::string(ids::kRefresh), "Refresh (F5)"},
      {std::string(ids::kCopyAll), "Copy All"},
      {std::string(ids::kLanguage), "English \u25BE"},
      {std::string(ids::kLink), "Portal"},
      {std::string(ids::kAutoRefresh), "Auto refresh: off"},
      {rowEditId("row.host"), "pc-1"},
      {rowEditId("row.public"), "203.0.113.9"},
      {rowEditId("row.local_ip"), "192.168.7.10"},
      {rowEditId("row.adapter"), "Ethernet Controller"},
      {rowEditId("row.gw_ip"), "192.168.7.1"},
      {rowEditId("row.dns"), "192.168.7.53, 9.9.9.9"},
  };
  for (const auto& [id, want] : expected)
    EXPECT_EQ(text(id), want) << id;
  EXPECT_EQ(textOf(window->handle()), "Vexo pc-1");
  EXPECT_TRUE(::IsWindowEnabled(window->control(ids::kRefresh)));
  EXPECT_TRUE(::IsWindowVisible(window->control(ids::kLink)));
  // Part 0 shows the credit and part 1 the version.
  EXPECT_EQ(statusText(0), "[Velmar] Vexo developers");
  EXPECT_EQ(statusText(1), "v20261118.1204");
  // The adapter-model row's tooltip gives the adapter's name and model on two lines, and the host
  // row has none.
  EXPECT_EQ(window->tooltip(window->control(rowEditId("row.adapter"))),
            "Ethernet\nEthernet Controller");
  EXPECT_EQ(window->tooltip(window->control(ids::kCopyAll)), kCopyAllTip);
  EXPECT_EQ(window->tooltip(window->control(ids::kLink)),
            "Open http://portal.example/?ip=<ip> in the browser");
  // The status bar's tooltip includes the config path the options gave.
  EXPECT_NE(window->tooltip(window->control("status")).find("Config file: C:\\vexo\\vexo.yaml"),
            std::string::npos);
  EXPECT_EQ(window->tooltip(window->control(rowEditId("row.host"))), "");
}

TEST_F(MainWindowTest, WithoutALinkTheButtonIsHiddenAndTakesNoRoom) {
  openAndFill(false);
  EXPECT_FALSE(::IsWindowVisible(window->control(ids::kLink)));
  expectPlacedByTheLayout("no link");
  const Rect language = placeOf(window->control(ids::kLanguage), window->handle());
  const Rect label = placeOf(window->control(ids::kAutoRefresh), window->handle());
  // Without the link, the language button's right edge comes within 6 units of the auto-refresh
  // label (plus one pixel for rounding), so no gap is left where the link would be.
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
  // Prints each window into a snapshot and takes the pixel at (1,1) as its background. The text
  // colour is looked for with has(..., 24), and CLR_INVALID skips the text check for the strip,
  // which has no text.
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
  // On the info page the info tab is strong blue with white text, the test tab is pale green, and
  // the strip takes the info tab's blue.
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

TEST_F(MainWindowTest, F5RefreshesOnceWhateverHasTheFocus) {
  openAndFill();
  // settings.loads counts settings reloads; each refresh performs one.
  const int loads = settings.loads;
  ::SetFocus(window->control(rowEditId("row.dns")));
  ::PostMessageW(window->control(rowEditId("row.dns")), WM_KEYDOWN, VK_F5, 0);
  pump();
  EXPECT_EQ(settings.loads, loads + 1);
  EXPECT_EQ(text(rowEditId("row.host")), "Loading…");
  EXPECT_FALSE(::IsWindowEnabled(window->control(ids::kRefresh)));

  // A second press while the update runs does nothing.
  ::PostMessageW(window->handle(), WM_KEYDOWN, VK_F5, 0);
  pump();
  EXPECT_EQ(settings.loads, loads + 1);
  EXPECT_EQ(tasks.pending(), 1u);

  finishUpdate();
  EXPECT_EQ(text(rowEditId("row.host")), "pc-1");
  EXPECT_TRUE(::IsWindowEnabled(window->control(ids::kRefresh)));
  // Once the update is finished, the Refresh button starts another update.
  click(ids::kRefresh);
  EXPECT_EQ(settings.loads, loads + 2);
}

// Save… sits beside Copy All with its tooltip; the button and Ctrl+S,
// from anywhere in the window, open the Save dialog once each.
TEST_F(MainWindowTest, SaveButtonAndCtrlSOpenTheSaveDialog) {
  openAndFill();
  EXPECT_EQ(text(ids::kSave), "Save…");
  // Save must share Copy All's top and begin past its right edge.
  const Rect copyAll = placeOf(window->control(ids::kCopyAll), window->handle());
  const Rect save = placeOf(window->control(ids::kSave), window->handle());
  EXPECT_EQ(save.y, copyAll.y);
  EXPECT_GT(save.x, copyAll.x + copyAll.width - 1) << "to the right of Copy All";
  click(ids::kSave);
  ASSERT_EQ(saveDialog.asked.size(), 1u);
  // The proposed file name starts with "vexo-" and the computer name.
  EXPECT_TRUE(saveDialog.asked[0].ProposedName.starts_with("vexo-pc-1-"));

  ::SetForegroundWindow(window->handle());
  ::SetFocus(window->control(rowCopyId("row.host")));
  pump();
  // SendInput makes real keyboard input, so Ctrl+S goes through the thread's input queue and
  // whatever translates accelerators. Focus is on a row's Copy button, and the window must be in
  // the foreground for the input to reach it.
  std::array<INPUT, 4> keys{};
  for (INPUT& key : keys)
    key.type = INPUT_KEYBOARD;
  keys[0].ki.wVk = VK_CONTROL;
  keys[1].ki.wVk = 'S';
  keys[2].ki.wVk = 'S';
  keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
  keys[3].ki.wVk = VK_CONTROL;
  keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(::SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size());
  // Input arrives asynchronously, so the test pumps twenty times 10 ms apart rather than waiting
  // on a condition.
  for (int i = 0; i < 20; ++i) {
    ::Sleep(10);
    pump();
  }
  EXPECT_EQ(saveDialog.asked.size(), 2u);
}

TEST_F(MainWindowTest, CtrlTabSwitchesBetweenThePages) {
  openAndFill();
  ::SetForegroundWindow(window->handle());
  ::SetFocus(window->control(rowCopyId("row.host")));
  pump();
  // The same real-input pattern as Ctrl+S. Each press moves to the other page, so two presses
  // return to Info.
  auto pressCtrlTab = [&] {
    std::array<INPUT, 4> keys{};
    for (INPUT& key : keys)
      key.type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_CONTROL;
    keys[1].ki.wVk = VK_TAB;
    keys[2].ki.wVk = VK_TAB;
    keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
    keys[3].ki.wVk = VK_CONTROL;
    keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(::SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size());
    for (int i = 0; i < 20; ++i) {
      ::Sleep(10);
      pump();
    }
  };
  pressCtrlTab();
  EXPECT_EQ(window->currentPage(), Page::Check);
  EXPECT_TRUE(::IsWindowVisible(window->control(ids::kCheckPage)));
  pressCtrlTab();
  EXPECT_EQ(window->currentPage(), Page::Info);
  EXPECT_TRUE(::IsWindowVisible(window->control(ids::kInfoPage)));
}

TEST_F(MainWindowTest, CopyPutsTheRowOnTheClipboardAndCopyAllTheReport) {
  openAndFill();
  // A row's Copy places exactly the edit's text on the clipboard and flashes "Copied".
  click(rowCopyId("row.dns"));
  EXPECT_EQ(clipboardText(), "192.168.7.53, 9.9.9.9");
  EXPECT_EQ(statusText(0), "Copied");

  click(rowCopyId("row.host"));
  EXPECT_EQ(clipboardText(), "pc-1");

  click(ids::kCopyAll);
  ASSERT_TRUE(window->logic().info());
  // The report goes onto the clipboard with Windows' line breaks.
  const std::string report = render::infoText(*window->logic().info(), "Vexo pc-1");
  ASSERT_NE(report.find('\n'), std::string::npos);
  // The report from infoText uses "\n", and the clipboard holds it with CRLF breaks.
  EXPECT_EQ(clipboardText(), withCrLf(report));

  // The notice gives way to the credit when its time is up.
  timers.fireAll();
  pump();
  EXPECT_EQ(statusText(0), "[Velmar] Vexo developers");
}

// Shift held while Copy All is pressed: the copy hides every kind of value
// that can be hidden, though the options ask none; the window keeps them.
TEST_F(MainWindowTest, ShiftCopyAllCopiesARedactedReport) {
  openAndFill();
  // Sets this thread's keyboard state to Shift-down (high bit 0x80) around the click, so the click
  // handler sees Shift held. The state is restored right after, so later clicks copy plainly.
  BYTE keys[256] = {};
  ASSERT_TRUE(::GetKeyboardState(keys));
  keys[VK_SHIFT] = 0x80;
  ASSERT_TRUE(::SetKeyboardState(keys));
  click(ids::kCopyAll);
  keys[VK_SHIFT] = 0;
  ASSERT_TRUE(::SetKeyboardState(keys));
  const std::string redacted = clipboardText();
  // rfind(prefix, 0) == 0 tests that the text starts with the prefix. The redaction block appears
  // with CRLF breaks.
  EXPECT_EQ(redacted.rfind("[Vexo computer-1] ", 0), 0u) << redacted;
  EXPECT_NE(redacted.find("\r\nRedacted: MAC addresses, public IP addresses, computer name\r\n"
                          "Computer: computer-1\r\nPublic IP: public-1\r\n"),
            std::string::npos)
      << redacted;
  // The Wi-Fi adapter's MAC is checked too, so MACs must be hidden for every adapter, not just the
  // selected one.
  for (const char* secret : {"pc-1", "203.0.113.9", "00-11-22-33-44-17", "00-11-22-33-44-19"})
    EXPECT_EQ(redacted.find(secret), std::string::npos) << secret;
  EXPECT_EQ(text(rowEditId("row.host")), "pc-1");

  // Without Shift, the same button copies the full report with the real title.
  click(ids::kCopyAll);
  EXPECT_EQ(clipboardText(), withCrLf(render::infoText(*window->logic().info(), "Vexo pc-1")));
}

// With the options asking it, a row's Copy hides the row's value.
TEST_F(MainWindowTest, ARowsCopyHidesWhatTheOptionsAsk) {
  // Every kind is hidden. The host and MAC rows copy placeholders, DNS copies as shown, and the
  // MAC edit keeps the real value.
  redact = config::RedactSet::all();
  openAndFill();
  click(rowCopyId("row.host"));
  EXPECT_EQ(clipboardText(), "computer-1");
  click(rowCopyId("row.mac"));
  EXPECT_EQ(clipboardText(), "MAC-1");
  click(rowCopyId("row.dns"));
  EXPECT_EQ(clipboardText(), "192.168.7.53, 9.9.9.9");
  EXPECT_EQ(text(rowEditId("row.mac")), "00-11-22-33-44-17");
}

// Another program holds the clipboard open from the moment `waitHeld`
// returns for `holdMs`, or until `release` is called.
class ClipboardHolder {
 public:
  // The thread opens the clipboard with no owner window and signals held_. It then waits until
  // release() or holdMs, whichever comes first, before closing. If opening fails, held_ is never
  // set, and waitHeld returns false after 10 seconds.
  explicit ClipboardHolder(DWORD holdMs)
      : thread_([this, holdMs, released = releaser_.get_future()] {
          if (!::OpenClipboard(nullptr)) return;
          held_.set_value();
          released.wait_for(std::chrono::milliseconds(holdMs));
          ::CloseClipboard();
        }) {}
  // Releases before joining, so the thread ends without waiting out holdMs. release() sets the
  // promise only once, because a second set_value would throw.
  ~ClipboardHolder() {
    release();
    thread_.join();
  }
  bool waitHeld() {
    return heldFuture_.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
  void release() {
    if (released_) return;
    released_ = true;
    releaser_.set_value();
  }

 private:
  std::promise<void> held_;
  std::future<void> heldFuture_ = held_.get_future();
  std::promise<void> releaser_;
  bool released_ = false;
  std::thread thread_;
};

TEST_F(MainWindowTest, CopyWaitsBrieflyForAClipboardAnotherProgramHolds) {
  openAndFill();
  {
    // Held for 150 ms, the clipboard still takes the copy: the window waits long enough. Leaving
    // the block releases it.
    ClipboardHolder holder(150);
    ASSERT_TRUE(holder.waitHeld());
    click(rowCopyId("row.host"));
  }
  EXPECT_EQ(statusText(0), "Copied");
  EXPECT_EQ(clipboardText(), "pc-1");

  // Held for a minute, the copy gives up and the status line starts "Copy failed: OpenClipboard".
  // The holder is released before its destructor joins.
  ClipboardHolder holder(60000);
  ASSERT_TRUE(holder.waitHeld());
  click(rowCopyId("row.dns"));
  EXPECT_EQ(statusText(0).rfind("Copy failed: OpenClipboard", 0), 0u) << statusText(0);
  holder.release();
}

TEST_F(MainWindowTest, AdapterSelectorListsTheAdaptersAndStepsWithTheArrowKeys) {
  openAndFill();
  HWND selector = window->control(ids::kAdapterSelector);
  // The selector shows the adapter's name and local IP, separated by an ideographic space; the
  // first adapter's title has the star.
  EXPECT_EQ(textOf(selector), "★ Ethernet\u3000192.168.7.10");
  ::SendMessageW(selector, WM_KEYDOWN, VK_DOWN, 0);
  pump();
  EXPECT_EQ(text(rowEditId("row.local_ip")), "10.0.0.5");
  EXPECT_EQ(textOf(selector), "Wi-Fi\u300010.0.0.5");
  ::SendMessageW(selector, WM_KEYDOWN, VK_DOWN, 0);
  pump();
  EXPECT_EQ(text(rowEditId("row.local_ip")), "10.0.0.5") << "the last adapter stays";
  ::SendMessageW(selector, WM_KEYDOWN, VK_UP, 0);
  pump();
  EXPECT_EQ(text(rowEditId("row.local_ip")), "192.168.7.10");
}

TEST_F(MainWindowTest, LinkButtonOpensTheExpandedAddress) {
  openAndFill(true);
  click(ids::kLink);
  // The link's "<ip>" is replaced by the selected adapter's local IP, and the status flashes
  // "Browser opened".
  EXPECT_EQ(browser.opened, std::vector<std::string>{"http://portal.example/?ip=192.168.7.10"});
  EXPECT_EQ(statusText(0), "Browser opened");
}

TEST_F(MainWindowTest, CopyButtonsWidenForALongTextAndNarrowAgain) {
  // A temporary language folder holds "xl", which defines only the Copy text. Init points i18n at
  // it before the window opens.
  vexo::testing::TempDir folder;
  ASSERT_FALSE(i18n::Init(folder.file("language")));
  folder.write("language/xl.yaml",
               "meta:\n  name: \"Long\"\n  font: \"Segoe UI\"\n"
               "messages:\n  common.copy: \"Copy this value to the clipboard\"\n");
  openAndFill();
  // Switching language is pumped and the update it queues is finished before anything is measured.
  window->logic().switchLang("xl");
  pump();
  finishUpdate();
  ASSERT_EQ(i18n::Current().tag, "xl");
  ASSERT_EQ(text(rowCopyId("row.host")), "Copy this value to the clipboard");
  for (HWND copy : copyButtons(*window)) {
    EXPECT_GT(placeOf(copy, window->handle()).width, px(56));
  }
  expectPlacedByTheLayout("long copy text");

  // Back in English, every Copy button returns to 56 units.
  window->logic().switchLang("en");
  pump();
  finishUpdate();
  for (HWND copy : copyButtons(*window)) {
    EXPECT_EQ(placeOf(copy, window->handle()).width, px(56));
  }
  expectPlacedByTheLayout("back to English");
}

TEST_F(MainWindowTest, EveryLanguageFitsItsTextsAndFont) {
  openAndFill(true);
  // Ends on "en", so the window is left in English. In each language the edit's font is the
  // logic's interface font and the host label is the catalog's text.
  for (const char* tag : {"id", "my", "th", "vi", "zh-CN", "zh-TW", "en"}) {
    window->logic().switchLang(tag);
    pump();
    finishUpdate();
    ASSERT_EQ(i18n::Current().tag, tag);
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(
                     ::SendMessageW(window->control(rowEditId("row.dns")), WM_GETFONT, 0, 0)),
                 sizeof(font), &font);
    EXPECT_EQ(win::narrow(font.lfFaceName), window->logic().interfaceFont()) << tag;
    EXPECT_EQ(text(rowLabelId("row.host")), i18n::T("row.host")) << tag;
    expectPlacedByTheLayout(tag);
  }
}

TEST_F(MainWindowTest, ANewDpiScalesTheLayoutAndTheFonts) {
  openAndFill();
  // Switches to the other of the two DPIs the suite runs at, with the system's suggestion sized
  // 580 by 620 units at that DPI.
  const int next = window->dpi() == 96 ? 144 : 96;
  RECT outer{};
  ::GetWindowRect(window->handle(), &outer);
  RECT suggested{outer.left, outer.top, outer.left + scaleToDpi(580, next),
                 outer.top + scaleToDpi(620, next)};
  ::SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(next, next),
                 reinterpret_cast<LPARAM>(&suggested));
  pump();
  ASSERT_EQ(window->dpi(), next);
  // px reads the window's DPI, so after the change these sizes are expected at the new DPI.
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
  // The window's outer rectangle in screen coordinates, read afresh at each call.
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
    // WM_GETDPISCALEDSIZE must return TRUE with a size no smaller than the pending one scaled to
    // the new DPI. One pixel is allowed for rounding: a 500-pixel width going from 96 to 144 DPI
    // must reach MulDiv(500, 144, 96) - 1 = 749.
    ASSERT_TRUE(::SendMessageW(main, WM_GETDPISCALEDSIZE, static_cast<WPARAM>(next),
                               reinterpret_cast<LPARAM>(&asked)))
        << "the window sizes itself for the new DPI";
    EXPECT_GE(asked.cx, ::MulDiv(c.pending.width, next, from) - 1);
    EXPECT_GE(asked.cy, ::MulDiv(c.pending.height, next, from) - 1);
    // The system suggests that size; the window takes it as it is, and
    // its controls fit.
    const RECT before = outer();
    // Offers exactly the size the window asked for, which it must keep unchanged and lay out
    // without overlap.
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
  // A rectangle 300 by 200 units, offset by 10 pixels, and smaller than the layout needs; the
  // window must take it exactly.
  RECT small{before.left + 10, before.top + 10, before.left + 10 + scaleToDpi(300, next),
             before.top + 10 + scaleToDpi(200, next)};
  ::SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(next, next), reinterpret_cast<LPARAM>(&small));
  pump();
  EXPECT_EQ(describe(asRect(outer())), describe(asRect(small)));
}

TEST_F(MainWindowTest, ClosingTheWindowRunsWhatIsQueuedAndRefusesTheRest) {
  open();
  // The collection is handed over while the window closes.
  tasks.runAll();
  ::DestroyWindow(window->handle());
  EXPECT_TRUE(queue.queue().closed());
  EXPECT_TRUE(window->logic().info()) << "the queued steps ran before the window went";
  int ran = 0;
  // The queue is closed, so this post never runs, even when pumped.
  queue.post([&] { ++ran; });
  pump();
  EXPECT_EQ(ran, 0);
}

// Refuses to make status bars on this thread while it lives, so that the
// main window fails after it exists.
class RefuseStatusBars {
 public:
  // A CBT hook on this thread only. Returning nonzero from HCBT_CREATEWND cancels that window's
  // creation.
  RefuseStatusBars()
      : hook_(::SetWindowsHookExW(WH_CBT, refuse, nullptr, ::GetCurrentThreadId())) {}
  ~RefuseStatusBars() {
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
  }
  RefuseStatusBars(const RefuseStatusBars&) = delete;
  RefuseStatusBars& operator=(const RefuseStatusBars&) = delete;
  bool active() const { return hook_ != nullptr; }

 private:
  static LRESULT CALLBACK refuse(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
      const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lparam);
      const wchar_t* name = create->lpcs->lpszClass;
      // lpszClass may be an atom rather than a string, so names are compared only when
      // IS_INTRESOURCE is false. Every other window is passed to the next hook.
      if (!IS_INTRESOURCE(name) && ::lstrcmpiW(name, STATUSCLASSNAMEW) == 0) return 1;
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
  }
  HHOOK hook_;
};

TEST_F(MainWindowTest, AWindowThatFailsWhileItIsMadeLeavesTheMessageLoopRunning) {
  // The failure is then shown in a message box, whose loop would end at
  // once on a quit message left behind.
  RefuseStatusBars refuse;
  ASSERT_TRUE(refuse.active());
  // With status bars refused, opening fails after the main window exists. The window must then be
  // gone, and no WM_QUIT may wait in the thread's queue (PeekMessage with PM_REMOVE also clears
  // any that is found).
  auto opened = openWindow(false, {true, SW_SHOWNORMAL});
  ASSERT_TRUE(opened.error);
  EXPECT_EQ(opened.value, nullptr);
  EXPECT_EQ(::FindWindowW(MainWindow::kClassName, nullptr), nullptr) << "the window is gone";
  MSG message{};
  EXPECT_FALSE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "a quit message was left for the error box";
}

// Keys that the list's loop reads from the queue: Down `steps` times, then
// Return; or Escape alone when `steps` is negative.
void choose(HWND list, int steps) {
  // The keys are posted, not sent, so they wait in the queue until the list's own loop reads them.
  for (int i = 0; i < steps; ++i)
    ::PostMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageW(list, WM_KEYDOWN, steps < 0 ? VK_ESCAPE : VK_RETURN, 0);
}

// The items' measures as the main window gives them.
std::vector<Size> measuredItems(HWND main, size_t count) {
  // Asks the main window to measure popup items from kPopupFirstItem on, stopping at the first
  // item it does not answer. Asking for more items than the list holds therefore returns only as
  // many as exist.
  std::vector<Size> sizes;
  for (size_t i = 0; i < count; ++i) {
    MEASUREITEMSTRUCT item{};
    item.CtlType = ODT_MENU;
    item.itemID = kPopupFirstItem + static_cast<UINT>(i);
    if (!::SendMessageW(main, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&item))) break;
    sizes.push_back({static_cast<int>(item.itemWidth), static_cast<int>(item.itemHeight)});
  }
  return sizes;
}

class ThreeAdaptersTest : public MainWindowTest {
 protected:
  // Replaces the base's two-adapter script with three adapters before opening, then gives the
  // selector the focus.
  void SetUp() override {
    MainWindowTest::SetUp();
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true),
                                adapter(9, "Wi-Fi", "10.0.0.5"), adapter(11, "VPN", "172.16.0.2")},
                               "pc-1")});
    openAndFill();
    selector = window->control(ids::kAdapterSelector);
    ::SetFocus(selector);
    pump();
  }
  // Sends the key straight to the selector and pumps what it queued.
  void key(UINT message, WPARAM code) {
    ::SendMessageW(selector, message, code, 0);
    pump();
  }
  std::string shownIp() { return text(rowEditId("row.local_ip")); }

  HWND selector = nullptr;
};

TEST_F(ThreeAdaptersTest, KeysSelectWithoutWrappingAndKeepTheFocus) {
  key(WM_KEYDOWN, VK_DOWN);
  ASSERT_EQ(shownIp(), "10.0.0.5");
  struct Step {
    WPARAM code;
    const char* ip;
  };
  // Home and End go to the ends. Up on the first and Down on the last stay put. Left and Right
  // step like Up and Down. Page Up and Page Down leave the selection where it is. The focus stays
  // on the selector throughout.
  for (const Step& step :
       {Step{VK_HOME, "192.168.7.10"}, Step{VK_UP, "192.168.7.10"}, Step{VK_END, "172.16.0.2"},
        Step{VK_DOWN, "172.16.0.2"}, Step{VK_LEFT, "10.0.0.5"}, Step{VK_RIGHT, "172.16.0.2"},
        Step{VK_PRIOR, "172.16.0.2"}, Step{VK_NEXT, "172.16.0.2"}}) {
    key(WM_KEYDOWN, step.code);
    EXPECT_EQ(shownIp(), step.ip) << "key " << step.code;
    EXPECT_EQ(::GetFocus(), selector) << "key " << step.code;
  }
  EXPECT_EQ(textOf(selector), "VPN\u3000172.16.0.2");
}

// Counts the value changes the system tells screen readers of, for the
// client area of one window, while this lives.
class ValueChanges {
 public:
  // Hooks value-change events out of context for this process. Events arrive through the thread's
  // messages, so the count only grows while the test pumps. watched_ and heard_ are static because
  // the callback has no instance, so only one watcher can count at a time.
  explicit ValueChanges(HWND watched) {
    watched_ = watched;
    heard_ = 0;
    hook_ = ::SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, heard,
                              ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  }
  ~ValueChanges() {
    if (hook_ != nullptr) ::UnhookWinEvent(hook_);
    watched_ = nullptr;
  }
  ValueChanges(const ValueChanges&) = delete;
  ValueChanges& operator=(const ValueChanges&) = delete;
  bool hooked() const { return hook_ != nullptr; }
  int count() const { return heard_; }

 private:
  static void CALLBACK heard(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                             DWORD) {
    if (window == watched_ && object == OBJID_CLIENT && child == CHILDID_SELF) ++heard_;
  }
  inline static HWND watched_ = nullptr;
  inline static int heard_ = 0;
  HWINEVENTHOOK hook_ = nullptr;
};

TEST_F(ThreeAdaptersTest, AMoveTellsScreenReadersTheValueChangedAndNoMoveDoesNot) {
  ValueChanges changes(selector);
  ASSERT_TRUE(changes.hooked());
  struct Step {
    WPARAM code;
    int heard;
  };
  // The selection starts on the first adapter, so Home there and Down on the last do not move and
  // add no event; each real move adds exactly one.
  for (const Step& step :
       {Step{VK_HOME, 0}, Step{VK_DOWN, 1}, Step{VK_END, 2}, Step{VK_DOWN, 2}, Step{VK_UP, 3}}) {
    key(WM_KEYDOWN, step.code);
    pump();
    EXPECT_EQ(changes.count(), step.heard) << "key " << step.code;
  }
}

TEST_F(ThreeAdaptersTest, KeepsTheArrowKeysAndTakesReturnFromTheDialog) {
  // The selector always asks for the arrow keys. Asked about a pending Return, it also asks for
  // all keys, so the dialog manager hands Return to it; Tab is left to the dialog for focus
  // movement.
  EXPECT_EQ(::SendMessageW(selector, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  MSG pending{selector, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_EQ(::SendMessageW(selector, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&pending)),
            DLGC_WANTARROWS | DLGC_WANTALLKEYS);
  pending.wParam = VK_TAB;
  EXPECT_EQ(::SendMessageW(selector, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&pending)),
            DLGC_WANTARROWS);
}

TEST_F(ThreeAdaptersTest, EveryOpeningKeyShowsTheListAndDismissingChangesNothing) {
  struct Opening {
    UINT message;
    WPARAM code;
  };
  // Return, Space, F4 and Alt+Down each open the list, and Escape then closes it. Asking for four
  // items yields three, the selection stays on the first adapter and the focus returns to the
  // selector.
  for (const Opening& opening : {Opening{WM_KEYDOWN, VK_RETURN}, Opening{WM_KEYDOWN, VK_SPACE},
                                 Opening{WM_KEYDOWN, VK_F4}, Opening{WM_SYSKEYDOWN, VK_DOWN}}) {
    std::vector<Size> items;
    const bool shown = whileListOpen([&] { key(opening.message, opening.code); },
                                     [&](HWND list) {
                                       items = measuredItems(window->handle(), 4);
                                       choose(list, -1);
                                     });
    EXPECT_TRUE(shown) << "key " << opening.code;
    EXPECT_EQ(items.size(), 3u) << "only the three adapters belong to the list";
    EXPECT_EQ(shownIp(), "192.168.7.10");
    EXPECT_EQ(::GetFocus(), selector) << "the selector has the focus back";
  }
  // A key of no meaning to the selector opens nothing.
  EXPECT_FALSE(
      whileListOpen([&] { key(WM_SYSKEYDOWN, VK_UP); }, [](HWND list) { choose(list, -1); }));
}

TEST_F(ThreeAdaptersTest, TheListIsAtLeastAsWideAsTheSelectorAndChoosesAnAdapter) {
  // A selector 400 pixels wide, wider than every title needs.
  RECT area{};
  ::GetWindowRect(selector, &area);
  ::MapWindowPoints(nullptr, ::GetParent(selector), reinterpret_cast<POINT*>(&area), 2);
  ::SetWindowPos(selector, nullptr, area.left, area.top, 400, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  const int dpi = window->dpi();
  // The extra width the popup's frame adds around its items at this DPI; each item must make up
  // the rest of the selector's 400 pixels.
  const int frame =
      menuFrameExtra(::GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi)), dpi);
  std::vector<Size> items;
  RECT listArea{};
  ASSERT_TRUE(whileListOpen([&] { key(WM_KEYDOWN, VK_F4); },
                            [&](HWND list) {
                              items = measuredItems(window->handle(), 3);
                              ::GetWindowRect(list, &listArea);
                              choose(list, 3);
                            }));
  ASSERT_EQ(items.size(), 3u);
  for (const Size& item : items) {
    EXPECT_GE(item.width, 400 - frame);
    // Each item must also be taller than the popup's padding above and below.
    EXPECT_GT(item.height, popupMetrics(dpi).pad * 2);
  }
  // Windows adds exactly the frame extra around the items, so the list is
  // 400 wide or more; Wine adds its own frame, which may differ by a few
  // pixels, so only the item widths are held to the rule here.
  std::printf("list %ld pixels wide under a 400-pixel selector at %d DPI\n",
              static_cast<long>(listArea.right - listArea.left), dpi);
  EXPECT_EQ(shownIp(), "172.16.0.2") << "the third entry was chosen";
  EXPECT_EQ(::GetFocus(), selector);
}

// COLORREF values are compared exactly. EXPECT_PRED2 prints both colours when they differ.
TEST_F(ThreeAdaptersTest, TheBorderIsTwoDarkPixelsWithTheFocusAndOneLightWithout) {
  auto same = [](COLORREF a, COLORREF b) { return a == b; };
  RECT client{};
  ::GetClientRect(selector, &client);
  const int w = static_cast<int>(client.right);
  const int h = static_cast<int>(client.bottom);
  ASSERT_EQ(::GetFocus(), selector);
  Snapshot focused(selector);
  ASSERT_TRUE(focused.printed());
  // With the focus, the border is two pixels of kFocusBorder at the top-left corner, at columns
  // w-2 and w-3, and at rows h-2 and h-3. Column w-1 and row h-1 keep the background.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{w - 2, h / 2},
                      std::pair{w - 3, h / 2}, std::pair{w / 2, h - 2}, std::pair{w / 2, h - 3}}) {
    EXPECT_PRED2(same, focused.at(x, y), owner_colours::kFocusBorder) << x << "," << y;
  }
  EXPECT_PRED2(same, focused.at(2, 2), owner_colours::kSelectorBack);
  // The last column and row keep the background.
  EXPECT_PRED2(same, focused.at(w - 1, h / 2), owner_colours::kSelectorBack);
  EXPECT_PRED2(same, focused.at(w / 2, h - 1), owner_colours::kSelectorBack);

  ::SetFocus(window->control(ids::kRefresh));
  pump();
  Snapshot unfocused(selector);
  // Without the focus, the border shrinks to one kBorder pixel, and the second border pixel shows
  // the background.
  EXPECT_PRED2(same, unfocused.at(0, 0), owner_colours::kBorder);
  EXPECT_PRED2(same, unfocused.at(w - 2, h / 2), owner_colours::kBorder);
  EXPECT_PRED2(same, unfocused.at(1, 1), owner_colours::kSelectorBack);
  EXPECT_PRED2(same, unfocused.at(w - 3, h / 2), owner_colours::kSelectorBack);
  // The title in its grey left of the arrow, the arrow in the dark orange
  // in its column.
  const int arrow = w - selectorMetrics(window->dpi()).arrowWidth;
  bool title = false;
  bool mark = false;
  for (int y = 2; y < h - 2; ++y) {
    for (int x = 2; x < w - 2; ++x) {
      if (x < arrow && unfocused.at(x, y) == owner_colours::kTitle) title = true;
      if (x >= arrow && unfocused.at(x, y) == owner_colours::kFocusBorder) mark = true;
    }
  }
  EXPECT_TRUE(title);
  EXPECT_TRUE(mark);
}

TEST_F(MainWindowTest, WithoutAdaptersTheSelectorSaysSoAndOpensNoList) {
  // A collection with no adapters. The selector shows a fixed text, and no key or click opens a
  // list.
  network.script({collection({}, "pc-1")});
  openAndFill();
  HWND selector = window->control(ids::kAdapterSelector);
  EXPECT_EQ(textOf(selector), "(No connected adapters)");
  ::SetFocus(selector);
  pump();
  for (WPARAM code : {VK_RETURN, VK_F4, VK_HOME, VK_END}) {
    EXPECT_FALSE(whileListOpen([&] { ::SendMessageW(selector, WM_KEYDOWN, code, 0); },
                               [](HWND list) { choose(list, -1); }))
        << "key " << code;
  }
  EXPECT_FALSE(
      whileListOpen([&] { click(ids::kAdapterSelector); }, [](HWND list) { choose(list, -1); }));
  // The title is painted as well: the grey text on the selector's face.
  Snapshot face(selector);
  // The face still paints its title in the title grey.
  EXPECT_TRUE(face.has(owner_colours::kTitle, 0));
}

TEST_F(MainWindowTest, TheLanguageListSwitchesOnlyToAnotherLanguage) {
  openAndFill();
  const std::vector<i18n::Lang> languages = i18n::Available();
  // Finds English and the first other language by their positions in the list; choose steps down
  // one more than that position.
  int current = -1;
  int other = -1;
  for (size_t i = 0; i < languages.size(); ++i) {
    if (languages[i].tag == "en") current = static_cast<int>(i);
    if (languages[i].tag != "en" && other < 0) other = static_cast<int>(i);
  }
  ASSERT_GE(current, 0);
  ASSERT_GE(other, 0) << "another built-in language";
  RECT button{};
  ::GetWindowRect(window->control(ids::kLanguage), &button);
  const int dpi = window->dpi();
  const int frame =
      menuFrameExtra(::GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi)), dpi);
  std::vector<Size> items;
  ASSERT_TRUE(whileListOpen([&] { click(ids::kLanguage); },
                            [&](HWND list) {
                              items = measuredItems(window->handle(), languages.size());
                              choose(list, current + 1);
                            }));
  EXPECT_EQ(items.size(), languages.size());
  // Every item is at least as wide as the language button less the popup frame.
  for (const Size& item : items)
    EXPECT_GE(item.width, static_cast<int>(button.right - button.left) - frame);
  // Choosing the current language saves nothing. Choosing another saves exactly its tag once the
  // update it starts has finished.
  EXPECT_TRUE(settings.saveAttempts.empty()) << "the current language is left alone";

  ASSERT_TRUE(
      whileListOpen([&] { click(ids::kLanguage); }, [&](HWND list) { choose(list, other + 1); }));
  finishUpdate();
  EXPECT_EQ(settings.saveAttempts, std::vector<std::string>{languages[other].tag});
}

TEST_F(MainWindowTest, TheCreditIsALinkOverItsTextOnlyAndPlainDuringAFlash) {
  openAndFill();
  HWND status = window->control("status");
  const CreditLink& link = window->creditLink();
  // Invalidates the status bar and paints it at once, so a snapshot sees the current hover state.
  auto draw = [&] { ::RedrawWindow(status, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); };
  // The real pointer is elsewhere, so TrackMouseEvent queues a leave at
  // once (Windows and Wine alike); each move is checked before the queue
  // is read, and what is still queued is read before the next move.
  auto move = [&](int x, int y) {
    // Any leave message left queued by the previous move is read before the next move is sent, so
    // it cannot cancel the new hover afterwards.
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
  // Over the text, WM_SETCURSOR is handled (TRUE) and the hand cursor is set.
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
