#pragma once

#include <windows.h>

#include <oleacc.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "gui/toolkit/appearance_windows.h"
#include "gui/toolkit/handles_windows.h"
#include "gui/toolkit/layout.h"

// The self-drawn controls on Win32: the adapter selector's face, the popup
// lists of adapters and languages, and the credit link of the status bar.
// What they measure and decide comes from owner_drawn.h; this draws it.
namespace vexo::gui {

// The colours of the self-drawn controls.
namespace owner_colours {
inline constexpr COLORREF kSelectorBack = RGB(255, 227, 191);
inline constexpr COLORREF kBorder = RGB(240, 154, 62);
inline constexpr COLORREF kFocusBorder = RGB(194, 94, 0);
inline constexpr COLORREF kTitle = RGB(51, 51, 51);
inline constexpr COLORREF kItemText = RGB(34, 34, 34);
inline constexpr COLORREF kItemBack = RGB(255, 255, 255);
}  // namespace owner_colours

// The colours the self-drawn controls are drawn in now: their own, or the
// system's under a high-contrast theme.
struct SelfDrawnColours {
  COLORREF selectorBack;
  COLORREF border;
  COLORREF focusBorder;
  COLORREF title;
  COLORREF arrow;
  COLORREF itemText;
  COLORREF itemBack;
  COLORREF highlightText;
  COLORREF highlightBack;
  COLORREF mark;
  COLORREF highlightMark;
};
SelfDrawnColours selfDrawnColours(const Appearance& appearance);

// Paints the whole selector: its background, its border (two pixels and
// darker with the focus), the title cut with an ellipsis and the arrow.
void paintSelector(HWND selector, HDC dc, const RECT& area, const std::wstring& title, HFONT font,
                   const SelfDrawnColours& colours);

// A normal and a bold font of one family for the popup lists, kept for the
// DPI they were made for.
class MenuFonts {
 public:
  // Both fonts are made again at the next use.
  void drop() { dpi_ = 0; }
  void setFamily(std::string family) {
    family_ = std::move(family);
    drop();
  }
  HFONT normal(int dpi) { return ensure(dpi) ? normal_.get() : nullptr; }
  HFONT bold(int dpi) { return ensure(dpi) ? bold_.get() : nullptr; }

 private:
  bool ensure(int dpi);
  std::string family_;
  int dpi_ = 0;
  FontHandle normal_;
  FontHandle bold_;
};

// A popup list of texts with one of them checked; items are drawn by the
// owner window, which passes its WM_MEASUREITEM and WM_DRAWITEM here.
class PopupList {
 public:
  PopupList(MenuFonts& fonts, const Appearance& appearance)
      : fonts_(fonts), appearance_(&appearance) {}
  void setAppearance(const Appearance& appearance) { appearance_ = &appearance; }

  // Shows the list with its top-left corner at `at`, at least
  // `minimumWidth` pixels wide, and waits for the user. The chosen index,
  // or -1 when the list was dismissed; the error when it could not be shown.
  WithError<int> show(HWND owner, std::vector<std::wstring> items, int current, POINT at,
                      int minimumWidth);

  // True when the message was about an item of the open list.
  bool measure(HWND window, MEASUREITEMSTRUCT& item);
  bool draw(HWND window, const DRAWITEMSTRUCT& item);
  // A letter typed while the list is open (WM_MENUCHAR): the answer that
  // highlights or takes the item it leads to, or none when the menu is not
  // the open list.
  std::optional<LRESULT> letter(wchar_t typed, HMENU menu) const;

 private:
  MenuFonts& fonts_;
  const Appearance* appearance_;
  HMENU open_ = nullptr;
  std::vector<std::wstring> items_;
  // What a screen reader reads of each owner-drawn item, kept while the
  // list is open.
  std::vector<MSAAMENUINFO> readable_;
  int current_ = -1;
  int minimumWidth_ = 0;
};

// The credit text of the status bar's first part as a link: drawn by the
// program while it is shown, underlined with a hand pointer while the
// pointer is over the text.
class CreditLink {
 public:
  explicit CreditLink(std::wstring text) : text_(std::move(text)) {}
  // Starts following the mouse over `statusBar`.
  void attach(HWND statusBar);
  // Whether part 0 shows the credit; the part is then drawn by its parent.
  void setShown(bool shown);
  bool shown() const { return shown_; }
  bool hover() const { return hover_; }
  int textRight() const { return textRight_; }
  void draw(const DRAWITEMSTRUCT& item);
  // What a screen reader hears of the status bar's first part while it
  // shows the credit: a link with the credit's text.
  std::optional<LRESULT> accessible(WPARAM wparam, LPARAM lparam);
  // The status bar's font is about to be replaced: the underlined copy made
  // from it goes too. (A new font may get the old one's handle.)
  void dropFont();

 private:
  static LRESULT CALLBACK statusProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR subclass, DWORD_PTR data);
  void markOwnerDraw();
  void setHover(bool on);
  RECT partRect() const;
  HFONT underlined(HFONT font);

  std::wstring text_;
  HWND statusBar_ = nullptr;
  bool shown_ = false;
  bool hover_ = false;
  bool tracking_ = false;
  int textRight_ = 0;
  HFONT source_ = nullptr;
  FontHandle underline_;
};

// The work area of the monitor under the mouse pointer, and of the monitor
// that holds most of `window`; none when the monitor cannot be found.
std::optional<Rect> workAreaUnderPointer();
std::optional<Rect> workAreaOf(HWND window);

// The window's place on the screen, frame included.
Rect outerRect(HWND window);

}  // namespace vexo::gui
