/*
 * Counts interrupts under one mutex. The first one cancels the token; later ones end the process
 * unless a report is being written.
 */
#include "app/interrupt.h"

namespace vexo::app {

bool InterruptPolicy::onInterrupt() {
  {
    std::lock_guard lock(mutex_);
    if (++interrupts_ > 1) {
      // While a report is being written, the second interrupt defers the end to endOutput, and a
      // third one ends the process at once.
      if (!writing_ || endAfterOutput_) return true;
      endAfterOutput_ = true;
      return false;
    }
  }
  // Outside the lock: cancelling runs the token's callbacks.
  token_.cancel();
  return false;
}

bool InterruptPolicy::interrupted() const {
  std::lock_guard lock(mutex_);
  return interrupts_ > 0;
}

void InterruptPolicy::beginOutput() {
  std::lock_guard lock(mutex_);
  writing_ = true;
}

bool InterruptPolicy::endOutput() {
  std::lock_guard lock(mutex_);
  writing_ = false;
  return endAfterOutput_;
}

}  // namespace vexo::app
