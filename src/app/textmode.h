#pragma once

#include <string>

#include "app/options.h"

// Text mode: the information report and, with a profile, the test report on
// standard output, and the exit status for scripts.
namespace vexo::app {

// Prints the reports and returns the exit status. Ctrl+C (SIGINT or SIGTERM
// on Linux) stops the work as the window's Stop does, and the reports are
// printed with what there is; a second one ends the process at once.
int runCLI(const std::string& profile, const Options& opts);

}  // namespace vexo::app
