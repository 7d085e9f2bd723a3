#pragma once

#include <span>
#include <string>

#include "app/options.h"
#include "base/error.h"

namespace vexo::app {

// The program: brings up the catalog, parses the arguments (without the
// program's own name) and takes one road: the version line, text mode or
// the window. Returns the exit status.
int run(std::span<const std::string> args);

// Text mode: prints the reports and returns the exit status.
int runCLI(const std::string& profile, const options& opts);

// The window; returns when it closes.
Error runGUI(const options& opts);

}  // namespace vexo::app
