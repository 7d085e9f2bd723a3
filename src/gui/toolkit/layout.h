#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// A small layout engine in the manner of grid and box layouts: a tree of
// controls (leaves), spacers and nested layouts, with sizes in 96-DPI units,
// placed into a client rectangle in pixels for a given DPI.
//
// Sizing rules, per direction:
// - Every item has a minimum, a preferred and a maximum size, and may be
//   marked as expanding (it wants spare space before items that are not).
// - A layout gets its items' preferred sizes when there is room. With less
//   room items shrink from preferred towards minimum in proportion to how
//   much each can give; with less than the minimums everything shrinks in
//   proportion, so nothing leaves the rectangle. With more room the spare
//   space goes, in proportion, to items (or grid rows and columns) with a
//   stretch factor; when none has one, to expanding items; when none is
//   expanding, to every item that can grow. No item grows beyond its
//   maximum; space nobody can take stays unused after the last item.
// - Within its cell an item with the alignment Fill takes the whole cell up
//   to its maximum. With another alignment it takes its preferred size (an
//   expanding item: the whole cell up to its maximum) and sits at the start,
//   centre or end of the cell. An aligned item can sit in a cell larger than
//   its maximum, so it does not limit its row or column.
// - Hidden items take no space and no spacing; a grid row or column without
//   visible items vanishes with its spacing.
// - Spacers are items like controls, so spacing applies around them.
//
// Units are scaled to pixels before placing (rounding halves up), so fixed
// sizes are the same everywhere in the window and cells are placed edge to
// edge by whole pixels: adjacent cells never overlap and never leave a gap
// other than the spacing.
namespace vexo::gui {

// A maximum that does not limit.
inline constexpr int kUnbounded = 1 << 24;

// Margins and spacing of a layout unless it says otherwise.
inline constexpr int kDefaultMargin = 9;
inline constexpr int kDefaultSpacing = 6;

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  // Whether the two share at least one pixel.
  bool overlaps(const Rect& other) const;
  bool contains(const Rect& other) const;
  // The same rectangle in the coordinates of a child window placed at
  // `parent`.
  Rect relativeTo(const Rect& parent) const { return {x - parent.x, y - parent.y, width, height}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Margins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  static Margins uniform(int m) { return {m, m, m, m}; }
  friend bool operator==(const Margins&, const Margins&) = default;
};

enum class Align { Fill, Start, Center, End };
enum class Orientation { Horizontal, Vertical };

// Pixels for a length in 96-DPI units; kUnbounded stays unbounded.
int scaleToDpi(int units, int dpi);
// 96-DPI units for a length measured in pixels at `dpi`, rounded up so that
// scaling back never gives less than the measured length.
int unitsFromPixels(int pixels, int dpi);

// One node of the layout tree. Build with the factory functions and the
// chained setters below; all sizes are in 96-DPI units.
class Node {
 public:
  enum class Kind { Leaf, Spacer, Box, Grid };

  // A control named `id`, with its natural size.
  static Node leaf(std::string id, Size preferred = {});
  // A spacer that takes spare space along its direction.
  static Node spacer(Orientation orientation);
  // A spacer of a fixed length along its direction.
  static Node fixedSpacer(Orientation orientation, int length);
  static Node box(Orientation orientation);
  static Node grid();

  // Layouts may carry an id too: their rectangle (margins included) is
  // reported, for example to place a container window.
  Node& id(std::string id);
  Node& preferred(Size size);
  Node& minSize(Size size);
  Node& maxSize(Size size);
  Node& minWidth(int width);
  Node& maxWidth(int width);
  Node& fixedWidth(int width);
  Node& minHeight(int height);
  Node& maxHeight(int height);
  Node& fixedHeight(int height);
  Node& fixedSize(Size size);
  Node& expanding(bool horizontal, bool vertical);
  Node& align(Align horizontal, Align vertical);
  Node& visible(bool visible);

  // Layouts only.
  Node& margins(Margins margins);
  Node& spacing(int spacing);
  // A box appends its items in order; `stretch` shares out spare space.
  Node& add(Node item, int stretch = 0);
  // A grid places an item in a cell, spanning rows and columns to the right
  // and downwards.
  Node& cell(Node item, int row, int column, int rowSpan = 1, int columnSpan = 1);
  Node& rowStretch(int row, int stretch);
  Node& columnStretch(int column, int stretch);

  struct Child;

  Kind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  bool isVisible() const { return visible_; }
  const std::vector<Child>& children() const { return children_; }

 private:
  explicit Node(Kind kind) : kind_(kind) {}
  friend struct Engine;

  Kind kind_;
  std::string id_;
  Size min_;
  Size preferred_;
  Size max_{kUnbounded, kUnbounded};
  bool expandH_ = false;
  bool expandV_ = false;
  Align alignH_ = Align::Fill;
  Align alignV_ = Align::Fill;
  bool visible_ = true;
  Orientation orientation_ = Orientation::Vertical;
  Margins margins_ = Margins::uniform(kDefaultMargin);
  int spacing_ = kDefaultSpacing;
  std::vector<Child> children_;
  std::vector<int> rowStretch_;
  std::vector<int> columnStretch_;
};

struct Node::Child {
  Node node;
  int row = 0;
  int column = 0;
  int rowSpan = 1;
  int columnSpan = 1;
  int stretch = 0;
};

// The height of every page's buttons and one-line boxes, in 96-DPI units.
inline constexpr int kControlHeight = 26;

// The width a button built with maximum width `builtMax` gets when its
// text needs `idealWidth` (both in 96-DPI units): never narrower than it
// was built, wider when the text needs it.
int fittedButtonWidth(int builtMax, int idealWidth);

// Pixel rectangles by id, for every visible node that has one.
using Placement = std::map<std::string, Rect, std::less<>>;

// Places `root` into `client` (pixels) at `dpi`.
Placement layOut(const Node& root, Rect client, int dpi);
// The smallest and the natural size of the tree in pixels at `dpi`.
Size minimumSize(const Node& root, int dpi);
Size preferredSize(const Node& root, int dpi);

}  // namespace vexo::gui
