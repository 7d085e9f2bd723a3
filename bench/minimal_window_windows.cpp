// The smallest window program: one window that paints one line of text.
// Its start-up time under Wine is the yardstick for the program's own. It
// keeps the program's start-up trace of the phases it has.

#include <windows.h>

#include "base/startup_trace.h"

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(window, &paint);
      ::TextOutW(dc, 10, 10, L"Minimal", 7);
      ::EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  namespace phase = vexo::startup::phase;
  vexo::startup::mark(phase::kEntry);
  WNDCLASSW wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"VexoMinimalWindow";
  if (::RegisterClassW(&wc) == 0) return 1;
  HWND window =
      ::CreateWindowExW(0, wc.lpszClassName, L"Minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 580, 620, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  vexo::startup::mark(phase::kWindow);
  ::ShowWindow(window, show);
  vexo::startup::mark(phase::kShown);
  ::UpdateWindow(window);
  vexo::startup::mark(phase::kFirstPaint);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
