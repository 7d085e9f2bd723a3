#include "gui/toolkit/focus_windows.h"

#include <utility>

#include "gui/toolkit/controls_windows.h"

namespace vexo::gui {

void FocusKeeper::attach(HWND window, std::vector<PageWindows> pages) {
  window_ = window;
  pages_ = std::move(pages);
}

std::optional<LRESULT> FocusKeeper::handle(UINT message, WPARAM wparam, LPARAM lparam,
                                           std::size_t page) {
  switch (message) {
    case WM_ACTIVATE:
      // The focus is kept while another window is active and given back
      // when this one is active again; DefWindowProc would put it on the
      // window itself, where no key does anything.
      if (LOWORD(wparam) == WA_INACTIVE) {
        remember();
      } else if (HIWORD(wparam) == 0) {
        restore(page);
      }
      return 0;
    case WM_SETFOCUS:
      restore(page);
      return 0;
    case kFocusLostMessage:
      onLost(reinterpret_cast<HWND>(lparam), page);
      return 0;
    case kFocusBackMessage:
      onBack(reinterpret_cast<HWND>(lparam));
      return 0;
    case WM_NEXTDLGCTL:
      move(wparam, lparam);
      return 0;
    default:
      return std::nullopt;
  }
}

void FocusKeeper::remember() {
  HWND focus = ::GetFocus();
  if (window_ == nullptr || focus == nullptr || !::IsChild(window_, focus)) return;
  last_ = focus;
  for (std::size_t page = 0; page < pages_.size(); ++page) {
    if (::IsChild(pages_[page].container, focus)) pageFocus_.remember(page, ::GetDlgCtrlID(focus));
  }
}

void FocusKeeper::restore(std::size_t page) {
  if (window_ == nullptr) return;
  if (last_ != nullptr && ::IsWindow(last_) && ::IsChild(window_, last_) &&
      ::IsWindowVisible(last_) && ::IsWindowEnabled(last_)) {
    focusControl(last_);
    return;
  }
  focusPage(page);
}

void FocusKeeper::focusPage(std::size_t page) {
  if (page >= pages_.size()) return;
  const std::vector<HWND> stops = tabStops(pages_[page].container);
  std::vector<int> numbers;
  for (HWND stop : stops)
    numbers.push_back(::GetDlgCtrlID(stop));
  const auto target = pageFocus_.target(page, numbers);
  if (!target) {
    // A page without a control that can take the focus: its tab takes it.
    focusControl(pages_[page].tab);
    return;
  }
  for (HWND stop : stops) {
    if (::GetDlgCtrlID(stop) == *target) {
      focusControl(stop);
      return;
    }
  }
}

void FocusKeeper::onLost(HWND lost, std::size_t page) {
  HWND focus = ::GetFocus();
  if (window_ == nullptr || (focus != nullptr && focus != window_)) return;
  if (::GetActiveWindow() != window_) return;
  // Enabled again meanwhile: it takes the focus back. Otherwise the next
  // control the keyboard would reach takes it.
  if (lost != nullptr && ::IsWindow(lost) && ::IsWindowVisible(lost) && ::IsWindowEnabled(lost)) {
    focusControl(lost);
    return;
  }
  HWND next =
      lost != nullptr && ::IsWindow(lost) ? ::GetNextDlgTabItem(window_, lost, FALSE) : nullptr;
  if (next != nullptr && next != lost) {
    focusControl(next);
  } else {
    focusPage(page);
  }
  handedFrom_ = lost;
  handedTo_ = ::GetFocus();
}

void FocusKeeper::onBack(HWND control) {
  if (control == nullptr || control != handedFrom_) return;
  // Untouched: still where it was handed, or lost again with a control
  // disabled meanwhile.
  HWND now = ::GetFocus();
  const bool untouched = now == handedTo_ || now == nullptr || now == window_;
  handedFrom_ = nullptr;
  handedTo_ = nullptr;
  if (untouched && ::IsWindowVisible(control) && ::IsWindowEnabled(control)) focusControl(control);
}

void FocusKeeper::move(WPARAM wparam, LPARAM lparam) {
  if (window_ == nullptr) return;
  HWND target = LOWORD(lparam) != 0
                    ? reinterpret_cast<HWND>(wparam)
                    : ::GetNextDlgTabItem(window_, ::GetFocus(), wparam != 0 ? TRUE : FALSE);
  if (target != nullptr) focusControl(target);
}

}  // namespace vexo::gui
