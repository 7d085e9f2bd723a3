#include "gui/main_window/view_windows.h"

// The main window on Win32: the texts and tooltips the logic tells it.

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/win_util_windows.h"
#include "gui/main_window/control_ids_windows.h"
#include "gui/main_window/view_parts_windows.h"
#include "gui/toolkit/accessible_windows.h"
#include "gui/toolkit/controls_windows.h"
#include "gui/toolkit/owner_drawn.h"
#include "i18n/i18n.h"

namespace vexo::gui {

using namespace view_parts;
namespace cid = control_ids;

void MainWindow::setText(HWND control, const std::string& text) {
  controls_.setText(control, text);
}

void MainWindow::setTooltip(HWND control, const std::string& text) {
  if (control == nullptr) return;
  // The tips are kept here, so that a tip that did not change costs
  // nothing and the tooltip window, made after the first paint, gets them.
  const auto known = tips_.find(control);
  if (known == tips_.end() ? text.empty() : known->second == text) return;
  if (text.empty()) {
    tips_.erase(known);
  } else {
    tips_[control] = text;
  }
  if (tooltips_ == nullptr) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  ::SendMessageW(tooltips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  addTool(control, text);
}

void MainWindow::addTool(HWND control, const std::string& text) {
  if (tooltips_ == nullptr || text.empty()) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  std::wstring wide = win::widen(text);
  tool.lpszText = wide.data();
  ::SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string MainWindow::tooltip(HWND control) const {
  if (control == nullptr) return {};
  if (tooltips_ == nullptr) {
    // Before the tooltip window is made: the tips it will be given.
    if (control == statusBar_) return statusLineTooltip(statusLine_, statusTip_, !statusLineCut_);
    const auto known = tips_.find(control);
    return known == tips_.end() ? std::string() : known->second;
  }
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  if (control == statusBar_) {
    tool.hwnd = statusBar_;
    tool.uId = kStatusTool;
  } else {
    tool.hwnd = ::GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
  }
  std::wstring text(4096, L'\0');
  tool.lpszText = text.data();
  ::SendMessageW(tooltips_, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return win::narrow(text);
}

void MainWindow::setTitle(const std::string& title) {
  setText(window_.get(), title);
}

void MainWindow::setRow(std::string_view row, const std::string& text,
                        const std::string& tooltipText) {
  const Control* edit = controls_.find(rowEditId(row));
  if (edit == nullptr) return;
  setText(edit->window, text);
  setTooltip(edit->window, tooltipText);
}

void MainWindow::showAdapters(const std::vector<std::string>& items, int selected,
                              const std::string& title) {
  // The selector is as wide as its widest item.
  if (items != adapterItems_) controls_.dropMeasure(ids::kAdapterSelector);
  adapterItems_ = items;
  adapterSelected_ = selected;
  HWND selector = control(ids::kAdapterSelector);
  const bool moved = windowText(selector) != title;
  setText(selector, title);
  // Screen readers read the adapter as the selector's value.
  if (moved) announce(EVENT_OBJECT_VALUECHANGE, selector);
  ::InvalidateRect(selector, nullptr, TRUE);
  relayout();
}

void MainWindow::focusAdapterSelector() {
  focusControl(control(ids::kAdapterSelector));
}

void MainWindow::setStatus(const std::string& text, bool credit) {
  statusLine_ = text;
  const std::wstring wide = win::widen(text);
  ::SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  // The credit is drawn by the window as a link; any other text is the
  // status bar's own.
  credit_.setShown(credit);
  updateStatusTip();
}

void MainWindow::setStatusTip(const std::string& tooltipText) {
  statusTip_ = tooltipText;
  updateStatusTip();
}

void MainWindow::updateStatusTip() {
  if (statusBar_ == nullptr) return;
  // The text as the status bar draws it: in its font, after the part's
  // border and the credit's indent.
  RECT part{};
  ::SendMessageW(statusBar_, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
  SIZE extent{};
  {
    WindowDc dc(statusBar_);
    Selection font(dc.get(), reinterpret_cast<HFONT>(::SendMessageW(statusBar_, WM_GETFONT, 0, 0)));
    extent = textExtent(dc.get(), win::widen(statusLine_));
  }
  std::array<int, 3> borders{};
  ::SendMessageW(statusBar_, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders.data()));
  const int room =
      static_cast<int>(part.right - part.left) - 2 * borders[0] - 2 * creditTextIndent(dpi_);
  statusLineCut_ = static_cast<int>(extent.cx) > room;
  if (tooltips_ == nullptr) return;
  std::wstring wide = win::widen(statusLineTooltip(statusLine_, statusTip_, !statusLineCut_));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = statusBar_;
  tool.uId = kStatusTool;
  tool.lpszText = wide.data();
  ::SendMessageW(tooltips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::setRefreshEnabled(bool enabled) {
  enableControl(control(ids::kRefresh), enabled);
}

void MainWindow::setAutoRefreshLabel(const std::string& text) {
  setText(control(ids::kAutoRefresh), text);
  relayout();
}

void MainWindow::setLinkButton(bool visible, const std::string& caption,
                               const std::string& tooltipText) {
  HWND link = control(ids::kLink);
  linkVisible_ = visible;
  setText(link, visible ? caption : std::string());
  setTooltip(link, visible ? tooltipText : std::string());
  ::ShowWindow(link, visible ? SW_SHOWNA : SW_HIDE);
  relayout();
}

void MainWindow::setLanguageButton(const std::string& text, const std::string& tooltipText) {
  HWND button = control(ids::kLanguage);
  setText(button, text);
  setTooltip(button, tooltipText);
  relayout();
}

void MainWindow::setInterfaceFont(const std::string& family) {
  fonts_.family = family;
  makeFonts();
  applyFonts();
  relayout();
}

void MainWindow::relabel() {
  controls_.relabel();
  for (const Control& c : controls_.all()) {
    if (!c.tipKey.empty()) setTooltip(c.window, i18n::T(c.tipKey));
    if (c.kind == ControlKind::Painted) ::InvalidateRect(c.window, nullptr, FALSE);
  }
  if (checkPage_) checkPage_->relabel();
}

void MainWindow::layoutCurrentPage() {
  relayout();
}

}  // namespace vexo::gui
