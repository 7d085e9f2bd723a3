// The real main window, made in this process over scripted services, as
// its Windows tests share it: the fixture that opens it at the process's DPI
// (the tests run once at 96 and once at 144), reads its texts and status bar
// and checks every control against the layout, and the helpers for its
// popup lists.

#pragma once

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/win_util_windows.h"
#include "gui/main_window/brand.h"
#include "gui/main_window/control_ids_windows.h"
#include "gui/main_window/layout.h"
#include "gui/main_window/view_windows.h"
#include "gui/program/clipboard_windows.h"
#include "gui/program/window_windows.h"
#include "gui/support/controls_windows.h"
#include "gui/support/fakes.h"
#include "gui/support/snapshot_windows.h"
#include "gui/support/window_fixture.h"
#include "gui/toolkit/owner_drawn.h"
#include "gui/toolkit/owner_drawn_windows.h"
#include "i18n/i18n.h"
#include "render/info.h"

namespace vexo::gui::testing {

// Every control the layout names, by id.
inline std::vector<std::string> layoutIds() {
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

inline std::vector<HWND> copyButtons(const MainWindow& window) {
  std::vector<HWND> buttons;
  for (std::string_view key : kSharedRows)
    buttons.push_back(window.control(rowCopyId(key)));
  for (std::string_view key : kDetailRows)
    buttons.push_back(window.control(rowCopyId(key)));
  return buttons;
}

inline constexpr const char* kCopyAllTip =
    "Local info + test status + details; hold Shift to hide MAC, public IP and computer name";

class MainWindowTest : public ::testing::Test, protected ServicesOf<WindowQueue, WindowsClipboard> {
 protected:
  static void SetUpTestSuite() { loadCommonControls(); }

  void SetUp() override {
    EXPECT_FALSE(i18n::Use("en"));
    network.script({collection(
        {adapter(7, "Ethernet", "192.168.7.10", true), adapter(9, "Wi-Fi", "10.0.0.5")}, "pc-1")});
  }
  void TearDown() override {
    window.reset();
    EXPECT_FALSE(i18n::Use("en"));
  }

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

  WithError<std::unique_ptr<MainWindow>> openWindow(bool withLink, MainWindow::Startup startup) {
    app::Options opts = options(withLink);
    opts.redact = redact;
    settings.next = opts;
    return openMainWindow(windowServices(), queue, std::nullopt, opts, startup);
  }
  void open(bool withLink = false) {
    auto opened = openWindow(withLink, {false, SW_SHOWNORMAL});
    ASSERT_FALSE(opened.error) << opened.error.text();
    window = std::move(opened.value);
    clipboard.setOwner(window->handle());
    ASSERT_TRUE(pumpUntilStarted(*window));
  }
  void openAndFill(bool withLink = false) {
    open(withLink);
    finishUpdate();
  }

  // Runs what the window's thread has waiting, as its message loop would.
  void pump() { pumpMessages(window.get()); }
  // Presses `key` with Ctrl held through the system's input, as a user
  // would, and lets the window answer.
  void pressWithCtrl(WORD key) {
    std::array<INPUT, 4> keys{};
    for (INPUT& input : keys)
      input.type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_CONTROL;
    keys[1].ki.wVk = key;
    keys[2].ki.wVk = key;
    keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
    keys[3].ki.wVk = VK_CONTROL;
    keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(::SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size());
    for (int i = 0; i < 20; ++i) {
      ::Sleep(10);
      pump();
    }
  }
  void finishUpdate() {
    tasks.runAll();
    pump();
  }
  void click(std::string_view id) {
    ::SendMessageW(window->control(id), BM_CLICK, 0, 0);
    pump();
  }
  std::string text(std::string_view id) { return textOf(window->control(id)); }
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
  bool creditOwnerDrawn() {
    const LRESULT length = ::SendMessageW(window->control("status"), SB_GETTEXTLENGTHW, 0, 0);
    return (HIWORD(length) & SBT_OWNERDRAW) != 0;
  }

  // Every control sits where the window's layout puts it, inside the area
  // above the status bar, apart from every other one, and wide enough for
  // its text in its own font.
  void expectPlacedByTheLayout(const std::string& context) {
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
      if (id != ids::kInfoPage) controls.emplace_back(id, actual);
    }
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
    const bool screenBound = outer.right - outer.left >= monitor.rcWork.right - monitor.rcWork.left;
    const std::vector<std::string> bar{std::string(ids::kRefresh), std::string(ids::kCopyAll),
                                       std::string(ids::kSave),    std::string(ids::kLanguage),
                                       std::string(ids::kLink),    std::string(ids::kAutoRefresh)};
    for (const auto& [id, rect] : controls) {
      HWND control = window->control(id);
      const std::wstring wide = win::widen(textOf(control));
      if (wide.empty() || id.starts_with("tab.")) continue;
      if (screenBound && std::find(bar.begin(), bar.end(), id) != bar.end()) continue;
      // Labels take the height of their text; edits and buttons have the
      // window's fixed height, whatever the font's line spacing.
      const bool label = id.ends_with(".label") || id == ids::kAutoRefresh;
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
  std::unique_ptr<MainWindow> window;
};

// Keys that the list's loop reads from the queue: Down `steps` times, then
// Return; or Escape alone when `steps` is negative.
inline void choose(HWND list, int steps) {
  for (int i = 0; i < steps; ++i)
    ::PostMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageW(list, WM_KEYDOWN, steps < 0 ? VK_ESCAPE : VK_RETURN, 0);
}

// The items' measures as the main window gives them.
inline std::vector<Size> measuredItems(HWND main, size_t count) {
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

}  // namespace vexo::gui::testing
