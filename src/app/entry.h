#pragma once

#include <span>
#include <string>

#include "app/options.h"
#include "base/error.h"

namespace vexo::app {

// The window as the program passes it in, so that this layer knows nothing
// of it.
class WindowOpener {
 public:
  virtual ~WindowOpener() = default;
  // Whether this process may open its window. False when another instance
  // has it; that one has been brought to the front, and this process ends
  // with status 0. Asked before the configuration is read.
  virtual bool acquireSingleInstance() = 0;
  // Opens the window with the options and returns when it closes. The
  // window sets up the HTTP and DNS client libraries before its first work
  // that may use them.
  virtual Error open(const Options& opts) = 0;
};

// The program: brings up the catalog, parses the arguments (without the
// program's own name) and takes one road: the version line, text mode or
// the window. Returns the exit status.
int run(std::span<const std::string> args, WindowOpener& window);

// Starts the window program with the given arguments without waiting for
// it.
class WindowProgram {
 public:
  virtual ~WindowProgram() = default;
  virtual Error start(std::span<const std::string> args) = 0;
};

// The console companion of the window program, for consoles that should
// wait for the report: the same flags and text roads as `run`, in the
// console it was given; the window road starts the window program with the
// same arguments and returns 0 at once (1, with the reason on standard
// error, when it cannot be started).
int runCompanion(std::span<const std::string> args, WindowProgram& program);

}  // namespace vexo::app
