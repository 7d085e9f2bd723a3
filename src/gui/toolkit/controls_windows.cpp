/*
 * Win32 helpers shared by pages: error wording, class registration, reading window text, and
 * measuring texts and push buttons in 96-DPI units. enableControl posts kFocusLostMessage and
 * kFocusBackMessage to the top-level window, so that window can move the focus once the change is
 * done. focusControl and tabStops walk child windows with callbacks that get their state through
 * an LPARAM pointer. Such walks also clear the default look from other push buttons and forward
 * messages.
 */
#include "gui/toolkit/controls_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>

#include "base/win_util_windows.h"

namespace vexo::gui {
namespace {

// Room that push buttons get beyond the ideal size the system gives, which
// leaves the text touching the border, in 96-DPI units.
constexpr int kButtonPadding = 12;

}  // namespace

Error lastError(const char* step) {
  return Error::make(std::string(step) + ": " + win::errorText(::GetLastError()));
}

Error registerWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, UINT style) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hIcon = icon;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one, given as a brush, is the Win32 way to paint the background in
  // that system colour.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  // A second registration of the same name fails with ERROR_CLASS_ALREADY_EXISTS, and that failure
  // counts as success.
  if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return lastError("RegisterClassExW");
  }
  return {};
}

std::string windowText(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  // One extra wide character for the terminator that GetWindowTextW writes; a negative length
  // counts as zero.
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  // Trimmed to what was copied, which drops the terminator and any shortfall if the text shrank
  // between the two calls.
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return win::narrow(text);
}

SIZE textExtent(HDC dc, std::wstring_view text) {
  SIZE size{};
  // A failed measurement gives 0 by 0.
  if (!::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size)) return {};
  // An empty text measures zero high; the font's height stands in so an empty label still takes a
  // line.
  if (size.cy == 0) {
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    size.cy = metrics.tmHeight;
  }
  return size;
}

Size buttonSize(HWND button, SIZE textExtent, int dpi) {
  SIZE ideal{};
  // BCM_GETIDEALSIZE answers only with visual styles; a false result or a width of zero or less
  // means no ideal size was given.
  if (!::SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) ||
      ideal.cx <= 0) {
    // Without visual styles: the text and the push button's border.
    ideal = textExtent;
    ideal.cx += scaleToDpi(8, dpi);
  }
  // The padding is added after conversion, so it stays 12 units at any DPI; the height gets none.
  return {unitsFromPixels(ideal.cx, dpi) + kButtonPadding, unitsFromPixels(ideal.cy, dpi)};
}

void enableControl(HWND control, bool enabled) {
  if (control == nullptr) return;
  // Read before EnableWindow, so kFocusBackMessage is posted only when a disabled control becomes
  // enabled.
  const bool wasEnabled = ::IsWindowEnabled(control) != 0;
  // Checked before disabling, since EnableWindow takes the focus away. The message is posted, not
  // sent, so the root window handles it after the current change is done.
  if (!enabled && ::GetFocus() == control) {
    ::PostMessageW(::GetAncestor(control, GA_ROOT), kFocusLostMessage, 0,
                   reinterpret_cast<LPARAM>(control));
  }
  ::EnableWindow(control, enabled ? TRUE : FALSE);
  if (enabled && !wasEnabled) {
    ::PostMessageW(::GetAncestor(control, GA_ROOT), kFocusBackMessage, 0,
                   reinterpret_cast<LPARAM>(control));
  }
}

namespace {

struct TabStopSearch {
  HWND container;
  std::vector<HWND> found;
};

// Shown inside `container`: the window and every parent up to the container
// have WS_VISIBLE.
bool shownInside(HWND window, HWND container) {
  // The walk stops at the container, so the container's own visibility does not count.
  for (HWND w = window; w != nullptr && w != container; w = ::GetParent(w)) {
    if ((::GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) == 0) return false;
  }
  return true;
}

BOOL CALLBACK collectTabStop(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<TabStopSearch*>(data);
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  // EnumChildWindows visits descendants too, so controls inside nested containers are collected.
  if ((style & WS_TABSTOP) != 0 && (style & WS_DISABLED) == 0 &&
      shownInside(window, search->container)) {
    search->found.push_back(window);
  }
  // TRUE keeps the enumeration going over every child.
  return TRUE;
}

struct Forwarded {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

BOOL CALLBACK forwardOne(HWND window, LPARAM data) {
  const auto* forwarded = reinterpret_cast<const Forwarded*>(data);
  ::SendMessageW(window, forwarded->message, forwarded->wparam, forwarded->lparam);
  return TRUE;
}

// A push button, and whether it shows as the default one.
std::optional<bool> pushButton(HWND window) {
  // Sixteen characters are enough for "Button"; a longer class name is cut short and then fails
  // the comparison.
  wchar_t kind[16] = {};
  ::GetClassNameW(window, kind, 16);
  // Compared without regard to case, as class names are.
  if (_wcsicmp(kind, L"Button") != 0) return std::nullopt;
  const LONG_PTR type = ::GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
  // BS_TYPEMASK separates the button type from the other style bits; check boxes, radio buttons
  // and owner-drawn buttons have other types.
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return std::nullopt;
  return type == BS_DEFPUSHBUTTON;
}

BOOL CALLBACK undefault(HWND window, LPARAM keep) {
  // The control kept is skipped, and so are non-buttons, since their empty optional gives false.
  if (window != reinterpret_cast<HWND>(keep) && pushButton(window).value_or(false)) {
    ::SendMessageW(window, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  }
  return TRUE;
}

}  // namespace

bool isPushButton(HWND window) {
  return window != nullptr && pushButton(window).has_value();
}

void focusControl(HWND control) {
  if (control == nullptr) return;
  ::EnumChildWindows(::GetAncestor(control, GA_ROOT), undefault, reinterpret_cast<LPARAM>(control));
  // True only for a push button that is not default already; a non-button's empty optional does
  // not equal false.
  if (pushButton(control) == false) ::SendMessageW(control, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  ::SetFocus(control);
}

std::vector<HWND> tabStops(HWND container) {
  TabStopSearch search{container, {}};
  // A null container finds nothing, because EnumChildWindows with a null parent would walk the
  // top-level windows.
  if (container != nullptr) {
    ::EnumChildWindows(container, collectTabStop, reinterpret_cast<LPARAM>(&search));
  }
  return search.found;
}

void forwardToDescendants(HWND parent, UINT message, WPARAM wparam, LPARAM lparam) {
  // Lives on the stack for the enumeration, which runs before the call returns, and is passed by
  // address through LPARAM.
  Forwarded forwarded{message, wparam, lparam};
  ::EnumChildWindows(parent, forwardOne, reinterpret_cast<LPARAM>(&forwarded));
}

}  // namespace vexo::gui
