#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "gui/toolkit/layout.h"

// What the main window and the check page both do with their Win32 controls.
namespace vexo::gui {

// The one wording of a failed system call in the window: "STEP: reason",
// the reason being the system's text for the call's last error.
Error lastError(const char* step);

// Registers a window class once per process; a class that is already there
// is fine.
Error registerWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, UINT style);

std::string windowText(HWND control);

// The size of a text in the font selected into `dc`; an empty text is as
// high as the font.
SIZE textExtent(HDC dc, std::wstring_view text);

// A push button's size in 96-DPI units: the ideal size the system gives
// (or, without visual styles, its text and border) and room around it.
Size buttonSize(HWND button, SIZE textExtent, int dpi);

}  // namespace vexo::gui
