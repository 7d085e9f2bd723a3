#pragma once

#include <ostream>

#include "gui/toolkit/layout.h"

// Readable rectangles and sizes in test failure messages.
namespace vexo::gui {

inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

inline std::ostream& operator<<(std::ostream& out, const Size& s) {
  return out << s.width << " x " << s.height;
}

}  // namespace vexo::gui
