#pragma once

#include <span>
#include <string>

#include "app/entry.h"

namespace vexo::app {

// The window program of the console companion: vexo.exe in the companion's
// own folder.
std::string windowProgramPath();

// Starts the program at the path with the arguments, in the same working
// folder, without a console and without waiting for it.
class WindowProgramAt : public WindowProgram {
 public:
  explicit WindowProgramAt(std::string path) : path_(std::move(path)) {}
  Error start(std::span<const std::string> args) override;

 private:
  std::string path_;
};

}  // namespace vexo::app
