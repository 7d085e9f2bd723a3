/*
 * Computes pixel rectangles for a tree of nodes, one direction at a time. Each node's min,
 * preferred and max extent is derived bottom-up by Engine::own, from the node's limits and its
 * visible children or grid tracks. distribute and arrange then share a layout's inner length among
 * its children or tracks and lay them edge to edge with spacing. Engine::place walks the tree
 * top-down, writing each node's rectangle into the Placement under its id. It recomputes child
 * extents at each level, so nothing is cached between calls and a Node tree can be laid out again
 * after any change.
 */
#include "gui/toolkit/layout.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

namespace vexo::gui {

namespace {

enum class Axis { H, V };

// Keeps a widened sum within 0..kUnbounded so it fits back into an int; negative values become 0.
int clampUnbounded(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, kUnbounded));
}

// What one item or one grid row or column asks for along one direction, in
// pixels.
struct Extent {
  // Each field is in pixels once it leaves Engine; sums of these go through int64 and
  // clampUnbounded.
  int min = 0;
  int preferred = 0;
  int max = kUnbounded;
  bool expanding = false;
  // Weight for spare space; only box children and grid tracks with a stretch factor set it.
  int stretch = 0;
};

// Shares `total` out in proportion to `weights`; the pixels that whole
// shares leave over go one each to the largest remainders, earlier items
// first on ties, so the shares add up to `total` exactly.
std::vector<std::int64_t> apportion(std::int64_t total, const std::vector<std::int64_t>& weights) {
  std::vector<std::int64_t> shares(weights.size(), 0);
  const std::int64_t weightSum = std::accumulate(weights.begin(), weights.end(), std::int64_t{0});
  // With no positive weight or nothing to share, every share is 0; callers rely on this when a
  // spanning item already fits.
  if (weightSum <= 0 || total <= 0) return shares;
  std::vector<std::int64_t> remainders(weights.size(), 0);
  std::int64_t given = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // Example: total 10, weights {1,1,1} give shares 3,3,3 with remainders 1,1,1; given is 9.
    shares[i] = total * weights[i] / weightSum;
    remainders[i] = total * weights[i] % weightSum;
    given += shares[i];
  }
  std::vector<std::size_t> order(weights.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // stable_sort keeps equal remainders in index order, so in the example the first item gets the
  // last pixel: {4,3,3}.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
  for (std::size_t k = 0; given < total && k < order.size(); ++k) {
    // A zero-weight item never receives a leftover pixel.
    if (weights[order[k]] <= 0) continue;
    ++shares[order[k]];
    ++given;
  }
  return shares;
}

// Lengths for a row of tracks that must fit into `available` pixels.
std::vector<int> distribute(const std::vector<Extent>& tracks, int available) {
  const std::size_t n = tracks.size();
  std::vector<int> sizes(n, 0);
  std::int64_t sumMin = 0;
  std::int64_t sumPreferred = 0;
  for (const Extent& t : tracks) {
    sumMin += t.min;
    sumPreferred += t.preferred;
  }
  std::vector<std::int64_t> weights(n, 0);

  // Example: minimums 10 and 30, available 20, weights {10,30} give sizes 5 and 15.
  if (available <= sumMin) {
    // Too small even for the minimums: everything shrinks alike rather than
    // spilling out of the rectangle.
    for (std::size_t i = 0; i < n; ++i)
      weights[i] = tracks[i].min;
    // A negative available length is treated as 0, so every size is 0.
    const auto shares = apportion(std::max(available, 0), weights);
    for (std::size_t i = 0; i < n; ++i)
      sizes[i] = static_cast<int>(shares[i]);
    return sizes;
  }

  // Example: (min 10, preferred 30) and (min 20, preferred 40) in 50 pixels: 20 must go, weights
  // {20,20} cut 10 each, giving 20 and 30.
  if (available <= sumPreferred) {
    // Each track gives up room in proportion to what it can spare.
    for (std::size_t i = 0; i < n; ++i)
      weights[i] = tracks[i].preferred - tracks[i].min;
    const auto cuts = apportion(sumPreferred - available, weights);
    for (std::size_t i = 0; i < n; ++i)
      sizes[i] = tracks[i].preferred - static_cast<int>(cuts[i]);
    return sizes;
  }

  for (std::size_t i = 0; i < n; ++i)
    sizes[i] = tracks[i].preferred;
  std::int64_t extra = available - sumPreferred;
  // Each pass either pins at least one track to its maximum or hands out all remaining space, so
  // the loop ends after at most n + 1 passes.
  while (extra > 0) {
    // Who takes spare space: tracks with a stretch factor, else expanding
    // ones, else any that can still grow.
    bool anyStretch = false;
    bool anyExpanding = false;
    for (std::size_t i = 0; i < n; ++i) {
      // Tracks already at their maximum do not count when choosing which group takes space.
      if (sizes[i] >= tracks[i].max) continue;
      anyStretch = anyStretch || tracks[i].stretch > 0;
      anyExpanding = anyExpanding || tracks[i].expanding;
    }
    std::int64_t weightSum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      weights[i] = 0;
      if (sizes[i] >= tracks[i].max) continue;
      if (anyStretch) {
        weights[i] = tracks[i].stretch;
      } else if (anyExpanding) {
        weights[i] = tracks[i].expanding ? 1 : 0;
      } else {
        weights[i] = 1;
      }
      weightSum += weights[i];
    }
    // No track can take space; the rest is left unused after the last track.
    if (weightSum == 0) break;

    // Tracks whose share would pass their maximum stop there; the rest is
    // shared out again among the others.
    std::int64_t taken = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (weights[i] == 0) continue;
      const std::int64_t room = tracks[i].max - sizes[i];
      // Compares extra * weight / weightSum with room without dividing. Example: extra 100, two
      // weight-1 tracks, the first with room 20: 100 ≥ 40, so it is pinned, taken is 20 and the
      // next pass shares 80. A pinned track's room is at most its proportional share, so taken
      // never exceeds extra.
      if (extra * weights[i] >= room * weightSum) {
        sizes[i] = tracks[i].max;
        taken += room;
      }
    }
    if (taken > 0) {
      extra -= taken;
      continue;
    }
    // No track hits its maximum here, so the proportional shares fit within every room.
    const auto shares = apportion(extra, weights);
    for (std::size_t i = 0; i < n; ++i)
      sizes[i] += static_cast<int>(shares[i]);
    extra = 0;
  }
  return sizes;
}

// Lengths and start positions of tracks laid end to end with spacing
// between the ones in use.
struct Tracks {
  // Indexed like the input extents, unused tracks included.
  std::vector<int> start;
  std::vector<int> length;
  int end(int index) const { return start[index] + length[index]; }
};

// Only used tracks get a length and a gap. An unused track gets length 0 and starts at the current
// position, so a span that begins or ends on it still covers a correct range. Example: used
// {true,false,true}, origin 0, length 100, spacing 6: the two used tracks share 94; track 1 starts
// at the end of track 0; track 2 starts 6 later.
Tracks arrange(const std::vector<Extent>& extents, const std::vector<bool>& used, int origin,
               int length, int spacing) {
  std::vector<Extent> usedExtents;
  for (std::size_t i = 0; i < extents.size(); ++i) {
    if (used[i]) usedExtents.push_back(extents[i]);
  }
  const int gaps = usedExtents.empty() ? 0 : static_cast<int>(usedExtents.size()) - 1;
  // The spacing is taken off before distributing; if it alone exceeds the length, tracks get 0.
  const std::vector<int> sizes = distribute(usedExtents, std::max(length - gaps * spacing, 0));
  Tracks tracks;
  tracks.start.assign(extents.size(), origin);
  tracks.length.assign(extents.size(), 0);
  int position = origin;
  std::size_t k = 0;
  for (std::size_t i = 0; i < extents.size(); ++i) {
    tracks.start[i] = position;
    if (!used[i]) continue;
    if (k > 0) {
      position += spacing;
      tracks.start[i] = position;
    }
    tracks.length[i] = sizes[k++];
    position += tracks.length[i];
  }
  return tracks;
}

// Both arguments are at most kUnbounded, so the int64 sum cannot overflow before the cap.
std::int64_t sumCapped(std::int64_t a, std::int64_t b) {
  return std::min(a + b, std::int64_t{kUnbounded});
}

}  // namespace

// The computations that read a node's settings.
struct Engine {
  // Target DPI for every scale() call; values are in pixels after scaling.
  int dpi;

  static int along(Size size, Axis axis) { return axis == Axis::H ? size.width : size.height; }
  static Align alignment(const Node& node, Axis axis) {
    return axis == Axis::H ? node.alignH_ : node.alignV_;
  }
  static bool expands(const Node& node, Axis axis) {
    return axis == Axis::H ? node.expandH_ : node.expandV_;
  }
  // Negative spacing counts as none.
  static int spacingOf(const Node& node) { return std::max(node.spacing_, 0); }

  int scale(int units) const { return scaleToDpi(units, dpi); }

  // The node's own limits, applied over what its content asks for.
  Extent bounded(const Node& node, Axis axis, Extent content) const {
    Extent e = content;
    e.min = std::max(e.min, scale(along(node.min_, axis)));
    // The node's maximum cannot pull the limit below the minimum. Example: content min 40 and node
    // max 30 give max 40.
    e.max = std::max(std::min(e.max, scale(along(node.max_, axis))), e.min);
    e.preferred =
        std::clamp(std::max(e.preferred, scale(along(node.preferred_, axis))), e.min, e.max);
    e.expanding = e.expanding || expands(node, axis);
    return e;
  }

  Extent own(const Node& node, Axis axis) const {
    switch (node.kind_) {
      case Node::Kind::Leaf:
      case Node::Kind::Spacer:
        // Leaves and spacers have no content: min 0, preferred 0, unbounded max, before their own
        // limits apply.
        return bounded(node, axis, Extent{});
      case Node::Kind::Box:
        return bounded(node, axis, boxContent(node, axis));
      case Node::Kind::Grid:
        return bounded(node, axis, gridContent(node, axis));
    }
    return {};
  }

  // What the node asks of the cell it sits in: an aligned node can sit in a
  // cell wider than its maximum.
  Extent inCell(const Node& node, Axis axis) const {
    Extent e = own(node, axis);
    // Only the cell's demand loosens; fit still sizes the node itself by its real maximum.
    if (alignment(node, axis) != Align::Fill) e.max = kUnbounded;
    return e;
  }

  int marginsAlong(const Node& node, Axis axis) const {
    return axis == Axis::H ? scale(node.margins_.left) + scale(node.margins_.right)
                           : scale(node.margins_.top) + scale(node.margins_.bottom);
  }

  Extent boxContent(const Node& box, Axis axis) const {
    // True when the box lays children out along `axis` (sum) rather than across it (maximum).
    const bool mainAxis = (box.orientation_ == Orientation::Horizontal) == (axis == Axis::H);
    Extent e;
    // Starts at 0 so sums and maxima build up from the children; reset to kUnbounded below if none
    // is visible.
    e.max = 0;
    int count = 0;
    for (const Node::Child& child : box.children_) {
      if (!child.node.visible_) continue;
      const Extent c = inCell(child.node, axis);
      if (mainAxis) {
        e.min = clampUnbounded(std::int64_t{e.min} + c.min);
        e.preferred = clampUnbounded(std::int64_t{e.preferred} + c.preferred);
        e.max = clampUnbounded(sumCapped(e.max, c.max));
      } else {
        e.min = std::max(e.min, c.min);
        e.preferred = std::max(e.preferred, c.preferred);
        e.max = std::max(e.max, c.max);
      }
      e.expanding = e.expanding || c.expanding;
      ++count;
    }
    if (count == 0) e.max = kUnbounded;
    // Example at 96 DPI: a horizontal box with preferred widths 80 and 40, spacing 6 and margins 9
    // each prefers 80 + 40 + 6 + 18 = 144.
    const int extra =
        marginsAlong(box, axis) + (mainAxis && count > 1 ? (count - 1) * scale(spacingOf(box)) : 0);
    e.min = clampUnbounded(std::int64_t{e.min} + extra);
    e.preferred = clampUnbounded(std::int64_t{e.preferred} + extra);
    e.max = clampUnbounded(sumCapped(e.max, extra));
    return e;
  }

  // The rows (axis V) or columns (axis H) of a grid and which of them hold
  // a visible item.
  std::vector<Extent> gridTracks(const Node& grid, Axis axis, std::vector<bool>& used) const {
    // Grid positions come from Child::row, column and spans, which Node::cell keeps at least 0 and
    // 1.
    const auto first = [axis](const Node::Child& c) { return axis == Axis::H ? c.column : c.row; };
    const auto span = [axis](const Node::Child& c) {
      return std::max(axis == Axis::H ? c.columnSpan : c.rowSpan, 1);
    };
    const std::vector<int>& stretch = axis == Axis::H ? grid.columnStretch_ : grid.rowStretch_;

    // Track count covers the stretch lists and every child, visible or not, so placeGrid can index
    // any child's tracks.
    std::size_t count = stretch.size();
    for (const Node::Child& c : grid.children_) {
      count = std::max(count, static_cast<std::size_t>(first(c) + span(c)));
    }
    std::vector<Extent> tracks(count);
    std::vector<bool> hasSingle(count, false);
    used.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) {
      // Maximum builds up from single-span items; tracks without one are made unbounded below.
      tracks[i].max = 0;
      tracks[i].stretch = i < stretch.size() ? std::max(stretch[i], 0) : 0;
    }
    for (const Node::Child& c : grid.children_) {
      if (!c.node.visible_) continue;
      const Extent e = inCell(c.node, axis);
      for (int i = first(c); i < first(c) + span(c); ++i) {
        // Spanning items mark every track they cover as used and pass on expansion, but only
        // single-span items set sizes here.
        used[i] = true;
        tracks[i].expanding = tracks[i].expanding || e.expanding;
      }
      if (span(c) != 1) continue;
      Extent& t = tracks[first(c)];
      hasSingle[first(c)] = true;
      t.min = std::max(t.min, e.min);
      t.preferred = std::max(t.preferred, e.preferred);
      t.max = std::max(t.max, e.max);
    }
    for (std::size_t i = 0; i < count; ++i) {
      // A track holding only spanning items, or none, does not limit the space it takes.
      if (!hasSingle[i]) tracks[i].max = kUnbounded;
    }

    // An item spanning several tracks widens them evenly when together they
    // are too small for it.
    const int gap = scale(spacingOf(grid));
    for (const Node::Child& c : grid.children_) {
      if (!c.node.visible_ || span(c) == 1) continue;
      const Extent e = inCell(c.node, axis);
      // `needed` is the item's min or preferred; `have` counts the spanned tracks plus the gaps
      // between them, so one gap is subtracted up front.
      const auto widen = [&](int Extent::*field, int needed) {
        std::int64_t have = -gap;
        std::vector<std::int64_t> weights(count, 0);
        for (int i = first(c); i < first(c) + span(c); ++i) {
          have += tracks[i].*field + gap;
          weights[i] = 1;
        }
        // Example: two columns preferring 30 and 40, gap 6, item preferring 100: have is 76, the
        // 24 missing pixels go 12 each, giving 42 and 52.
        const auto shares = apportion(needed - have, weights);
        for (std::size_t i = 0; i < count; ++i)
          tracks[i].*field += static_cast<int>(shares[i]);
      };
      // Minimums widen before preferred sizes, and each spanning item sees the widening of those
      // before it.
      widen(&Extent::min, e.min);
      widen(&Extent::preferred, e.preferred);
    }
    for (Extent& t : tracks) {
      // Keeps min ≤ preferred ≤ max for distribute after widening.
      t.preferred = std::max(t.preferred, t.min);
      t.max = std::max(t.max, t.preferred);
    }
    return tracks;
  }

  Extent gridContent(const Node& grid, Axis axis) const {
    std::vector<bool> used;
    const std::vector<Extent> tracks = gridTracks(grid, axis, used);
    Extent e;
    e.max = 0;
    int count = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      // Tracks without visible items add neither size nor spacing.
      if (!used[i]) continue;
      e.min = clampUnbounded(std::int64_t{e.min} + tracks[i].min);
      e.preferred = clampUnbounded(std::int64_t{e.preferred} + tracks[i].preferred);
      e.max = clampUnbounded(sumCapped(e.max, tracks[i].max));
      e.expanding = e.expanding || tracks[i].expanding;
      ++count;
    }
    if (count == 0) e.max = kUnbounded;
    const int extra =
        marginsAlong(grid, axis) + (count > 1 ? (count - 1) * scale(spacingOf(grid)) : 0);
    e.min = clampUnbounded(std::int64_t{e.min} + extra);
    e.preferred = clampUnbounded(std::int64_t{e.preferred} + extra);
    e.max = clampUnbounded(sumCapped(e.max, extra));
    return e;
  }

  // Where the node goes inside its cell, one direction at a time.
  std::pair<int, int> fit(const Node& node, Axis axis, int start, int length) const {
    const Extent e = own(node, axis);
    const Align a = alignment(node, axis);
    // Fill and expanding nodes take as much of the cell as their maximum allows; others take their
    // preferred size.
    int size = (a == Align::Fill || e.expanding) ? e.max : e.preferred;
    size = std::clamp(size, 0, std::max(length, 0));
    switch (a) {
      case Align::Fill:
      case Align::Start:
        return {start, size};
      case Align::Center:
        // Odd leftovers round down towards the start. Example: length 101, size 40 starts 30
        // pixels in.
        return {start + (length - size) / 2, size};
      case Align::End:
        return {start + length - size, size};
    }
    return {start, size};
  }

  Rect fitInCell(const Node& node, Rect cell) const {
    const auto [x, width] = fit(node, Axis::H, cell.x, cell.width);
    const auto [y, height] = fit(node, Axis::V, cell.y, cell.height);
    return {x, y, width, height};
  }

  // Margins are scaled separately; a rectangle smaller than its margins yields zero width or
  // height.
  Rect inside(const Node& layout, Rect rect) const {
    const int left = scale(layout.margins_.left);
    const int top = scale(layout.margins_.top);
    return {rect.x + left, rect.y + top,
            std::max(rect.width - left - scale(layout.margins_.right), 0),
            std::max(rect.height - top - scale(layout.margins_.bottom), 0)};
  }

  void place(const Node& node, Rect rect, Placement& out) const {
    // The recorded rectangle includes the node's margins; children are placed inside them.
    if (!node.id_.empty()) out[node.id_] = rect;
    if (node.kind_ == Node::Kind::Box) {
      placeBox(node, inside(node, rect), out);
    } else if (node.kind_ == Node::Kind::Grid) {
      placeGrid(node, inside(node, rect), out);
    }
  }

  void placeBox(const Node& box, Rect inner, Placement& out) const {
    const bool horizontal = box.orientation_ == Orientation::Horizontal;
    const Axis axis = horizontal ? Axis::H : Axis::V;
    std::vector<Extent> extents;
    std::vector<bool> used;
    for (const Node::Child& child : box.children_) {
      // Hidden children keep their index with an empty extent so tracks stay aligned with
      // children_.
      Extent e = child.node.visible_ ? inCell(child.node, axis) : Extent{};
      e.stretch = std::max(child.stretch, 0);
      extents.push_back(e);
      used.push_back(child.node.visible_);
    }
    const Tracks tracks =
        horizontal ? arrange(extents, used, inner.x, inner.width, scale(spacingOf(box)))
                   : arrange(extents, used, inner.y, inner.height, scale(spacingOf(box)));
    for (std::size_t i = 0; i < box.children_.size(); ++i) {
      if (!used[i]) continue;
      // Each child's cell spans the box's whole inner length across the layout direction.
      const Rect cell = horizontal ? Rect{tracks.start[i], inner.y, tracks.length[i], inner.height}
                                   : Rect{inner.x, tracks.start[i], inner.width, tracks.length[i]};
      const Node& child = box.children_[i].node;
      place(child, fitInCell(child, cell), out);
    }
  }

  void placeGrid(const Node& grid, Rect inner, Placement& out) const {
    std::vector<bool> usedColumns;
    std::vector<bool> usedRows;
    const std::vector<Extent> columnExtents = gridTracks(grid, Axis::H, usedColumns);
    const std::vector<Extent> rowExtents = gridTracks(grid, Axis::V, usedRows);
    const int gap = scale(spacingOf(grid));
    const Tracks columns = arrange(columnExtents, usedColumns, inner.x, inner.width, gap);
    const Tracks rows = arrange(rowExtents, usedRows, inner.y, inner.height, gap);
    for (const Node::Child& c : grid.children_) {
      if (!c.node.visible_) continue;
      const int lastColumn = c.column + std::max(c.columnSpan, 1) - 1;
      const int lastRow = c.row + std::max(c.rowSpan, 1) - 1;
      // A spanned cell runs from the first track's start to the last track's end, taking in the
      // gaps between.
      const Rect cell{columns.start[c.column], rows.start[c.row],
                      columns.end(lastColumn) - columns.start[c.column],
                      rows.end(lastRow) - rows.start[c.row]};
      place(c.node, fitInCell(c.node, cell), out);
    }
  }
};

bool Rect::overlaps(const Rect& other) const {
  if (empty() || other.empty()) return false;
  // Strict comparisons: rectangles that only touch at an edge do not overlap.
  return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
}

bool Rect::contains(const Rect& other) const {
  // No emptiness check, so an empty rectangle lying within the bounds counts as contained.
  return other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom();
}

int scaleToDpi(int units, int dpi) {
  if (units >= kUnbounded) return kUnbounded;
  // Adding 48 before dividing by 96 rounds halves up. Example: 9 units at 144 DPI is 13.5 and
  // becomes 14. Negative results clamp to 0.
  const std::int64_t scaled = (std::int64_t{units} * dpi + 48) / 96;
  return clampUnbounded(scaled);
}

int unitsFromPixels(int pixels, int dpi) {
  if (dpi <= 0 || pixels <= 0) return 0;
  // Rounds up. Example: 100 pixels at 144 DPI is 66.7 and becomes 67, which scales back to 101.
  return static_cast<int>((std::int64_t{pixels} * 96 + dpi - 1) / dpi);
}

Node Node::leaf(std::string id, Size preferred) {
  Node node(Kind::Leaf);
  node.id_ = std::move(id);
  node.preferred_ = preferred;
  return node;
}

Node Node::spacer(Orientation orientation) {
  Node node(Kind::Spacer);
  // Expands only along its own direction; across it the spacer asks for nothing.
  node.expandH_ = orientation == Orientation::Horizontal;
  node.expandV_ = orientation == Orientation::Vertical;
  return node;
}

Node Node::fixedSpacer(Orientation orientation, int length) {
  Node node(Kind::Spacer);
  if (orientation == Orientation::Horizontal) {
    node.fixedWidth(length);
  } else {
    node.fixedHeight(length);
  }
  return node;
}

Node Node::box(Orientation orientation) {
  Node node(Kind::Box);
  node.orientation_ = orientation;
  return node;
}

Node Node::grid() {
  return Node(Kind::Grid);
}

Node& Node::id(std::string id) {
  id_ = std::move(id);
  return *this;
}

Node& Node::preferred(Size size) {
  preferred_ = size;
  return *this;
}

Node& Node::minSize(Size size) {
  min_ = size;
  return *this;
}

Node& Node::maxSize(Size size) {
  max_ = size;
  return *this;
}

Node& Node::minWidth(int width) {
  min_.width = width;
  return *this;
}

Node& Node::maxWidth(int width) {
  max_.width = width;
  return *this;
}

Node& Node::fixedWidth(int width) {
  // Equal min, max and preferred make distribute and fit keep this length whatever the space.
  min_.width = max_.width = preferred_.width = width;
  return *this;
}

Node& Node::minHeight(int height) {
  min_.height = height;
  return *this;
}

Node& Node::maxHeight(int height) {
  max_.height = height;
  return *this;
}

Node& Node::fixedHeight(int height) {
  min_.height = max_.height = preferred_.height = height;
  return *this;
}

Node& Node::fixedSize(Size size) {
  fixedWidth(size.width);
  return fixedHeight(size.height);
}

Node& Node::expanding(bool horizontal, bool vertical) {
  expandH_ = horizontal;
  expandV_ = vertical;
  return *this;
}

Node& Node::align(Align horizontal, Align vertical) {
  alignH_ = horizontal;
  alignV_ = vertical;
  return *this;
}

Node& Node::visible(bool visible) {
  visible_ = visible;
  return *this;
}

Node& Node::margins(Margins margins) {
  margins_ = margins;
  return *this;
}

Node& Node::spacing(int spacing) {
  spacing_ = spacing;
  return *this;
}

Node& Node::add(Node item, int stretch) {
  // Grid position fields are unused by boxes and left at the first cell with span 1.
  children_.push_back(Child{std::move(item), 0, 0, 1, 1, stretch});
  return *this;
}

Node& Node::cell(Node item, int row, int column, int rowSpan, int columnSpan) {
  // Negative positions clamp to 0 and spans below 1 become 1, so grid indexing never goes
  // negative; grid items carry no stretch of their own.
  children_.push_back(Child{std::move(item), std::max(row, 0), std::max(column, 0),
                            std::max(rowSpan, 1), std::max(columnSpan, 1), 0});
  return *this;
}

Node& Node::rowStretch(int row, int stretch) {
  if (row < 0) return *this;
  // Grows the list with zero stretch so rows before `row` keep no stretch.
  if (rowStretch_.size() <= static_cast<std::size_t>(row)) rowStretch_.resize(row + 1, 0);
  rowStretch_[row] = stretch;
  return *this;
}

Node& Node::columnStretch(int column, int stretch) {
  if (column < 0) return *this;
  if (columnStretch_.size() <= static_cast<std::size_t>(column)) {
    columnStretch_.resize(column + 1, 0);
  }
  columnStretch_[column] = stretch;
  return *this;
}

Placement layOut(const Node& root, Rect client, int dpi) {
  const Engine engine{dpi};
  Placement placement;
  // A hidden root yields an empty placement.
  if (!root.isVisible()) return placement;
  // The root sits in the client rectangle by its own alignment and limits, like any child in its
  // cell.
  engine.place(root, engine.fitInCell(root, client), placement);
  return placement;
}

Size minimumSize(const Node& root, int dpi) {
  const Engine engine{dpi};
  // Includes the root's margins and spacing, since own counts them.
  return {engine.own(root, Axis::H).min, engine.own(root, Axis::V).min};
}

Size preferredSize(const Node& root, int dpi) {
  const Engine engine{dpi};
  return {engine.own(root, Axis::H).preferred, engine.own(root, Axis::V).preferred};
}

int fittedButtonWidth(int builtMax, int idealWidth) {
  // A little room beyond the ideal width keeps the text off the border.
  return std::max(builtMax, idealWidth + 4);
}

}  // namespace vexo::gui
