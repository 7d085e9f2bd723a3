/*
 * Answers each question from the system at the moment of the call, keeping nothing;
 * systemAppearance hands out one function-local static instance shared by the whole program.
 */
#include "gui/toolkit/appearance_windows.h"

namespace vexo::gui {

bool SystemAppearance::highContrast() const {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  // A failed query counts as no high contrast.
  if (!::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0)) return false;
  return (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

COLORREF SystemAppearance::systemColour(int index) const {
  return ::GetSysColor(index);
}

const Appearance& systemAppearance() {
  static const SystemAppearance system;
  return system;
}

}  // namespace vexo::gui
