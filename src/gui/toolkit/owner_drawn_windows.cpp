/*
 * Draws the self-drawn controls with Win32 GDI and answers their window messages, taking every
 * measure and decision from owner_drawn.h. PopupList builds an owner-drawn popup menu and runs it
 * modally in show. While that runs, the owner forwards WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR
 * to measure, draw and letter, which find the item by reversing its identifier into `items_`.
 * CreditLink subclasses the status bar and stores itself as a window property. It then answers
 * that bar's hover, cursor, text and accessibility messages from its own text and state until
 * WM_NCDESTROY unhooks it. The work-area helpers turn monitor and window rectangles into Rect for
 * the placement functions.
 */
#include "gui/toolkit/owner_drawn_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "base/win_util_windows.h"
#include "gui/toolkit/accessible_windows.h"
#include "gui/toolkit/controls_windows.h"
#include "gui/toolkit/fonts_windows.h"
#include "gui/toolkit/layout.h"
#include "gui/toolkit/owner_drawn.h"

namespace vexo::gui {
namespace {

// The point size of both popup-list fonts that MenuFonts makes.
constexpr int kMenuPoints = 10;
// The same identifier has to be given to SetWindowSubclass and RemoveWindowSubclass for the
// removal to find this subclass.
constexpr UINT_PTR kStatusSubclass = 1;
// The status bar's property that leads to its credit link.
constexpr const wchar_t* kCreditProperty = L"VexoCreditLink";

int dpiOf(HWND window) {
  const UINT dpi = ::GetDpiForWindow(window);
  // GetDpiForWindow gives 0 for an invalid window; 96 is used then.
  return dpi == 0 ? 96 : static_cast<int>(dpi);
}

void drawText(HDC dc, const std::wstring& text, RECT area, UINT format) {
  ::DrawTextExW(dc, const_cast<wchar_t*>(text.c_str()), -1, &area, format | DT_NOPREFIX, nullptr);
}

}  // namespace

SelfDrawnColours selfDrawnColours(const Appearance& appearance) {
  if (!appearance.highContrast()) {
    // The values fill SelfDrawnColours in declaration order. In the program's own scheme the arrow
    // and both marks use the focus border colour, a highlighted item's text keeps the item text
    // colour, and its background takes the selector's.
    return {owner_colours::kSelectorBack, owner_colours::kBorder,      owner_colours::kFocusBorder,
            owner_colours::kTitle,        owner_colours::kFocusBorder, owner_colours::kItemText,
            owner_colours::kItemBack,     owner_colours::kItemText,    owner_colours::kSelectorBack,
            owner_colours::kFocusBorder,  owner_colours::kFocusBorder};
  }
  auto system = [&](int index) { return appearance.systemColour(index); };
  return {system(COLOR_BTNFACE),  system(COLOR_BTNTEXT),       system(COLOR_HIGHLIGHT),
          system(COLOR_BTNTEXT),  system(COLOR_BTNTEXT),       system(COLOR_MENUTEXT),
          system(COLOR_MENU),     system(COLOR_HIGHLIGHTTEXT), system(COLOR_HIGHLIGHT),
          system(COLOR_MENUTEXT), system(COLOR_HIGHLIGHTTEXT)};
}

void paintSelector(HWND selector, HDC dc, const RECT& area, const std::wstring& title, HFONT font,
                   const SelfDrawnColours& colours) {
  const int width = static_cast<int>(area.right - area.left);
  const int height = static_cast<int>(area.bottom - area.top);
  const int x = static_cast<int>(area.left);
  const int y = static_cast<int>(area.top);
  // With the null pen, Rectangle stops one pixel short of its right and bottom coordinates, so
  // both are extended by one to fill the whole area.
  if (BrushHandle back(::CreateSolidBrush(colours.selectorBack)); back) {
    Selection brush(dc, back.get());
    Selection pen(dc, ::GetStockObject(NULL_PEN));
    ::Rectangle(dc, x, y, x + width + 1, y + height + 1);
  }
  // The focus is read at paint time, so the border reflects it only as of the latest repaint.
  const bool focused = ::GetFocus() == selector;
  LOGBRUSH colour{BS_SOLID, focused ? colours.focusBorder : colours.border, 0};
  // A cosmetic pen is always one device pixel wide, whatever the DC's mapping.
  if (PenHandle border(::ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &colour, 0, nullptr)); border) {
    Selection pen(dc, border.get());
    Selection brush(dc, ::GetStockObject(HOLLOW_BRUSH));
    // The last column and row keep the background; with the focus the
    // border is two pixels thick.
    ::Rectangle(dc, x, y, x + width - 1, y + height - 1);
    if (focused) ::Rectangle(dc, x + 1, y + 1, x + width - 2, y + height - 2);
  }
  const SelectorMetrics m = selectorMetrics(dpiOf(selector));
  Selection chosen(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, colours.title);
  // The title ends where the arrow's column begins, so a long title is cut with an ellipsis
  // instead of running under the arrow.
  drawText(dc, title, RECT{x + m.textInset, y, x + width - m.arrowWidth, y + height},
           DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_EDITCONTROL);
  ::SetTextColor(dc, colours.arrow);
  // A downward triangle, centred in the arrow column, in the title's font.
  drawText(dc, L"\u25BC", RECT{x + width - m.arrowWidth, y, x + width, y + height},
           DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EDITCONTROL);
}

bool MenuFonts::ensure(int dpi) {
  // Both fonts are reused only for the same DPI and only when both exist. A failed creation is
  // therefore retried at the next call, and drop forces a remake because dpiOf never gives 0.
  if (dpi_ == dpi && normal_ && bold_) return true;
  normal_ = makeFont(family_, kMenuPoints, dpi);
  bold_ = makeFont(family_, kMenuPoints, dpi, FontWeight::Bold);
  dpi_ = dpi;
  // On false, normal() and bold() give null.
  return normal_ && bold_;
}

WithError<int> PopupList::show(HWND owner, std::vector<std::wstring> items, int current, POINT at,
                               int minimumWidth) {
  // `items_` is filled before the menu is built, because the menu's strings and `readable_` point
  // into its buffers. Neither may change while the menu exists.
  items_ = std::move(items);
  current_ = current;
  minimumWidth_ = minimumWidth;
  MenuHandle menu(::CreatePopupMenu());
  // A failure gives -1 together with the error.
  if (!menu) return {-1, lastError("CreatePopupMenu")};
  // Each item keeps its text, although the window draws it: screen readers
  // read an owner-drawn item's text from the MSAAMENUINFO its data points
  // to, and from the item's string.
  readable_.clear();
  for (std::wstring& text : items_)
    readable_.push_back({MSAA_MENU_SIG, static_cast<DWORD>(text.size()), text.data()});
  // `readable_` is complete before this loop takes addresses of its elements; pushing to it here
  // could reallocate and leave earlier items pointing at freed memory.
  for (size_t i = 0; i < items_.size(); ++i) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_ID | MIIM_DATA | MIIM_FTYPE | MIIM_STRING;
    item.fType = MFT_OWNERDRAW;
    // measure, draw and show reverse this numbering with popupItemIndex.
    item.wID = kPopupFirstItem + static_cast<UINT>(i);
    item.dwItemData = reinterpret_cast<ULONG_PTR>(&readable_[i]);
    item.dwTypeData = items_[i].data();
    item.cch = static_cast<UINT>(items_[i].size());
    // Item i goes to position i, so a position in letter() equals the index into `items_`.
    if (!::InsertMenuItemW(menu.get(), static_cast<UINT>(i), TRUE, &item)) {
      return {-1, lastError("InsertMenuItemW")};
    }
  }
  // `open_` is set only while TrackPopupMenuEx runs. letter() compares against it, so WM_MENUCHAR
  // for any other menu is left alone.
  open_ = menu.get();
  // With TPM_RETURNCMD a dismissed list and a failure both give 0; only a
  // failure sets the last error.
  ::SetLastError(ERROR_SUCCESS);
  // TPM_RETURNCMD makes the call return the chosen identifier instead of posting WM_COMMAND to
  // `owner`.
  const UINT chosen = static_cast<UINT>(
      ::TrackPopupMenuEx(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN,
                         at.x, at.y, owner, nullptr));
  open_ = nullptr;
  if (chosen == 0 && ::GetLastError() != ERROR_SUCCESS) return {-1, lastError("TrackPopupMenuEx")};
  // An identifier that is not one of the items, including 0 for a dismissed list, gives -1 with no
  // error.
  const auto index = popupItemIndex(chosen, items_.size());
  return {index ? static_cast<int>(*index) : -1, {}};
}

bool PopupList::measure(HWND window, MEASUREITEMSTRUCT& item) {
  // Returning false for other controls and identifiers lets the owner handle those messages
  // itself.
  if (item.CtlType != ODT_MENU) return false;
  const auto index = popupItemIndex(item.itemID, items_.size());
  if (!index) return false;
  const int dpi = dpiOf(window);
  SIZE text{};
  {
    WindowDc dc(window);
    // Every item is measured in bold, so the current one fits too.
    Selection font(dc.get(), fonts_.bold(dpi));
    const std::wstring& label = items_[*index];
    ::GetTextExtentPoint32W(dc.get(), label.c_str(), static_cast<int>(label.size()), &text);
  }
  // The frame comes from the system's check-mark width at this DPI; popupItemSize subtracts it so
  // that item plus frame reach `minimumWidth_`.
  const int frame =
      menuFrameExtra(::GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi)), dpi);
  const Size size = popupItemSize({static_cast<int>(text.cx), static_cast<int>(text.cy)},
                                  minimumWidth_, frame, dpi);
  item.itemWidth = static_cast<UINT>(size.width);
  item.itemHeight = static_cast<UINT>(size.height);
  return true;
}

bool PopupList::draw(HWND window, const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_MENU) return false;
  const auto index = popupItemIndex(item.itemID, items_.size());
  if (!index) return false;
  const int dpi = dpiOf(window);
  const PopupMetrics m = popupMetrics(dpi);
  HDC dc = item.hDC;
  const RECT& area = item.rcItem;
  const bool highlighted = (item.itemState & ODS_SELECTED) != 0;
  // The colours are worked out at every draw, so a switch to high contrast shows on the next item
  // painted.
  const SelfDrawnColours colours = selfDrawnColours(*appearance_);
  if (BrushHandle back(::CreateSolidBrush(highlighted ? colours.highlightBack : colours.itemBack));
      back) {
    ::FillRect(dc, &area, back.get());
  }
  ::SetBkMode(dc, TRANSPARENT);
  // The current item alone gets the check mark and bold text, which is why every item is measured
  // in bold.
  const bool current = static_cast<int>(*index) == current_;
  if (current) {
    Selection font(dc, fonts_.bold(dpi));
    ::SetTextColor(dc, highlighted ? colours.highlightMark : colours.mark);
    drawText(dc, L"\u2713", RECT{area.left, area.top, area.left + m.mark, area.bottom},
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  Selection font(dc, current ? fonts_.bold(dpi) : fonts_.normal(dpi));
  ::SetTextColor(dc, highlighted ? colours.highlightText : colours.itemText);
  // The text starts after the mark column and stops one padding short of the right edge.
  drawText(dc, items_[*index], RECT{area.left + m.mark, area.top, area.right - m.pad, area.bottom},
           DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  return true;
}

std::optional<LRESULT> PopupList::letter(wchar_t typed, HMENU menu) const {
  if (menu == nullptr || menu != open_) return std::nullopt;
  // The names are narrowed to UTF-8 at each call, and the highlight is read from each item's
  // MFS_HILITE state by position, so the answer follows the menu as it is now.
  std::vector<std::string> names;
  std::optional<std::size_t> highlighted;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    names.push_back(win::narrow(items_[i]));
    MENUITEMINFOW state{};
    state.cbSize = sizeof(state);
    state.fMask = MIIM_STATE;
    if (::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &state) &&
        (state.fState & MFS_HILITE) != 0) {
      highlighted = i;
    }
  }
  // The typed UTF-16 unit becomes a one-character string for firstCharacter.
  const auto choice = popupItemForLetter(names, win::narrow(std::wstring(1, typed)), highlighted);
  // No item: the list stays open and the system beeps.
  if (!choice) return MAKELRESULT(0, MNC_IGNORE);
  // The only item with that letter is taken, as a menu's mnemonic is; of
  // several, the next is highlighted.
  return MAKELRESULT(static_cast<WORD>(choice->index), choice->only ? MNC_EXECUTE : MNC_SELECT);
}

// The property lets the accessibility callback find this object from the bar's handle alone; the
// subclass data hands it to statusProc.
void CreditLink::attach(HWND statusBar) {
  statusBar_ = statusBar;
  ::SetPropW(statusBar, kCreditProperty, this);
  ::SetWindowSubclass(statusBar, statusProc, kStatusSubclass, reinterpret_cast<DWORD_PTR>(this));
}

// The owner-draw flag is set again on every call. A name change is announced for child 1, the
// first part, only when the state really changes.
void CreditLink::setShown(bool shown) {
  const bool changed = shown != shown_;
  shown_ = shown;
  markOwnerDraw();
  if (changed && statusBar_ != nullptr) announce(EVENT_OBJECT_NAMECHANGE, statusBar_, 1);
}

std::optional<LRESULT> CreditLink::accessible(WPARAM wparam, LPARAM lparam) {
  HWND bar = statusBar_;
  // A screen reader may keep the answer longer than the status bar lives:
  // it finds the link through the bar each time, and nothing once it has
  // gone.
  return answerGetObject(bar, wparam, lparam, [bar](long child) {
    AccessibleFacts facts;
    const auto* self = ::IsWindow(bar)
                           ? static_cast<const CreditLink*>(::GetPropW(bar, kCreditProperty))
                           : nullptr;
    if (self == nullptr) return facts;
    // The first part is the status bar's first child; while it shows the
    // credit, the window draws it and the status bar has no text for it.
    if (child == 1 && self->shown_) {
      facts.name = self->text_;
      facts.role = ROLE_SYSTEM_LINK;
      facts.state = STATE_SYSTEM_LINKED | (self->hover_ ? STATE_SYSTEM_HOTTRACKED : 0);
    }
    return facts;
  });
}

// With no bar attached, or after WM_NCDESTROY, this does nothing.
void CreditLink::markOwnerDraw() {
  if (statusBar_ == nullptr) return;
  if (shown_) {
    // The status bar then asks its parent to draw the part.
    ::SendMessageW(statusBar_, SB_SETTEXTW, 0 | SBT_OWNERDRAW, 0);
  } else {
    // Hidden, the link cannot be hovered, so the hand pointer and underline go with it.
    hover_ = false;
  }
}

RECT CreditLink::partRect() const {
  RECT part{};
  ::SendMessageW(statusBar_, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
  return part;
}

void CreditLink::setHover(bool on) {
  // Repeated moves over the same side of the link's edge cause no repaint.
  if (on == hover_) return;
  hover_ = on;
  markOwnerDraw();
  // Only the first part is invalidated, so draw runs again with or without the underline.
  const RECT part = partRect();
  ::InvalidateRect(statusBar_, &part, TRUE);
}

void CreditLink::dropFont() {
  // The cached copy is keyed on the source handle; clearing it keeps a new font that reuses the
  // old handle from matching.
  underline_.reset();
  source_ = nullptr;
}

HFONT CreditLink::underlined(HFONT font) {
  if (underline_ && source_ == font) return underline_.get();
  LOGFONTW description{};
  // A null font, or one that cannot be read or copied, is returned unchanged, so the text is drawn
  // without an underline rather than not at all.
  if (font == nullptr || ::GetObjectW(font, sizeof(description), &description) == 0) return font;
  description.lfUnderline = TRUE;
  FontHandle made(::CreateFontIndirectW(&description));
  if (!made) return font;
  underline_ = std::move(made);
  source_ = font;
  return underline_.get();
}

void CreditLink::draw(const DRAWITEMSTRUCT& item) {
  const std::wstring& text = text_;
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(statusBar_, WM_GETFONT, 0, 0));
  if (hover_) font = underlined(font);
  HDC dc = item.hDC;
  Selection selected(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  RECT area = item.rcItem;
  area.left += creditTextIndent(dpiOf(statusBar_));
  RECT measured = area;
  ::DrawTextExW(dc, const_cast<wchar_t*>(text.c_str()), -1, &measured,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX, nullptr);
  // `textRight_` is capped at the part's edge because the ellipsis clips longer text there.
  // WM_MOUSEMOVE tests against it, so the link ends where the visible text does.
  textRight_ = static_cast<int>(std::min(measured.right, area.right));
  drawText(dc, text, area, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

LRESULT CALLBACK CreditLink::statusProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                        UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<CreditLink*>(data);
  switch (message) {
    case WM_SETCURSOR:
      if (self->hover_) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE: {
      // The short casts keep negative coordinates negative, as GET_X_LPARAM does.
      const int x = static_cast<short>(LOWORD(lparam));
      const int y = static_cast<short>(HIWORD(lparam));
      const RECT part = self->partRect();
      self->setHover(onCreditLink(
          self->shown_,
          {static_cast<int>(part.left), static_cast<int>(part.top),
           static_cast<int>(part.right - part.left), static_cast<int>(part.bottom - part.top)},
          self->textRight_, x, y));
      // TrackMouseEvent is armed once per entry and re-armed after WM_MOUSELEAVE clears
      // `tracking_`. Without it no leave message arrives, and the hover would stay on when the
      // pointer leaves the bar.
      if (!self->tracking_) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        self->tracking_ = ::TrackMouseEvent(&track) != 0;
      }
      break;
    }
    case WM_GETTEXTLENGTH:
      // A part drawn by its parent keeps no text in the status bar; the
      // credit still reads as the bar's text, for screen readers and tools.
      if (self->shown_) return static_cast<LRESULT>(self->text_.size());
      break;
    case WM_GETTEXT:
      if (self->shown_) {
        auto* buffer = reinterpret_cast<wchar_t*>(lparam);
        const size_t room = static_cast<size_t>(wparam);
        if (buffer == nullptr || room == 0) return 0;
        // At most room - 1 characters are copied, leaving space for the terminator. Room 5 with a
        // 10-character credit copies 4 and returns 4.
        const size_t copied = std::min(room - 1, self->text_.size());
        std::copy_n(self->text_.begin(), copied, buffer);
        buffer[copied] = L'\0';
        return static_cast<LRESULT>(copied);
      }
      break;
    case SB_GETTEXTLENGTHW:
      // The first part's own text, as the bar tells it for any part: its
      // length, and that its parent draws it.
      if (self->shown_ && LOWORD(wparam) == 0) {
        return MAKELRESULT(static_cast<WORD>(self->text_.size()), SBT_OWNERDRAW);
      }
      break;
    case SB_GETTEXTW:
      // The caller's buffer holds the length SB_GETTEXTLENGTHW gave.
      if (self->shown_ && LOWORD(wparam) == 0) {
        if (auto* buffer = reinterpret_cast<wchar_t*>(lparam)) {
          std::copy(self->text_.begin(), self->text_.end(), buffer);
          buffer[self->text_.size()] = L'\0';
        }
        return MAKELRESULT(static_cast<WORD>(self->text_.size()), SBT_OWNERDRAW);
      }
      break;
    case WM_GETOBJECT:
      if (auto answer = self->accessible(wparam, lparam)) return *answer;
      break;
    case WM_MOUSELEAVE:
      self->tracking_ = false;
      self->setHover(false);
      break;
    // After this statusBar_ is null, so setShown, setHover's repaint through markOwnerDraw and
    // later messages touch no destroyed window. The message still reaches DefSubclassProc below.
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(window, statusProc, kStatusSubclass);
      ::RemovePropW(window, kCreditProperty);
      self->statusBar_ = nullptr;
      break;
    default:
      break;
  }
  return ::DefSubclassProc(window, message, wparam, lparam);
}

namespace {

std::optional<Rect> workAreaOfMonitor(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // rcWork leaves out the taskbar and docked bars. A null monitor or a failed query gives no area.
  if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) return std::nullopt;
  const RECT& work = info.rcWork;
  return Rect{static_cast<int>(work.left), static_cast<int>(work.top),
              static_cast<int>(work.right - work.left), static_cast<int>(work.bottom - work.top)};
}

}  // namespace

std::optional<Rect> workAreaUnderPointer() {
  POINT cursor{};
  if (!::GetCursorPos(&cursor)) return std::nullopt;
  // MONITOR_DEFAULTTONEAREST still gives a monitor when the pointer lies off every monitor.
  return workAreaOfMonitor(::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST));
}

std::optional<Rect> workAreaOf(HWND window) {
  return workAreaOfMonitor(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

Rect outerRect(HWND window) {
  RECT outer{};
  ::GetWindowRect(window, &outer);
  return {static_cast<int>(outer.left), static_cast<int>(outer.top),
          static_cast<int>(outer.right - outer.left), static_cast<int>(outer.bottom - outer.top)};
}

}  // namespace vexo::gui
