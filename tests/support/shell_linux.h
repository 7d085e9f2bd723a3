#pragma once

#include <chrono>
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

// Writes all of the text, for a child process reporting through a pipe.
void writeAll(int fd, const std::string& text);

// Reads until the writer closes; false when the time limit passed first
// (a guard against a child that hangs; no test relies on its length).
bool readAll(int fd, std::string& out, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace vexo::testing
