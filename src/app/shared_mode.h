#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace vexo::app {

// A mode changed for a moment on something the process shares with others:
// the console's output mode, which belongs to the console and so to the
// shell and every program on it. The change is undone before the process
// ends, however it ends: the end of the process puts back a change in
// progress, and no change is made after it.
class SharedModeChange {
 public:
  using SetMode = std::function<void(std::uint32_t mode)>;

  // Sets `changed` in place of `original`; false, and nothing set, once
  // the process is ending.
  bool change(const SetMode& set, std::uint32_t original, std::uint32_t changed);
  // Puts back the mode the change replaced, unless the end of the process
  // has done so.
  void restore();
  // The process is about to end: a change in progress is undone, and no
  // further one is made. Called by whatever ends the process, before it
  // does.
  void processEnding();

 private:
  std::mutex mutex_;
  bool ending_ = false;
  bool changed_ = false;
  SetMode set_;
  std::uint32_t original_ = 0;
};

// The console output mode's change, one for the process. Never destroyed.
SharedModeChange& consoleOutputModeChange();

}  // namespace vexo::app
