#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/console.h"
#include "probe/result.h"

// The progress line of text mode: what the program is doing right now,
// rewritten in place on a terminal.
namespace vexo::app {

class ProgressLine {
 public:
  // Without a status line nothing is ever shown.
  explicit ProgressLine(StatusLine* line) : line_(line) {}

  // Shows the text unless it is the one already shown. May be called from
  // several threads at once.
  void show(const std::string& text);
  // Clears the line, before a report is printed.
  void clear();

 private:
  StatusLine* line_;
  std::mutex mutex_;
  std::string shown_;
};

// The progress of a run: how many items have ended and how many are
// running, while testing or, once the run was cancelled, while stopping.
std::string runProgress(const std::vector<probe::Result>& results, bool stopping);

}  // namespace vexo::app
