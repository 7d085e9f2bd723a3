#include "probe/slot_pool.h"

namespace vexo::probe {

bool SlotPool::acquire(const CancelToken& token) {
  CancelRegistration wake = token.onCancel([this] {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  ++waiting_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return free_ > 0 || token.done(); });
  --waiting_;
  if (free_ == 0) return false;
  --free_;
  return true;
}

void SlotPool::release() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  // Waiters for a slot and for a count of waiters share the variable.
  changed_.notify_all();
}

bool SlotPool::waitForWaiting(int count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return waiting_ >= count; });
}

}  // namespace vexo::probe
