#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "base/error.h"
#include "gui/toolkit/layout.h"

// A page of a window with tabs, on Win32, as the window sees it: its
// controls in a container of their own that the window lays out with the
// rest, places, dresses in its font and relabels. The page's logic is made
// before it; the page's view may be made only when first needed.
namespace vexo::gui {

class PageWindow {
 public:
  virtual ~PageWindow() = default;
  // The page's content in 96-DPI units, measured in its font.
  virtual Node layout() const = 0;
  // Puts the container at `area` (pixels, in its parent's coordinates) and
  // the controls inside it.
  virtual void place(const Rect& area) = 0;
  // The interface font (owned by the window, kept alive while set) and the
  // DPI.
  virtual void setFont(HFONT interfaceFont, int dpi) = 0;
  // The labels and buttons take their texts from the current language.
  virtual void relabel() = 0;
  virtual void show(bool visible) = 0;
};

// Makes a page's view, hidden, as child `controlId` of `container`, in the
// interface font, connected to the page's logic.
using PageWindowMaker = std::function<WithError<std::unique_ptr<PageWindow>>(
    HWND container, int controlId, HFONT interfaceFont)>;

}  // namespace vexo::gui
