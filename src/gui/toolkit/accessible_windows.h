#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

// What a self-drawn control tells a screen reader. Standard controls say it
// themselves; a control the window paints answers the system's question
// (WM_GETOBJECT) with the system's own description of the window, over
// which it lays what only it knows: that it is a page tab and selected, or
// that a part of the status bar is a link.
namespace vexo::gui {

// The name, role, state (the ROLE_SYSTEM_* and STATE_SYSTEM_* values of
// Active Accessibility), value and default action of the control itself
// (child 0) or of one of its parts (child 1, 2, ...), and what it does when
// a screen reader carries out that action or selects it (the SELFLAG_*
// flags). What is not given is the system's.
struct AccessibleFacts {
  std::optional<std::wstring> name;
  std::optional<long> role;
  std::optional<long> state;
  std::optional<std::wstring> value;
  std::optional<std::wstring> defaultAction;
  std::function<void()> doDefaultAction;
  // False for flags the control does not take.
  std::function<bool(long flags)> select;
};
using AccessibleFactsSource = std::function<AccessibleFacts(long child)>;

// The answer to WM_GETOBJECT: for the client area, the system's description
// with `facts` laid over it; for any other object, or when that cannot be
// made, none, and the window passes the message on. The answer is handed
// over through COM: the first one a thread gives enters that thread into a
// single-threaded apartment, where it stays for the thread's life.
std::optional<LRESULT> answerGetObject(HWND window, WPARAM wparam, LPARAM lparam,
                                       AccessibleFactsSource facts);

// Tells screen readers that something of the control changed (an
// EVENT_OBJECT_* event) for the control itself or one of its parts.
void announce(DWORD event, HWND window, long child = 0);

}  // namespace vexo::gui
