/*
 * Carries the texts and tooltips the logic gives into the Win32 controls. Every control's tip is
 * kept in tooltips_.texts whether or not the tooltip window exists yet; setTooltip passes a
 * changed tip on to that window once it is there, and makeTooltips registers the kept ones through
 * addTool when it makes it. The status line is a single tool whose text updateStatusTip derives
 * from the line, its tip and whether the line fits its part. The setters whose texts change length
 * call relayout, so that the window can grow to fit them.
 */
#include "gui/main_window/view_windows.h"

// The main window on Win32: the texts and tooltips the logic tells it.

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/win_util_windows.h"
#include "gui/main_window/view_parts_windows.h"
#include "gui/toolkit/accessible_windows.h"
#include "gui/toolkit/controls_windows.h"
#include "gui/toolkit/owner_drawn.h"
#include "i18n/i18n.h"

namespace vexo::gui {

using namespace view_parts;

void MainWindow::setText(HWND control, const std::string& text) {
  controls_.setText(control, text);
}

void MainWindow::setTooltip(HWND control, const std::string& text) {
  if (control == nullptr) return;
  // The tips are kept here, so that a tip that did not change costs
  // nothing and the tooltip window, made after the first paint, gets them.
  const auto known = tooltips_.texts.find(control);
  // Nothing changes when there is no kept tip and the text is empty, or when the kept tip equals
  // the text; so an empty text that gets past this line always has an entry to erase.
  if (known == tooltips_.texts.end() ? text.empty() : known->second == text) return;
  if (text.empty()) {
    tooltips_.texts.erase(known);
  } else {
    tooltips_.texts[control] = text;
  }
  // Without the tooltip window the map alone holds the tip until makeTooltips adds it.
  if (tooltips_.window == nullptr) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = ::GetParent(control);
  // The tool is found by parent and control handle, as addTool registered it; deleting it and
  // adding it again replaces its text.
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  ::SendMessageW(tooltips_.window, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // An empty text stops in addTool, so a removed tip leaves no tool behind.
  addTool(control, text);
}

void MainWindow::addTool(HWND control, const std::string& text) {
  if (tooltips_.window == nullptr || text.empty()) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // TTF_IDISHWND makes the whole control the tool's area; TTF_SUBCLASS lets the tooltip window see
  // the control's mouse messages itself.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  std::wstring wide = win::widen(text);
  // The tooltip control copies the text during the send, so the local buffer may go once the call
  // returns.
  tool.lpszText = wide.data();
  ::SendMessageW(tooltips_.window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string MainWindow::tooltip(HWND control) const {
  if (control == nullptr) return {};
  if (tooltips_.window == nullptr) {
    // Before the tooltip window is made: the tips it will be given.
    if (control == status_.bar) return statusLineTooltip(status_.line, status_.tip, !status_.cut);
    const auto known = tooltips_.texts.find(control);
    return known == tooltips_.texts.end() ? std::string() : known->second;
  }
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  if (control == status_.bar) {
    tool.hwnd = status_.bar;
    tool.uId = kStatusTool;
  } else {
    tool.hwnd = ::GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
  }
  std::wstring text(4096, L'\0');
  tool.lpszText = text.data();
  ::SendMessageW(tooltips_.window, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  // At most 4096 characters are read back; wcsnlen finds the end even when no null was written.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return win::narrow(text);
}

void MainWindow::setTitle(const std::string& title) {
  setText(window_.get(), title);
}

void MainWindow::setRow(std::string_view row, const std::string& text,
                        const std::string& tooltipText) {
  const Control* edit = controls_.find(rowEditId(row));
  // An unknown row key has no edit control, and the call does nothing.
  if (edit == nullptr) return;
  setText(edit->window, text);
  setTooltip(edit->window, tooltipText);
}

void MainWindow::showAdapters(const std::vector<std::string>& items, int selected,
                              const std::string& title) {
  // The selector is as wide as its widest item.
  if (items != selector_.items) controls_.dropMeasure(ids::kAdapterSelector);
  selector_.items = items;
  selector_.selected = selected;
  HWND selector = control(ids::kAdapterSelector);
  // Read before setText, so the value event is announced only when the title really changes.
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
  status_.line = text;
  const std::wstring wide = win::widen(text);
  ::SendMessageW(status_.bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  // The credit is drawn by the window as a link; any other text is the
  // status bar's own.
  status_.credit.setShown(credit);
  // Whether the line fits depends on its length, so the tip is worked out again.
  updateStatusTip();
}

void MainWindow::setStatusTip(const std::string& tooltipText) {
  status_.tip = tooltipText;
  updateStatusTip();
}

void MainWindow::updateStatusTip() {
  if (status_.bar == nullptr) return;
  // The text as the status bar draws it: in its font, after the part's
  // border and the credit's indent.
  RECT part{};
  ::SendMessageW(status_.bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
  SIZE extent{};
  {
    WindowDc dc(status_.bar);
    Selection font(dc.get(),
                   reinterpret_cast<HFONT>(::SendMessageW(status_.bar, WM_GETFONT, 0, 0)));
    extent = textExtent(dc.get(), win::widen(status_.line));
  }
  std::array<int, 3> borders{};
  ::SendMessageW(status_.bar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders.data()));
  const int room =
      static_cast<int>(part.right - part.left) - 2 * borders[0] - 2 * creditTextIndent(dpi_);
  status_.cut = static_cast<int>(extent.cx) > room;
  // cut is kept even without the tooltip window, so that tooltip() can answer from it.
  if (tooltips_.window == nullptr) return;
  std::wstring wide = win::widen(statusLineTooltip(status_.line, status_.tip, !status_.cut));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = status_.bar;
  tool.uId = kStatusTool;
  tool.lpszText = wide.data();
  ::SendMessageW(tooltips_.window, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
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
  // layout() reads linkVisible, and the hidden button's texts are emptied as well.
  layout_.linkVisible = visible;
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
  // makeFonts drops the measures and relayout takes them again in the new family.
  makeFonts();
  applyFonts();
  relayout();
}

void MainWindow::relabel() {
  controls_.relabel();
  for (const Control& c : controls_.all()) {
    // setTooltip skips tips that did not change, so only those whose text changed in the new
    // language reach the tooltip window.
    if (!c.tipKey.empty()) setTooltip(c.window, i18n::T(c.tipKey));
    // Tabs paint every pixel, so they are invalidated without erasing.
    if (c.kind == ControlKind::Painted) ::InvalidateRect(c.window, nullptr, FALSE);
  }
  // Laying out is left to layoutCurrentPage.
  if (checkPage_.view) checkPage_.view->relabel();
}

void MainWindow::layoutCurrentPage() {
  relayout();
}

}  // namespace vexo::gui
