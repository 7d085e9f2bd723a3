#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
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

// The error of a system call that just failed: what, then errno's text.
Error systemError(const std::string& what);

// Moves the calling thread into the named network namespace.
Error enterNetworkNamespace(const std::string& name);

// Runs `body` in a forked child and collects the text it returns through
// a pipe. An error of the body ends the child with a failure; the result
// is then an error, as when the child cannot start or does not finish.
WithError<std::string> runInChild(const std::function<WithError<std::string>()>& body);

// Network namespaces made by one test, named after the process and a count
// so that no two ever meet; removed again, newest first, when the holder
// goes.
class TestNamespaces {
 public:
  explicit TestNamespaces(const std::string& prefix);
  TestNamespaces(const TestNamespaces&) = delete;
  TestNamespaces& operator=(const TestNamespaces&) = delete;
  ~TestNamespaces();

  // Makes a namespace for each role, in order; the reason when one cannot
  // be made (the test then skips), else empty.
  std::string make(const std::vector<std::string>& roles);
  // The full name of a role's namespace.
  std::string name(const std::string& role) const { return stem_ + "-" + role; }
  // What every name starts with, for other things the test makes.
  const std::string& stem() const { return stem_; }

 private:
  std::string stem_;
  std::vector<std::string> made_;
};

// Runs `ip -n name arguments`; a failure names the command and its output.
::testing::AssertionResult ipIn(const std::string& name, const std::string& arguments);

}  // namespace vexo::testing
