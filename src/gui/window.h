#pragma once

#include "app/options.h"
#include "base/error.h"

namespace vexo::gui {

// Opens the main window with the options and returns when it closes; an
// error when the window could not be made.
Error runGUI(const app::options& opts);

}  // namespace vexo::gui
