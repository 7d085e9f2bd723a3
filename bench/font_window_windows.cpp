// The second yardstick for the window's start-up: the minimal window, plus
// what any window of the program's kind pays for before its first paint
// whatever its own code does: the common controls with the program's
// manifest, the interface font of the language in force with the tabs' and
// the selector's fonts drawn once each, and one common control (a status
// bar) in that font. What the program takes beyond this is its own. It
// keeps the program's start-up trace of the phases it has.
//
// With --controls it is the third yardstick: it also makes the native
// controls the program's first page has, each once, at a fixed place, in
// the interface font: a tooltip window, a page container, ten labels,
// eight read-only edit boxes, eleven push buttons and an owner-drawn one,
// and the focus on the first box when the window is active. That is what a
// window of this many native controls pays before its first paint under
// the same system, measuring and layout aside.
//
//   vexo_font_window.exe [--controls] [FAMILY]   (default "Segoe UI")

#include <windows.h>

#include <commctrl.h>
#include <stdlib.h>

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
HWND firstBox = nullptr;

// The controls of the program's first page, at places of their own.
void makeControls(HWND window, HINSTANCE instance, HFONT font) {
  auto make = [&](HWND parent, const wchar_t* className, const wchar_t* text, DWORD style,
                  DWORD extended, int x, int y, int width, int height) {
    HWND control = ::CreateWindowExW(extended, className, text, WS_CHILD | WS_VISIBLE | style, x, y,
                                     width, height, parent, nullptr, instance, nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
  };
  ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                    instance, nullptr);
  HWND page = make(window, L"STATIC", L"", 0, WS_EX_CONTROLPARENT, 0, 40, 560, 420);
  for (int row = 0; row < 9; ++row) {
    const int y = 10 + row * 40;
    make(page, L"STATIC", L"Label", SS_RIGHT | SS_NOPREFIX, 0, 10, y, 120, 24);
    if (row == 4) {
      make(page, L"BUTTON", L"", WS_TABSTOP | BS_OWNERDRAW, 0, 140, y, 300, 24);
      continue;
    }
    HWND box = make(page, L"EDIT", L"Loading\u2026", WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL,
                    WS_EX_CLIENTEDGE, 140, y, 300, 24);
    if (firstBox == nullptr) firstBox = box;
    make(page, L"BUTTON", L"Copy", WS_TABSTOP | BS_PUSHBUTTON, 0, 450, y, 80, 24);
  }
  for (int i = 0; i < 3; ++i) {
    make(window, L"BUTTON", L"Refresh", WS_TABSTOP | BS_PUSHBUTTON, 0, 10 + i * 100, 470, 90, 28);
  }
  make(window, L"STATIC", L"Auto", SS_RIGHT | SS_NOPREFIX, 0, 400, 470, 150, 24);
}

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
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && firstBox != nullptr) {
        ::SetFocus(firstBox);
        return 0;
      }
      return ::DefWindowProcW(window, message, wparam, lparam);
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
  // The arguments as the runtime split them: a caller may quote each.
  bool withControls = false;
  std::wstring family = L"Segoe UI";
  for (int i = 1; i < __argc; ++i) {
    const std::wstring argument = __wargv[i];
    if (argument == L"--controls") {
      withControls = true;
    } else {
      family = argument;
    }
  }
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
  HWND window = ::CreateWindowExW(0, wc.lpszClassName, L"Minimal",
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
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
  if (withControls) makeControls(window, instance, fonts.all[0]);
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
