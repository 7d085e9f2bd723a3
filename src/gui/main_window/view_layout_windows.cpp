#include "gui/main_window/view_windows.h"

// The main window on Win32: measuring its controls, placing them where the
// layout says, and following the DPI.

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/win_util_windows.h"
#include "gui/main_window/view_parts_windows.h"
#include "gui/toolkit/controls_windows.h"
#include "gui/toolkit/owner_drawn.h"
#include "gui/toolkit/owner_drawn_windows.h"
#include "i18n/i18n.h"

namespace vexo::gui {

using namespace view_parts;

Node MainWindow::layout() const {
  MainLayoutInput input;
  input.measure = [this](std::string_view id) { return measure(id); };
  input.page = page_;
  input.linkVisible = layout_.linkVisible;
  if (checkPage_.view) input.checkPage = checkPage_.view->layout();
  return mainWindowLayout(input);
}

Rect MainWindow::layoutArea() const {
  RECT client{};
  ::GetClientRect(window_.get(), &client);
  RECT status{};
  // The bar's own visibility: before the window is shown, the bar is not
  // on the screen, but it takes its room all the same.
  if (status_.bar != nullptr && (::GetWindowLongPtrW(status_.bar, GWL_STYLE) & WS_VISIBLE) != 0) {
    ::GetWindowRect(status_.bar, &status);
  }
  return {0, 0, static_cast<int>(client.right),
          std::max(0, static_cast<int>(client.bottom - (status.bottom - status.top)))};
}

Size MainWindow::measure(std::string_view id) const {
  return controls_.measure(id, [this](const Control& c) { return measureNow(c); });
}

Size MainWindow::measureNow(const Control& control) const {
  // Texts are measured in one memory context for the window's life: asking
  // each control for its own costs a round trip to the window system.
  if (!layout_.measuring) layout_.measuring.emplace(nullptr);
  HDC dc = layout_.measuring->get();
  if (dc == nullptr) return {};
  Selection font(dc, fonts_.ui.get());
  auto extent = [&](const std::string& text) { return textExtent(dc, win::widen(text)); };
  auto units = [&](SIZE size) {
    return Size{unitsFromPixels(size.cx, dpi_), unitsFromPixels(size.cy, dpi_)};
  };
  switch (control.kind) {
    case ControlKind::Label:
      return units(extent(windowText(control.window)));
    case ControlKind::Button:
      return buttonSize(control.window, extent(windowText(control.window)), dpi_);
    case ControlKind::Selector: {
      // The title is drawn in bold.
      Selection bold(dc, selectorFont());
      LONG widest = extent(windowText(control.window)).cx;
      for (const std::string& item : selector_.items) {
        widest = std::max(widest, extent(item).cx);
      }
      Size size = units(SIZE{widest, 0});
      size.width += kSelectorPadding;
      return size;
    }
    case ControlKind::Painted: {
      if (!pageOfTab(control.id)) return {};
      // A tab's room: its caption in the bold face of the selected tab,
      // clear of the focus frame drawn inside its edge.
      FontHandle bold = makeFont(fonts_.family, kTabPoints, dpi_, FontWeight::Bold);
      Selection tabFace(dc, bold ? bold.get() : fonts_.ui.get());
      Size size = units(extent(windowText(control.window)));
      size.width += 2 * kTabCaptionMargin;
      size.height += 2 * kTabCaptionMargin;
      return size;
    }
    default:
      return {};
  }
}

Size MainWindow::minimumTrackSize() const {
  // While the window is being made its texts are not final: the layout
  // that follows grows the window if they need more room.
  if (layout_.holds > 0) {
    return {scaleToDpi(kMainWindowMinimum.width, dpi_),
            scaleToDpi(kMainWindowMinimum.height, dpi_)};
  }
  return minimumWindowSize(layout());
}

Size MainWindow::minimumWindowSize(const Node& root, int dpi) const {
  HWND window = window_.get();
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)),
                             FALSE, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)),
                             static_cast<UINT>(dpi));
  RECT status{};
  if (status_.bar != nullptr) ::GetWindowRect(status_.bar, &status);
  // The status bar's height follows its font, which follows the DPI.
  const int statusHeight = dpi == dpi_
                               ? static_cast<int>(status.bottom - status.top)
                               : ::MulDiv(static_cast<int>(status.bottom - status.top), dpi, dpi_);
  const Size needed = minimumSize(root, dpi);
  // Never smaller than the window's minimum, nor than its controls need
  // at this DPI.
  return {std::max(scaleToDpi(kMainWindowMinimum.width, dpi),
                   needed.width + static_cast<int>(frame.right - frame.left)),
          std::max(scaleToDpi(kMainWindowMinimum.height, dpi),
                   needed.height + static_cast<int>(frame.bottom - frame.top) + statusHeight)};
}

Size MainWindow::dpiScaledSize(int dpi, Size pending) const {
  return dpiScaledWindowSize(pending, dpi_, dpi, minimumWindowSize(layout(), dpi));
}

void MainWindow::relayout() {
  HWND window = window_.get();
  if (window == nullptr) return;
  if (layout_.holds > 0) return;
  const Node root = layout();
  // Texts that grew (another language, a longer caption) may need more room
  // than the window has: it grows, as far as the screen lets it, so that
  // nothing is cut. The resize lays the window out again.
  if (!layout_.growing && !::IsIconic(window) && !::IsZoomed(window)) {
    const Size smallest = minimumWindowSize(root);
    const Rect outer = outerRect(window);
    if (outer.width < smallest.width || outer.height < smallest.height) {
      Rect grown{outer.x, outer.y, std::max(outer.width, smallest.width),
                 std::max(outer.height, smallest.height)};
      // It grows right and down, then moves back onto the screen.
      if (const std::optional<Rect> area = workAreaOf(window)) grown = keptWithin(*area, grown);
      if (grown != outer) {
        layout_.growing = true;
        ::SetWindowPos(window, nullptr, grown.x, grown.y, grown.width, grown.height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        layout_.growing = false;
      }
    }
  }
  const Placement placed = layOut(root, layoutArea(), dpi_);
  const auto page = placed.find(ids::kInfoPage);
  HWND infoPage = control(ids::kInfoPage);
  const bool moved = controls_.place(placed, [&](const Control& c, const Rect& r) {
    // Controls of the information page sit in its container.
    if (::GetParent(c.window) == infoPage && page != placed.end()) {
      return ControlPlace{r.relativeTo(page->second)};
    }
    return ControlPlace{r};
  });
  // The check page fills its container and lays out its own controls.
  if (const auto check = placed.find(ids::kCheckPage); checkPage_.view && check != placed.end()) {
    checkPage_.view->place({0, 0, check->second.width, check->second.height});
  }
  // What the controls left behind is painted over with the background.
  if (moved) ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void MainWindow::placeStatusBar() {
  if (status_.bar == nullptr) return;
  ::SendMessageW(status_.bar, WM_SIZE, 0, 0);
  RECT bar{};
  ::GetClientRect(status_.bar, &bar);
  const StatusParts parts = statusBarParts(static_cast<int>(bar.right), dpi_);
  std::array<int, 2> edges{parts.statusLineEnd, parts.versionEnd};
  ::SendMessageW(status_.bar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  if (tooltips_.window == nullptr) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = status_.bar;
  tool.uId = kStatusTool;
  ::SendMessageW(status_.bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&tool.rect));
  ::SendMessageW(tooltips_.window, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  updateStatusTip();
}

void MainWindow::placeOnScreen() {
  HWND window = window_.get();
  const std::optional<Rect> area = workAreaUnderPointer();
  if (window == nullptr || !area) return;
  // Onto the monitor first: the window was made at the DPI of the monitor
  // the system chose, and a hidden window moved to another is not sure to
  // hear of the change.
  if (workAreaOf(window) != area) {
    ::SetWindowPos(window, nullptr, area->x, area->y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (const UINT dpi = ::GetDpiForWindow(window); dpi != 0 && static_cast<int>(dpi) != dpi_) {
    dpi_ = static_cast<int>(dpi);
    makeFonts();
    applyFonts();
    ::SetWindowPos(window, nullptr, 0, 0, scaleToDpi(kMainWindowSize.width, dpi_),
                   scaleToDpi(kMainWindowSize.height, dpi_),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    relayout();
  }
  const Rect outer = outerRect(window);
  const Rect placed = centredWithin(*area, {outer.width, outer.height});
  if (placed != outer) {
    ::SetWindowPos(window, nullptr, placed.x, placed.y, placed.width, placed.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void MainWindow::onDpiChanged(int dpi, const RECT& suggested) {
  // The window takes the suggested rectangle and keeps it: sized for the
  // layout already (dpiScaledSize), it is also where the system expects
  // the window, and one grown past it could flip back to the other DPI.
  // Below its minimum the controls shrink, as they do on a small screen.
  layout_.growing = true;
  layout_.dpiChanging = true;
  dpi_ = dpi;
  makeFonts();
  applyFonts();
  ::SetWindowPos(window_.get(), nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  layout_.dpiChanging = false;
  relayout();
  layout_.growing = false;
  ::RedrawWindow(window_.get(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

}  // namespace vexo::gui
