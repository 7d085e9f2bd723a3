#pragma once

#include <string>

#include "app/options.h"
#include "base/cancel.h"
#include "base/error.h"
#include "config/profile.h"
#include "netinfo/info.h"

// Text mode: the information report and, with a profile, the test report on
// standard output, and the exit status for scripts.
namespace vexo::app {

// Prints the reports and returns the exit status. Ctrl+C (SIGINT or SIGTERM
// on Linux) stops the work as the window's Stop does, and the reports are
// printed with what there is; a second one ends the process at once.
int runCLI(const std::string& profile, const options& opts);

// The public address under one overall deadline: every service may use its
// whole time-out.
WithError<std::string> fetchPublic(const options& opts);
// The same, ended early when `token` ends.
WithError<std::string> fetchPublic(const options& opts, const CancelToken& token);

// The placeholder values of test items and the link button.
config::Values checkVars(const netinfo::Info& info);

// The title with <hostname> and <ip> filled in; without an Info only the
// computer name is known.
std::string expandTitle(const std::string& title, const netinfo::Info* info);

}  // namespace vexo::app
