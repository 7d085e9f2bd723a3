#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "gui/toolkit/focus.h"

// The keyboard focus of a window of pages on Win32, by the rules of
// focus.h: kept per page, given back when the window is activated again,
// and placed again when a disabled control lost it.
namespace vexo::gui {

class FocusKeeper {
 public:
  // A page's container and its tab, which takes the focus when nothing in
  // the page can.
  struct PageWindows {
    HWND container = nullptr;
    HWND tab = nullptr;
  };

  // The window whose focus is kept and its pages, in the pages' order.
  void attach(HWND window, std::vector<PageWindows> pages);

  // The messages of the window that move the focus (activation, WM_SETFOCUS,
  // WM_NEXTDLGCTL, and a control's loss or return, kFocusLostMessage and
  // kFocusBackMessage); `page` is the page shown. The answer when handled.
  std::optional<LRESULT> handle(UINT message, WPARAM wparam, LPARAM lparam, std::size_t page);

  // Notes where the focus is, for the window and for the page that holds it.
  void remember();
  // Into the page: to the control that had the focus last on it while it
  // can still take it, else to its first stop, else to its tab.
  void focusPage(std::size_t page);

 private:
  // Back where it was when the window was left, or into the page shown.
  void restore(std::size_t page);
  void onLost(HWND lost, std::size_t page);
  void onBack(HWND control);
  // As a dialog does: lParam set names the control in wParam, else wParam
  // says whether to go back to the previous control.
  void move(WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  std::vector<PageWindows> pages_;
  PageFocus pageFocus_;
  // The control that had the focus when the window was last deactivated.
  HWND last_ = nullptr;
  // Where the focus went from a control that was disabled while it had it;
  // it goes back when the control is enabled again and the user has not
  // moved it meanwhile.
  HWND handedFrom_ = nullptr;
  HWND handedTo_ = nullptr;
};

}  // namespace vexo::gui
