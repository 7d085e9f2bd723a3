#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Where the keyboard focus goes in a window of pages: the rules, kept apart
// from the windows that follow them so that they can be checked without a
// screen. Controls are named by the numbers their notifications carry.
namespace vexo::gui {

// Remembers, for each page, the control that last had the focus on it.
class PageFocus {
 public:
  void remember(std::size_t page, int control);
  // Where the focus goes when `page` is shown: to the control that had it
  // last on that page while it can still take it, else to the page's first
  // control that can (`focusable`, in the order of the keyboard); none when
  // no control of the page can take it.
  std::optional<int> target(std::size_t page, const std::vector<int>& focusable) const;

 private:
  std::vector<std::optional<int>> last_;
};

// What a key pressed on the tab row does. The row is one stop of the
// keyboard's way through the window; the arrow keys choose the page.
enum class TabKeyAction { PassOn, Previous, Next, First, Last };
TabKeyAction tabKeyAction(unsigned key);
// The page a key on the tab row selects among `count` pages. The row does
// not wrap around: Left on the first page and Right on the last keep it.
std::size_t pageAfterTabKey(std::size_t current, std::size_t count, TabKeyAction action);

}  // namespace vexo::gui
