#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/toolkit/layout.h"

// The decisions and measures of the self-drawn controls: the adapter
// selector, the popup lists and the credit link of the status bar. The
// Win32 view draws with these numbers; they are kept here so that they can
// be checked without a screen.
namespace vexo::gui {

// Virtual-key codes the selector answers, as Windows numbers them.
namespace keys {
inline constexpr unsigned kReturn = 0x0D;
inline constexpr unsigned kSpace = 0x20;
inline constexpr unsigned kEnd = 0x23;
inline constexpr unsigned kHome = 0x24;
inline constexpr unsigned kLeft = 0x25;
inline constexpr unsigned kUp = 0x26;
inline constexpr unsigned kRight = 0x27;
inline constexpr unsigned kDown = 0x28;
inline constexpr unsigned kF4 = 0x73;
}  // namespace keys

// What a key pressed on the adapter selector does.
enum class SelectorAction {
  PassOn,    // Not the selector's: the previous procedure handles it.
  OpenList,  // Opens the adapter list below the selector.
  First,     // Selects the first adapter.
  Last,      // Selects the last adapter.
  Previous,  // One adapter up; nothing on the first.
  Next,      // One adapter down; nothing on the last.
};

// `withAlt` is true for a system key (Alt held down).
SelectorAction selectorKeyAction(unsigned key, bool withAlt);

// The dialog code the selector answers: it always keeps the arrow keys,
// and takes Return itself instead of letting it press a default button.
inline constexpr unsigned kWantArrows = 0x0001;
inline constexpr unsigned kWantAllKeys = 0x0004;
unsigned selectorDialogCode(bool returnKeyDown);

// The selector's room besides its text in 96-DPI units: the title's left
// inset, the arrow's column at the right edge and the border.
inline constexpr int kSelectorTextInset = 8;
inline constexpr int kSelectorArrowWidth = 26;
inline constexpr int kSelectorBorder = 2;
inline constexpr int kSelectorPadding = kSelectorTextInset + kSelectorArrowWidth + kSelectorBorder;

// The selector's layout inside its client area at `dpi`: the title's left
// inset and the arrow's column at the right edge.
struct SelectorMetrics {
  int textInset = 0;
  int arrowWidth = 0;
};
SelectorMetrics selectorMetrics(int dpi);

// Popup list items are numbered from here: the identifier of item i is
// kPopupFirstItem + i.
inline constexpr unsigned kPopupFirstItem = 0x7100;
// The index of a list item's identifier, if it belongs to a list of
// `count` items.
std::optional<std::size_t> popupItemIndex(unsigned identifier, std::size_t count);

// A letter typed while a popup list is open: the items whose names begin
// with it, ignoring case and the marks and blanks in front of a name (the
// Internet adapter's star), are its candidates. The first candidate after
// the `highlighted` item is chosen, wrapping round; `only` says that it is
// the sole candidate, so that the letter can take it at once.
struct LetterChoice {
  std::size_t index = 0;
  bool only = false;
  friend bool operator==(const LetterChoice&, const LetterChoice&) = default;
};
std::optional<LetterChoice> popupItemForLetter(const std::vector<std::string>& items,
                                               std::string_view letter,
                                               std::optional<std::size_t> highlighted);

// The measures of a popup list item at `dpi`: the padding around its text
// and the check mark's column at its left.
struct PopupMetrics {
  int pad = 0;
  int mark = 0;
};
PopupMetrics popupMetrics(int dpi);

// The width Windows adds around an owner-drawn menu item, from the check
// mark's system width at that DPI.
int menuFrameExtra(int checkMarkWidth, int dpi);

// An item's size from its text's size in bold: wide enough for the mark,
// the text and the padding, and wide enough that the whole list is at least
// `minimumWidth` (the control it opens under) including the frame.
Size popupItemSize(Size text, int minimumWidth, int frameExtra, int dpi);

// The font height (negative: the character height) for a size in points,
// rounded to the nearest pixel. Every font of the window is made with it.
int fontHeightForPoints(int points, int dpi);

// Where a window of `window` size goes to be centred on a monitor's work
// area: truncating toward zero, never above the work area's top; a window
// wider than the work area starts left of it.
struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
Point centredOn(Rect workArea, Size window);

// Where a window of `window` size goes to be centred on a work area it
// never leaves: no larger than the area, centred on it.
Rect centredWithin(Rect workArea, Size window);

// The window moved, and shrunk where it must, to lie wholly on the work
// area; a window that does already stays as it is.
Rect keptWithin(Rect workArea, Rect window);

// The outer size a window of `pending` size at `fromDpi` takes at `toDpi`,
// as the window tells the system before it moves to a monitor of that DPI:
// scaled with the DPI, and no smaller than `smallestAtToDpi`, what its
// layout needs there. The system suggests a rectangle of this size with the
// DPI change, and the window takes that rectangle as it is: a window that
// grew past it could land back on the first monitor and change DPI again.
Size dpiScaledWindowSize(Size pending, int fromDpi, int toDpi, Size smallestAtToDpi);

// The credit link: the text's indent from the left edge of its part of the
// status bar at `dpi`, and whether a point is on the link. The link runs
// from the part's left edge to the end of the drawn text, over the part's
// full height.
int creditTextIndent(int dpi);
bool onCreditLink(bool creditShown, Rect part, int textRight, int x, int y);

}  // namespace vexo::gui
