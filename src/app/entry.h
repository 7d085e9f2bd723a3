#pragma once

#include <span>
#include <string>

#include "app/options.h"
#include "base/error.h"

namespace vexo::app {

// Opens the window with the options and returns when it closes. The
// program passes it in, so that this layer knows nothing of the window.
using WindowRoad = Error (*)(const options& opts);

// The program: brings up the catalog, parses the arguments (without the
// program's own name) and takes one road: the version line, text mode or
// the window. Returns the exit status.
int run(std::span<const std::string> args, WindowRoad openWindow);

}  // namespace vexo::app
