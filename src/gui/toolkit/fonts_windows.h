#pragma once

#include <windows.h>

#include <string>

#include "gui/toolkit/handles_windows.h"

// Every font the window makes: one rule for the height from points and DPI
// (fontHeightForPoints), one set of creation flags.
namespace vexo::gui {

enum class FontWeight { Normal, Bold };
// A fixed-pitch family for text laid out in columns.
enum class FontPitch { Variable, Fixed };

// A font of `family` at `points` for `dpi`; null when the system could not
// make it, and the control then keeps the font it has.
FontHandle makeFont(const std::string& family, int points, int dpi,
                    FontWeight weight = FontWeight::Normal, FontPitch pitch = FontPitch::Variable);

}  // namespace vexo::gui
