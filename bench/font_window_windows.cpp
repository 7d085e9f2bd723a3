// The second yardstick for the window's start-up: the minimal window, plus
// what any window of the program's kind pays for before its first paint
// whatever its own code does: the common controls with the program's
// manifest, the interface font of the language in force with the tabs' and
// the selector's fonts drawn once each, and one common control (a status
// bar) in that font. What the program takes beyond this is its own. It
// keeps the program's start-up trace of the phases it has.
//
//   vexo_font_window.exe [FAMILY]   (default "Segoe UI")

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <string>

#include "base/startup_trace.h"

namespace {

struct Fonts {
  std::array<HFONT, 4> all{};
  ~Fonts() {
    for (HFONT font : all)
      if (font != nullptr) ::DeleteObject(font);
  }
};

Fonts fonts;

HFONT makeFont(const std::wstring& family, int points, int dpi, bool bold) {
  LOGFONTW font{};
  font.lfHeight = -::MulDiv(points, dpi, 72);
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  family.copy(font.lfFaceName, LF_FACESIZE - 1);
  return ::CreateFontIndirectW(&font);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(window, &paint);
      int y = 10;
      for (HFONT font : fonts.all) {
        HGDIOBJ old = ::SelectObject(dc, font);
        ::TextOutW(dc, 10, y, L"Minimal", 7);
        ::SelectObject(dc, old);
        y += 30;
      }
      ::EndPaint(window, &paint);
      return 0;
    }
    case WM_SIZE:
      ::SendMessageW(::GetDlgItem(window, 1), WM_SIZE, 0, 0);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show) {
  namespace phase = vexo::startup::phase;
  vexo::startup::mark(phase::kEntry);
  const std::wstring family = commandLine != nullptr && *commandLine != L'\0'
                                  ? std::wstring(commandLine)
                                  : std::wstring(L"Segoe UI");
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES;
  if (!::InitCommonControlsEx(&controls)) return 1;
  vexo::startup::mark(phase::kCommonControls);
  WNDCLASSW wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"VexoFontWindow";
  if (::RegisterClassW(&wc) == 0) return 1;
  HWND window =
      ::CreateWindowExW(0, wc.lpszClassName, L"Minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 580, 620, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  const int dpi = static_cast<int>(::GetDpiForWindow(window));
  // The interface font, the tabs' two and the selector's bold one.
  fonts.all = {makeFont(family, 10, dpi, false), makeFont(family, 12, dpi, false),
               makeFont(family, 12, dpi, true), makeFont(family, 10, dpi, true)};
  {
    // The interface font loads its files at its first use, as the program's
    // does before it marks its fonts.
    HDC dc = ::GetDC(window);
    HGDIOBJ old = ::SelectObject(dc, fonts.all[0]);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, L"Vexo", 4, &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
  }
  vexo::startup::mark(phase::kFonts);
  HWND status = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"Minimal", WS_CHILD | WS_VISIBLE, 0, 0, 0,
                                  0, window, reinterpret_cast<HMENU>(1), instance, nullptr);
  if (status == nullptr) return 1;
  ::SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.all[0]), FALSE);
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
