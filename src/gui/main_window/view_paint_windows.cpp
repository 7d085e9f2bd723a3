/*
 * Paints the tab strip, the tabs and the other self-drawn parts of the main window, and keeps the
 * fonts they are drawn in. drawItem sends each owner-draw request to the credit in the status bar,
 * to the adapter selector or to the popup menu. Fonts are made lazily: makeFonts makes the
 * interface font and clears the tab and selector fonts and the cached measures, so that tabFont
 * and selectorFont make theirs again at the current DPI and family on first use. applyFonts then
 * gives the interface font to the controls, the status bar, the tooltips and the check page, so
 * after a change of DPI or family makeFonts must come first.
 */
#include "gui/main_window/view_windows.h"

// The main window on Win32: painting the tabs and the self-drawn
// controls, and the fonts they are drawn in.

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/win_util_windows.h"
#include "gui/main_window/view_parts_windows.h"
#include "gui/toolkit/controls_windows.h"
#include "gui/toolkit/owner_drawn.h"
#include "i18n/i18n.h"

namespace vexo::gui {

using namespace view_parts;

namespace {

// A tab's colours: the window's own, or the system's with high contrast.
TabColours tabColours(const Appearance& appearance, Page page, bool highContrast) {
  // The page's value is the index into kTabColours.
  if (!highContrast) return kTabColours[static_cast<size_t>(page)];
  // With high contrast every page gets the same system colours: highlight for the selected tab and
  // button face for the others.
  return {appearance.systemColour(COLOR_HIGHLIGHT), appearance.systemColour(COLOR_HIGHLIGHTTEXT),
          appearance.systemColour(COLOR_BTNFACE), appearance.systemColour(COLOR_BTNTEXT)};
}

}  // namespace

bool MainWindow::drawItem(const DRAWITEMSTRUCT& item) {
  if (item.hwndItem == status_.bar && item.hwndItem != nullptr) {
    // Only part 0 is drawn here, and only while the credit is shown; returning false leaves the
    // item to the default handling.
    if (item.itemID != 0 || !status_.credit.shown()) return false;
    status_.credit.draw(item);
    return true;
  }
  HWND selector = control(ids::kAdapterSelector);
  if (item.CtlType == ODT_BUTTON && item.hwndItem == selector) {
    // The title is the selector's own text, which showAdapters keeps.
    paintSelector(selector, item.hDC, item.rcItem, win::widen(windowText(selector)), selectorFont(),
                  selfDrawnColours(appearance_));
    return true;
  }
  // Any other item is offered to the popup menu, which says whether it was one of its own.
  return menus_.popup.draw(window_.get(), item);
}

HFONT MainWindow::selectorFont() const {
  // Made again on first use after makeFonts has reset it, in the current family and DPI.
  if (!selector_.font)
    selector_.font = makeFont(fonts_.family, kInterfacePoints, dpi_, FontWeight::Bold);
  return selector_.font.get();
}

HFONT MainWindow::tabFont(bool bold) {
  // The bold font is for the selected tab and the regular one for the others; makeFonts drops
  // both.
  FontHandle& font = bold ? fonts_.tabBold : fonts_.tabRegular;
  if (!font) font = makeFont(fonts_.family, kTabPoints, dpi_, weight(bold));
  return font.get();
}

void MainWindow::paintChild(HWND child, HDC dc) {
  RECT area{};
  ::GetClientRect(child, &area);
  const Control* painted = controls_.find(child);
  // A child that controls_ does not know is left unpainted.
  if (painted == nullptr) return;
  const bool highContrast = appearance_.highContrast();
  const TabColours current = tabColours(appearance_, page_, highContrast);
  if (painted->id == ids::kTabStrip) {
    // The strip behind the tabs takes the selected colour of the page shown, so it changes along
    // with the page.
    BrushHandle brush(::CreateSolidBrush(current.selectedBack));
    if (brush) ::FillRect(dc, &area, brush.get());
    return;
  }
  // A painted control that is not a tab is painted in the Info page's colours.
  const Page page = pageOfTab(painted->id).value_or(Page::Info);
  const bool selected = page == page_;
  const TabColours colours = tabColours(appearance_, page, highContrast);
  BrushHandle brush(::CreateSolidBrush(selected ? colours.selectedBack : colours.otherBack));
  if (brush) ::FillRect(dc, &area, brush.get());
  if (highContrast) {
    // The theme's background is the window's own: a frame shows the tab.
    BrushHandle frame(::CreateSolidBrush(appearance_.systemColour(COLOR_BTNTEXT)));
    if (frame) ::FrameRect(dc, &area, frame.get());
  }
  const std::wstring text = win::widen(windowText(child));
  // The selected caption is bold, the face measureNow reserves room for on every tab, so a regular
  // caption fits as well.
  Selection font(dc, tabFont(selected));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, selected ? colours.selectedText : colours.otherText);
  ::DrawTextW(dc, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The focused tab shows its focus, unless the system hides focus cues
  // until the keyboard is used.
  const bool cuesHidden = (::SendMessageW(child, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
  if (::GetFocus() == child && !cuesHidden) {
    RECT inner = area;
    // The inset is in 96-DPI units: 4 at 144 DPI is 6 pixels.
    const int inset = scaleToDpi(kTabFocusInset, dpi_);
    ::InflateRect(&inner, -inset, -inset);
    ::SetTextColor(dc, selected ? colours.selectedText : colours.otherText);
    ::SetBkColor(dc, selected ? colours.selectedBack : colours.otherBack);
    ::DrawFocusRect(dc, &inner);
  }
}

void MainWindow::makeFonts() {
  // Measures taken in the old font are dropped, so the next layout measures in the new one.
  controls_.dropMeasures();
  status_.credit.dropFont();
  // Only the fonts are made here: the controls keep the old font until applyFonts sends them this
  // one.
  fonts_.ui = makeFont(fonts_.family, kInterfacePoints, dpi_);
  // The tabs make theirs again at their next paint.
  fonts_.tabRegular.reset();
  fonts_.tabBold.reset();
  selector_.font.reset();
  menus_.fonts.setFamily(fonts_.family);
}

void MainWindow::applyFonts(Repaint repaint) {
  const auto font = reinterpret_cast<WPARAM>(fonts_.ui.get());
  for (const Control& c : controls_.all()) {
    // Tabs draw in tabFont and pages draw no text, so neither is sent WM_SETFONT.
    if (c.kind != ControlKind::Painted && c.kind != ControlKind::Page) {
      ::SendMessageW(c.window, WM_SETFONT, font, FALSE);
    }
    // create passes Repaint::No, since nothing is on the screen yet.
    if (repaint == Repaint::Yes) ::InvalidateRect(c.window, nullptr, TRUE);
  }
  // The bar redraws at once, because its height follows its font.
  if (status_.bar != nullptr) ::SendMessageW(status_.bar, WM_SETFONT, font, TRUE);
  if (tooltips_.window != nullptr) {
    ::SendMessageW(tooltips_.window, WM_SETFONT, font, FALSE);
    ::SendMessageW(tooltips_.window, TTM_SETMAXTIPWIDTH, 0, scaleToDpi(kTooltipWidth, dpi_));
  }
  if (checkPage_.view) checkPage_.view->setFont(fonts_.ui.get(), dpi_);
  // Last, once the bar has its new font and height: its parts and the status tool's rectangle are
  // set again from its new size.
  placeStatusBar();
}

}  // namespace vexo::gui
