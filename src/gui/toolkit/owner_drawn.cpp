/*
 * Holds the platform-free decisions and measures behind the self-drawn controls. These cover which
 * key does what on the adapter selector, mapping popup item identifiers back to list indices,
 * finding an item by a typed letter, sizing popup items and fonts for a DPI, and placing windows
 * on a work area. Each function is pure: it takes plain numbers, strings and rectangles and keeps
 * no state, so callers may use them in any order.
 */
#include "gui/toolkit/owner_drawn.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"

namespace vexo::gui {

SelectorAction selectorKeyAction(unsigned key, bool withAlt) {
  // With Alt held only Down opens the list; every other Alt chord, such as Alt+F4, is passed on so
  // the system still sees it.
  if (withAlt) return key == keys::kDown ? SelectorAction::OpenList : SelectorAction::PassOn;
  switch (key) {
    case keys::kReturn:
    case keys::kSpace:
    case keys::kF4:
      return SelectorAction::OpenList;
    case keys::kHome:
      return SelectorAction::First;
    case keys::kEnd:
      return SelectorAction::Last;
    case keys::kLeft:
    case keys::kUp:
      return SelectorAction::Previous;
    case keys::kRight:
    case keys::kDown:
      return SelectorAction::Next;
    default:
      return SelectorAction::PassOn;
  }
}

unsigned selectorDialogCode(bool returnKeyDown) {
  // Want-all-keys is added only while Return is down, so the selector gets that key rather than
  // the dialog's default button; the arrows are claimed either way.
  return returnKeyDown ? (kWantArrows | kWantAllKeys) : kWantArrows;
}

SelectorMetrics selectorMetrics(int dpi) {
  return {scaleToDpi(kSelectorTextInset, dpi), scaleToDpi(kSelectorArrowWidth, dpi)};
}

std::optional<std::size_t> popupItemIndex(unsigned identifier, std::size_t count) {
  // The check comes before the unsigned subtraction so that a smaller identifier cannot wrap round
  // to a huge index; 0, which a dismissed list gives, is refused here.
  if (identifier < kPopupFirstItem) return std::nullopt;
  const std::size_t index = identifier - kPopupFirstItem;
  // For a list of 3 items, kPopupFirstItem + 3 gives index 3 and is refused.
  if (index >= count) return std::nullopt;
  return index;
}

namespace {

// The first character of a name: blanks, punctuation and symbols in front
// (a star, an ideographic space) are no part of it.
std::string_view firstCharacter(std::string_view text) {
  // Each step decodes one UTF-8 sequence and tests its first UTF-16 unit. A sequence that decodes
  // to nothing tests as 0 and is skipped as a mark. A name made only of marks gives an empty view.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = utf8SequenceLength(text, pos);
    const std::u16string unit = utf8ToUtf16(text.substr(pos, length));
    const char16_t c = unit.empty() ? u'\0' : unit.front();
    const bool asciiMark = c < 0x80 && !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
                                         (c >= u'a' && c <= u'z'));
    // General punctuation, arrows, shapes and dingbats; CJK punctuation.
    const bool symbol = (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F);
    // The whole sequence is returned, not the unit, so foldCase compares complete characters.
    if (!asciiMark && !symbol) return text.substr(pos, length);
    pos += length;
  }
  return {};
}

}  // namespace

std::optional<LetterChoice> popupItemForLetter(const std::vector<std::string>& items,
                                               std::string_view letter,
                                               std::optional<std::size_t> highlighted) {
  // An empty or all-marks letter gives no choice at all, as does an empty list.
  const std::string wanted = foldCase(firstCharacter(letter));
  if (wanted.empty() || items.empty()) return std::nullopt;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (foldCase(firstCharacter(items[i])) == wanted) candidates.push_back(i);
  }
  if (candidates.empty()) return std::nullopt;
  // The first candidate stays chosen when none lies after the highlighted item, which is the wrap.
  // With candidates {1, 4}: highlighted 2 gives 4, highlighted 4 gives 1, and no highlight gives
  // 1.
  std::size_t chosen = candidates.front();
  if (highlighted) {
    for (std::size_t candidate : candidates) {
      if (candidate > *highlighted) {
        chosen = candidate;
        break;
      }
    }
  }
  return LetterChoice{chosen, candidates.size() == 1};
}

PopupMetrics popupMetrics(int dpi) {
  // The padding is 8 and the mark column 28 before scaling to `dpi`.
  return {scaleToDpi(8, dpi), scaleToDpi(28, dpi)};
}

int menuFrameExtra(int checkMarkWidth, int dpi) {
  // The system check-mark width plus 4 scaled pixels, less one.
  return checkMarkWidth + scaleToDpi(4, dpi) - 1;
}

Size popupItemSize(Size text, int minimumWidth, int frameExtra, int dpi) {
  const PopupMetrics m = popupMetrics(dpi);
  // The list must reach `minimumWidth` with its frame, so the frame is taken off before comparing.
  // With mark 28, pad 8 and text 100 the item needs 144; a minimum of 200 with a frame of 20
  // raises it to 180.
  return {std::max(m.mark + text.width + 2 * m.pad, minimumWidth - frameExtra),
          text.height + 2 * m.pad};
}

// For 11 points at 120 DPI: 11 * 120 = 1320, plus 36 gives 1356, and 1356 / 72 truncates to 18, so
// the height is -18. Adding 36, half of 72, is what rounds.
int fontHeightForPoints(int points, int dpi) {
  // Rounded to the nearest pixel, as the system's MulDiv does.
  return -static_cast<int>((std::int64_t{points} * dpi + 36) / 72);
}

Point centredOn(Rect workArea, Size window) {
  // Division truncates toward zero. A 1200-wide window on a 1000-wide area at x 0 gives (1000 -
  // 1200) / 2 = -100.
  Point at{workArea.x + (workArea.width - window.width) / 2,
           workArea.y + (workArea.height - window.height) / 2};
  at.y = std::max(at.y, workArea.y);
  return at;
}

Rect centredWithin(Rect workArea, Size window) {
  // Shrinking to the area first means centredOn never has a negative margin, so the result lies
  // wholly on the area.
  const Size fitted{std::min(window.width, workArea.width),
                    std::min(window.height, workArea.height)};
  const Point at = centredOn(workArea, fitted);
  return {at.x, at.y, fitted.width, fitted.height};
}

Rect keptWithin(Rect workArea, Rect window) {
  // The size is cut first so that each clamp's upper bound, the area's far edge less the window's
  // size, is never below its lower bound.
  Rect kept{window.x, window.y, std::min(window.width, workArea.width),
            std::min(window.height, workArea.height)};
  kept.x = std::clamp(kept.x, workArea.x, workArea.right() - kept.width);
  kept.y = std::clamp(kept.y, workArea.y, workArea.bottom() - kept.height);
  return kept;
}

Size dpiScaledWindowSize(Size pending, int fromDpi, int toDpi, Size smallestAtToDpi) {
  const auto scaled = [&](int length) {
    // A zero or negative DPI leaves lengths unscaled rather than dividing by it.
    if (fromDpi <= 0 || toDpi <= 0) return length;
    // Rounded to the nearest pixel, as the system scales.
    const long long product = static_cast<long long>(length) * toDpi;
    // Adding half the divisor rounds half up. Width 801 from 96 to 144 DPI: 801 * 144 = 115344,
    // plus 48 gives 115392, and divided by 96 that is 1202.
    return static_cast<int>((product + fromDpi / 2) / fromDpi);
  };
  return {std::max(scaled(pending.width), smallestAtToDpi.width),
          std::max(scaled(pending.height), smallestAtToDpi.height)};
}

int creditTextIndent(int dpi) {
  return scaleToDpi(2, dpi);
}

bool onCreditLink(bool creditShown, Rect part, int textRight, int x, int y) {
  // Both ranges are half-open, so `textRight` and the part's bottom edge are already off the link.
  return creditShown && part.x <= x && x < textRight && part.y <= y && y < part.bottom();
}

}  // namespace vexo::gui
