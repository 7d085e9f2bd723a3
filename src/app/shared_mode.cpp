/*
 * Every method takes the one mutex, so a restore cannot interleave with a change or with the
 * process ending. The stored setter is called with the original mode at most once per change,
 * because changed_ is cleared first.
 */
#include "app/shared_mode.h"

namespace vexo::app {

bool SharedModeChange::change(const SetMode& set, std::uint32_t original, std::uint32_t changed) {
  std::lock_guard lock(mutex_);
  if (ending_) return false;
  set_ = set;
  original_ = original;
  changed_ = true;
  set_(changed);
  return true;
}

void SharedModeChange::restore() {
  std::lock_guard lock(mutex_);
  if (!changed_) return;
  changed_ = false;
  set_(original_);
}

void SharedModeChange::processEnding() {
  std::lock_guard lock(mutex_);
  // ending_ is set even when nothing was changed, so any later change() returns false and sets
  // nothing.
  ending_ = true;
  if (!changed_) return;
  changed_ = false;
  set_(original_);
}

SharedModeChange& consoleOutputModeChange() {
  // Never destroyed: the process may end from any thread, at any moment.
  static SharedModeChange* change = new SharedModeChange;
  return *change;
}

}  // namespace vexo::app
