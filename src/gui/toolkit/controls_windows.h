#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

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

// Asks a top-level window to give the keyboard focus a new place: its
// lParam is the control that lost it by being disabled.
inline constexpr UINT kFocusLostMessage = WM_APP + 2;
// Tells a top-level window that the control in lParam is enabled again: if
// the focus went from it to where it still is, it comes back.
inline constexpr UINT kFocusBackMessage = WM_APP + 3;

// Enables or disables a control. The system takes the focus from a control
// it disables, which leaves the keyboard nowhere; the control's top-level
// window is asked (kFocusLostMessage) to place the focus again once the
// change that disabled it is done, and told (kFocusBackMessage) when the
// control can take it again.
void enableControl(HWND control, bool enabled);

// A push button (not a check box, radio button or self-drawn button).
bool isPushButton(HWND window);

// Gives the control the keyboard focus as the keyboard's navigation does:
// a push button that takes it shows as the button Enter presses, and no
// other button keeps that look.
void focusControl(HWND control);

// The controls inside `container` that the keyboard stops at, in the order
// of the keyboard: shown (inside the container, whether or not the
// container itself is shown), enabled and tab stops.
std::vector<HWND> tabStops(HWND container);

// Sends a message to every window inside `parent`: common controls hear
// of a change of the system's colours (WM_SYSCOLORCHANGE) only so.
void forwardToDescendants(HWND parent, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace vexo::gui
