#pragma once

#include <windows.h>

#include <commctrl.h>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>

#include "base/win_util_windows.h"
#include "gui/toolkit/layout.h"

// Reading the controls of a window under test.
namespace vexo::gui::testing {

// The common controls the window uses (buttons, the status bar, the list
// view), loaded once per test program as the program loads them.
inline void loadCommonControls() {
  INITCOMMONCONTROLSEX controls{sizeof(controls),
                                ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
}

inline std::string textOf(HWND window) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return win::narrow(text);
}

// A control's rectangle in the client coordinates of `parent`.
inline Rect placeOf(HWND control, HWND parent) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
          static_cast<int>(r.bottom - r.top)};
}

inline std::string describe(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// The title of a list view's column.
inline std::string columnTitle(HWND table, int column) {
  std::wstring text(256, L'\0');
  LVCOLUMNW header{};
  header.mask = LVCF_TEXT;
  header.pszText = text.data();
  header.cchTextMax = static_cast<int>(text.size());
  if (!::SendMessageW(table, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                      reinterpret_cast<LPARAM>(&header))) {
    return "<no column>";
  }
  text.resize(wcsnlen(text.c_str(), text.size()));
  return win::narrow(text);
}

// The text on the clipboard, as a window under test put it there.
inline std::string clipboardText() {
  if (!::OpenClipboard(nullptr)) return "<clipboard not open>";
  std::string text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
      text = win::narrow(chars);
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

// The popup list to run `inside` with, found by a thread timer that the
// list's own message loop dispatches.
inline std::function<void(HWND)>* insideList = nullptr;

inline void CALLBACK lookForList(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND list = ::FindWindowW(L"#32768", nullptr);
  if (list == nullptr || !::IsWindowVisible(list) || insideList == nullptr) return;
  ::KillTimer(nullptr, timer);
  auto inside = std::exchange(insideList, nullptr);
  (*inside)(list);
}

// Opens a list with `open` and runs `inside` while it is shown; false when
// no list was shown.
inline bool whileListOpen(const std::function<void()>& open, std::function<void(HWND)> inside) {
  bool shown = false;
  std::function<void(HWND)> run = [&](HWND list) {
    shown = true;
    inside(list);
  };
  insideList = &run;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, lookForList);
  open();
  ::KillTimer(nullptr, timer);
  insideList = nullptr;
  return shown;
}

}  // namespace vexo::gui::testing
