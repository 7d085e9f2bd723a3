#pragma once

#include <windows.h>

// How the system wants the window's self-drawn parts coloured. With a
// high-contrast theme every self-drawn part takes the system's colours;
// otherwise the window's own colours stay.
namespace vexo::gui {

class Appearance {
 public:
  virtual ~Appearance() = default;
  virtual bool highContrast() const = 0;
  // A system colour by its COLOR_* index.
  virtual COLORREF systemColour(int index) const = 0;
};

// What the system says now: SPI_GETHIGHCONTRAST and GetSysColor.
class SystemAppearance final : public Appearance {
 public:
  bool highContrast() const override;
  COLORREF systemColour(int index) const override;
};

// The one the program uses when nothing else is given.
const Appearance& systemAppearance();

}  // namespace vexo::gui
