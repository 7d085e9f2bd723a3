#include "app/library_loading_windows.h"

#include <string_view>

#include "app/console.h"
#include "base/text.h"

namespace vexo::app {
namespace {

// The system's DPI, as every window had it before Windows 10 1607.
UINT systemDpi() {
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return USER_DEFAULT_SCREEN_DPI;
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// Stand-ins for the DPI functions of Windows 10 1607, with the same
// signatures. Without them the system's DPI is the one there is; sizes
// asked for at another DPI are scaled from it.
UINT WINAPI dpiForSystem() {
  return systemDpi();
}

UINT WINAPI dpiForWindow(HWND) {
  return systemDpi();
}

int WINAPI systemMetricsForDpi(int index, UINT dpi) {
  const int metric = ::GetSystemMetrics(index);
  const UINT system = systemDpi();
  return dpi == 0 || dpi == system
             ? metric
             : ::MulDiv(metric, static_cast<int>(dpi), static_cast<int>(system));
}

BOOL WINAPI adjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD extended,
                                     UINT dpi) {
  if (rect == nullptr) return ::AdjustWindowRectEx(rect, style, menu, extended);
  const RECT client = *rect;
  if (!::AdjustWindowRectEx(rect, style, menu, extended)) return FALSE;
  const UINT system = systemDpi();
  if (dpi == 0 || dpi == system) return TRUE;
  // The frame's parts grow with the DPI; the client area stays as asked.
  const auto scaled = [&](LONG frame) {
    return static_cast<LONG>(::MulDiv(frame, static_cast<int>(dpi), static_cast<int>(system)));
  };
  rect->left = client.left - scaled(client.left - rect->left);
  rect->top = client.top - scaled(client.top - rect->top);
  rect->right = client.right + scaled(rect->right - client.right);
  rect->bottom = client.bottom + scaled(rect->bottom - client.bottom);
  return TRUE;
}

struct StandIn {
  std::string_view name;
  FARPROC function;
};

template <class Fn>
FARPROC asFarproc(Fn function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}

}  // namespace

FARPROC WINAPI onDelayLoadFailure(unsigned notice, PDelayLoadInfo info) {
  if (notice != dliFailGetProc || info == nullptr || info->szDll == nullptr ||
      !info->dlp.fImportByName || info->dlp.szProcName == nullptr) {
    return nullptr;
  }
  if (foldCase(info->szDll) != "user32.dll") return nullptr;
  const StandIn standIns[] = {
      {"GetDpiForSystem", asFarproc(&dpiForSystem)},
      {"GetDpiForWindow", asFarproc(&dpiForWindow)},
      {"GetSystemMetricsForDpi", asFarproc(&systemMetricsForDpi)},
      {"AdjustWindowRectExForDpi", asFarproc(&adjustWindowRectExForDpi)},
  };
  const std::string_view wanted = info->dlp.szProcName;
  for (const StandIn& standIn : standIns) {
    if (standIn.name == wanted) return standIn.function;
  }
  return nullptr;
}

void guardLibraryLoading() {
  // Only the system's folder: not the program's, nor the working folder.
  // This covers every later load, the delay-loaded libraries' and their
  // dependencies' included; the libraries loaded before this point are
  // the system's known ones, which always come from there.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  __pfnDliFailureHook2 = &onDelayLoadFailure;
}

}  // namespace vexo::app
