/*
 * Focus rules with no windows involved. PageFocus keeps one optional control number per page index
 * and grows as pages are remembered. tabKeyAction maps a key to an action, and pageAfterTabKey
 * applies it, keeping the result within the page range.
 */
#include "gui/toolkit/focus.h"

#include <algorithm>

#include "gui/toolkit/owner_drawn.h"

namespace vexo::gui {

void PageFocus::remember(std::size_t page, int control) {
  // Grows to fit; pages in between are left with nothing remembered.
  if (last_.size() <= page) last_.resize(page + 1);
  last_[page] = control;
}

std::optional<int> PageFocus::target(std::size_t page, const std::vector<int>& focusable) const {
  // The remembered control must still be focusable: with 12 remembered and focusable {10, 11}, the
  // result is 10.
  if (page < last_.size() && last_[page] &&
      std::find(focusable.begin(), focusable.end(), *last_[page]) != focusable.end()) {
    return last_[page];
  }
  if (focusable.empty()) return std::nullopt;
  return focusable.front();
}

TabKeyAction tabKeyAction(unsigned key) {
  switch (key) {
    case keys::kLeft:
    case keys::kUp:
      return TabKeyAction::Previous;
    case keys::kRight:
    case keys::kDown:
      return TabKeyAction::Next;
    case keys::kHome:
      return TabKeyAction::First;
    case keys::kEnd:
      return TabKeyAction::Last;
    default:
      return TabKeyAction::PassOn;
  }
}

std::size_t pageAfterTabKey(std::size_t current, std::size_t count, TabKeyAction action) {
  // With no pages the current index comes back unchanged.
  if (count == 0) return current;
  switch (action) {
    case TabKeyAction::Previous:
      // Clamped at both ends: Previous on page 0 stays at 0, and Next on page 4 of 5 stays at 4.
      return current == 0 ? 0 : current - 1;
    case TabKeyAction::Next:
      return std::min(current + 1, count - 1);
    case TabKeyAction::First:
      return 0;
    case TabKeyAction::Last:
      return count - 1;
    case TabKeyAction::PassOn:
      break;
  }
  return current;
}

}  // namespace vexo::gui
