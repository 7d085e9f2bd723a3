#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/library_loading_windows.h"

namespace vexo {
namespace {

using app::onDelayLoadFailure;

DelayLoadInfo failure(unsigned notice, const char* library, const char* function) {
  DelayLoadInfo info{};
  info.cb = sizeof info;
  info.szDll = library;
  info.dlp.fImportByName = function != nullptr;
  if (function != nullptr) info.dlp.szProcName = function;
  info.dwLastError = notice == dliFailLoadLib ? ERROR_MOD_NOT_FOUND : ERROR_PROC_NOT_FOUND;
  return info;
}

template <class Fn>
Fn standIn(const char* function) {
  DelayLoadInfo info = failure(dliFailGetProc, "USER32.dll", function);
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(onDelayLoadFailure(dliFailGetProc, &info)));
}

// Windows 10 before 1607 lacks the DPI functions of user32 that the window
// calls. Their stand-ins answer as the functions do for the system's DPI,
// which is every window's on such a system (the real ones are there to
// compare with here).
TEST(DelayLoadFailure, TheDpiFunctionsOfWindows10Version1607HaveStandIns) {
  const UINT system = ::GetDpiForSystem();
  auto dpiForSystem = standIn<UINT(WINAPI*)()>("GetDpiForSystem");
  ASSERT_NE(dpiForSystem, nullptr);
  EXPECT_EQ(dpiForSystem(), system);

  auto dpiForWindow = standIn<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  ASSERT_NE(dpiForWindow, nullptr);
  EXPECT_EQ(dpiForWindow(::GetDesktopWindow()), ::GetDpiForWindow(::GetDesktopWindow()));

  auto metricsForDpi = standIn<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
  ASSERT_NE(metricsForDpi, nullptr);
  for (int index : {SM_CXMENUCHECK, SM_CYMENUCHECK, SM_CXVSCROLL, SM_CYCAPTION}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(metricsForDpi(index, system), ::GetSystemMetricsForDpi(index, system));
  }

  auto adjustForDpi =
      standIn<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  ASSERT_NE(adjustForDpi, nullptr);
  struct Frame {
    DWORD style;
    DWORD extended;
  };
  for (const Frame& frame : {Frame{WS_OVERLAPPEDWINDOW, 0}, Frame{WS_POPUP | WS_BORDER, 0},
                             Frame{WS_OVERLAPPEDWINDOW, WS_EX_CLIENTEDGE}}) {
    SCOPED_TRACE(frame.style);
    RECT expected{10, 20, 610, 420};
    RECT got = expected;
    ASSERT_TRUE(::AdjustWindowRectExForDpi(&expected, frame.style, FALSE, frame.extended, system));
    ASSERT_TRUE(adjustForDpi(&got, frame.style, FALSE, frame.extended, system));
    EXPECT_TRUE(::EqualRect(&got, &expected))
        << got.left << " " << got.top << " " << got.right << " " << got.bottom;
    // At twice the DPI the frame is twice as wide around the same client
    // area.
    RECT doubled{10, 20, 610, 420};
    ASSERT_TRUE(adjustForDpi(&doubled, frame.style, FALSE, frame.extended, 2 * system));
    EXPECT_EQ(10 - doubled.left, 2 * (10 - expected.left));
    EXPECT_EQ(doubled.bottom - 420, 2 * (expected.bottom - 420));
  }
}

// Anything else that cannot be found fails as it would without the hook:
// a library that does not load, a function of another library or with
// another name, one imported by number.
TEST(DelayLoadFailure, OtherFailuresGetNoStandIn) {
  struct Case {
    const char* name;
    unsigned notice;
    const char* library;
    const char* function;
  };
  const Case cases[] = {
      {"a library that does not load", dliFailLoadLib, "oleacc.dll", nullptr},
      {"user32 itself not loading", dliFailLoadLib, "user32.dll", nullptr},
      {"another function of user32", dliFailGetProc, "user32.dll", "GetDpiForMonitor"},
      {"the same name in another library", dliFailGetProc, "shcore.dll", "GetDpiForWindow"},
      {"a function imported by number", dliFailGetProc, "user32.dll", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DelayLoadInfo info = failure(c.notice, c.library, c.function);
    EXPECT_EQ(onDelayLoadFailure(c.notice, &info), nullptr);
  }
}

}  // namespace
}  // namespace vexo
