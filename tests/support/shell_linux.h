#pragma once

#include <string>

#include "base/fd_linux.h"

// Helpers for the Linux tests that build network namespaces.
namespace vexo::testing {

using posix::UniqueFd;

struct CommandResult {
  int status = -1;     // The exit status; -1 when the command did not run or end.
  std::string output;  // Standard output and standard error together.
};

// Runs a command through the shell and waits for it.
CommandResult shell(const std::string& command);

}  // namespace vexo::testing
