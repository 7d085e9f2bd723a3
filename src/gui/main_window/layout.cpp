#include "gui/main_window/layout.h"

#include <algorithm>
#include <utility>

namespace vexo::gui {

namespace {

constexpr auto kH = Orientation::Horizontal;
constexpr auto kV = Orientation::Vertical;

class Builder {
 public:
  explicit Builder(const MainLayoutInput& input) : input_(input) {}

  Node window() const {
    Node root = Node::box(kV);
    root.add(tabHeader());
    root.add(infoPage().visible(input_.page == Page::Info));
    // The page shown takes the height that the tabs and the bar leave.
    root.add(Node::box(kV)
                 .id(std::string(ids::kCheckPage))
                 .margins({})
                 .expanding(true, true)
                 .add(input_.checkPage, 1)
                 .visible(input_.page == Page::Check));
    root.add(bottomBar());
    return root;
  }

 private:
  Size measure(std::string_view id) const { return input_.measure ? input_.measure(id) : Size{}; }

  // A label whose text is measured; it keeps its natural size in its cell,
  // and the window does not get so small that the text is cut.
  Node label(std::string id, Align horizontal, int minWidth = 0) const {
    Size natural = measure(id);
    natural.width = std::max(natural.width, minWidth);
    return Node::leaf(std::move(id), natural).minSize(natural).align(horizontal, Align::Center);
  }

  // A push button of the window's standard height at its ideal width.
  Node button(std::string id) const {
    const Size natural = measure(id);
    return Node::leaf(std::move(id), natural)
        .minWidth(natural.width)
        .fixedHeight(kControlHeight)
        .align(Align::Start, Align::Center);
  }

  Node tabHeader() const {
    Node tabRow = Node::grid().margins({}).spacing(kTabSpacing);
    int column = 0;
    // A caption that does not fit (a user's language file, a wider font)
    // makes its tab grow rather than be cut; none is smaller than kTabSize,
    // and all are as tall as the tallest.
    int height = kTabSize.height;
    for (const PageParts& page : kPages)
      height = std::max(height, measure(page.tab).height);
    for (const PageParts& page : kPages) {
      const Size tab{std::max(kTabSize.width, measure(page.tab).width), height};
      tabRow.cell(Node::leaf(std::string(page.tab)).fixedSize(tab), 0, column++);
    }
    tabRow.cell(Node::spacer(kH), 0, column);
    return Node::box(kV)
        .margins({})
        .spacing(0)
        .add(std::move(tabRow))
        .add(Node::leaf(std::string(ids::kTabStrip)).fixedHeight(kTabStripHeight));
  }

  Node infoPage() const {
    Node rows = Node::grid().margins({});
    int row = 0;
    for (std::string_view key : kSharedRows)
      addRow(rows, key, row++);
    rows.cell(Node::fixedSpacer(kV, kRowGroupGap), row++, 0, 1, 3);
    rows.cell(label(std::string(ids::kAdapterLabel), Align::End), row, 0);
    rows.cell(Node::leaf(std::string(ids::kAdapterSelector), measure(ids::kAdapterSelector))
                  .fixedHeight(kControlHeight)
                  .expanding(true, false)
                  .align(Align::Start, Align::Center),
              row, 1);
    rows.cell(Node::leaf(std::string(ids::kAdapterBlank)), row++, 2);
    for (std::string_view key : kDetailRows)
      addRow(rows, key, row++);
    return Node::box(kV)
        .id(std::string(ids::kInfoPage))
        .margins({})
        .expanding(true, true)
        .add(std::move(rows))
        .add(Node::spacer(kV));
  }

  // One row: the label, the read-only value and its copy button.
  void addRow(Node& grid, std::string_view key, int row) const {
    grid.cell(label(rowLabelId(key), Align::End, kRowLabelMinWidth), row, 0);
    grid.cell(Node::leaf(rowEditId(key))
                  .minWidth(kRowEditMinWidth)
                  .fixedHeight(kControlHeight)
                  .expanding(true, false)
                  .align(Align::Start, Align::Center),
              row, 1);
    const std::string copyId = rowCopyId(key);
    const int copyWidth = fittedButtonWidth(kCopyButtonWidth, measure(copyId).width);
    grid.cell(Node::leaf(copyId)
                  .fixedSize({copyWidth, kControlHeight})
                  .align(Align::Start, Align::Center),
              row, 2);
  }

  Node bottomBar() const {
    Node bar = Node::grid().margins({});
    int column = 0;
    for (std::string_view id : kBarStart)
      bar.cell(button(std::string(id)), 0, column++);
    bar.cell(Node::spacer(kH), 0, column++);
    for (std::string_view id : kBarEnd) {
      const bool shown = id != ids::kLink || input_.linkVisible;
      bar.cell(button(std::string(id)).visible(shown), 0, column++);
    }
    bar.cell(label(std::string(ids::kAutoRefresh), Align::End), 0, column);
    return bar;
  }

  const MainLayoutInput& input_;
};

}  // namespace

std::string rowLabelId(std::string_view rowKey) {
  return std::string(rowKey) + ".label";
}
std::string rowEditId(std::string_view rowKey) {
  return std::string(rowKey) + ".edit";
}
std::string rowCopyId(std::string_view rowKey) {
  return std::string(rowKey) + ".copy";
}

StatusParts statusBarParts(int barWidth, int dpi) {
  const int version = scaleToDpi(kVersionPartWidth, dpi);
  const int statusLine = std::max(scaleToDpi(kStatusLineWidth, dpi), barWidth - version);
  return {statusLine, statusLine + version};
}

std::string statusLineTooltip(const std::string& text, const std::string& tip, bool textFits) {
  if (textFits || text.empty()) return tip;
  if (tip.empty() || tip == text) return text;
  return text + "\n" + tip;
}

Node mainWindowLayout(const MainLayoutInput& input) {
  return Builder(input).window();
}

}  // namespace vexo::gui
