/*
 * Builds the check page's layout tree: a two-row input grid, then the checklist table and result
 * box sharing the spare height two to three, then the copy row. Natural sizes come from the
 * caller's `measure`; without one every natural size is zero. The host box takes most of the spare
 * width, and the table and result box never shrink below a minimum height.
 */
#include "gui/check_page/layout.h"

#include <algorithm>
#include <string>

namespace vexo::gui {

namespace {

// The smallest height the table and the result box get, so that a short
// window still shows a few lines of each.
constexpr int kMinimumListHeight = 60;
constexpr int kMinimumHostWidth = 120;

}  // namespace

int statusColumnWidth(int widestStatusText) {
  // The column never narrows below kStatusColumnWidth: with padding 14, a widest status text of 80
  // gives 94, and one of 50 gives 72.
  return std::max(kStatusColumnWidth, widestStatusText + kCellPadding);
}

Node checkPageLayout(const std::function<Size(std::string_view id)>& measure) {
  auto natural = [&](std::string_view id) { return measure ? measure(id) : Size{}; };
  auto label = [&](std::string_view id) {
    const Size size = natural(id);
    return Node::leaf(std::string(id), size).minSize(size).align(Align::Start, Align::Center);
  };
  // A button at most `maxWidth` wide: narrower only when its text is.
  auto button = [&](std::string_view id, int maxWidth) {
    // A caption 45 wide gives a 45-wide button; one 90 wide is capped at `maxWidth`, 60 for the
    // quick tests.
    const int width = std::min(natural(id).width, maxWidth);
    return Node::leaf(std::string(id), {width, kControlHeight})
        .minWidth(width)
        .maxWidth(maxWidth)
        .fixedHeight(kControlHeight)
        .align(Align::Fill, Align::Center);
  };

  Node input = Node::grid().margins({});
  input.cell(label(page_ids::kHostLabel), 0, 0);
  input.cell(Node::leaf(std::string(page_ids::kHost))
                 .minWidth(kMinimumHostWidth)
                 .fixedHeight(kControlHeight)
                 .expanding(true, false)
                 .align(Align::Start, Align::Center),
             0, 1);
  int column = 2;
  for (const QuickTest& quick : kQuickTests)
    input.cell(button(quick.id, kPageButtonMaxWidth), 0, column++);
  input.cell(label(page_ids::kProfileLabel), 1, 0);
  const Size profiles = natural(page_ids::kProfiles);
  // Row 1 puts the profile box from column 1 up to Run and Stop in columns 4 and 5, which stand
  // under the last two quick-test buttons.
  input.cell(Node::leaf(std::string(page_ids::kProfiles), profiles)
                 .minSize({0, profiles.height})
                 .expanding(true, false)
                 .align(Align::Start, Align::Center),
             1, 1, 1, 3);
  // Run and Stop widen for a longer caption in another language.
  input.cell(
      button(page_ids::kRun, fittedButtonWidth(kPageButtonMaxWidth, natural(page_ids::kRun).width)),
      1, 4);
  input.cell(button(page_ids::kStop,
                    fittedButtonWidth(kPageButtonMaxWidth, natural(page_ids::kStop).width)),
             1, 5);
  // Six columns: the label, the host box and the four quick-test buttons of row 0. With stretch 10
  // for column 1 and 1 for each other column, 150 spare units give the host column 100 and each
  // other column 10.
  for (int c = 0; c < 6; ++c)
    input.columnStretch(c, c == 1 ? kHostColumnStretch : 1);

  Node copyRow = Node::grid().margins({});
  copyRow.cell(Node::leaf(std::string(page_ids::kCopy), natural(page_ids::kCopy))
                   .minWidth(natural(page_ids::kCopy).width)
                   .fixedHeight(kControlHeight)
                   .align(Align::Start, Align::Center),
               0, 0);
  // The spacer takes the rest of the row, so the Copy button keeps its natural width at the start.
  copyRow.cell(Node::spacer(Orientation::Horizontal), 0, 1);

  auto stretchy = [](std::string_view id) {
    return Node::leaf(std::string(id))
        .minHeight(kMinimumListHeight)
        .expanding(true, true)
        .preferred({kStatusColumnWidth + kItemColumnWidth, kMinimumListHeight});
  };
  return Node::box(Orientation::Vertical)
      .margins({})
      .add(std::move(input))
      .add(stretchy(page_ids::kTable), kTableStretch)
      .add(stretchy(page_ids::kResult), kResultStretch)
      .add(std::move(copyRow));
}

}  // namespace vexo::gui
