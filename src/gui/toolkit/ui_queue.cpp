#include "gui/toolkit/ui_queue.h"

#include <utility>

namespace vexo::gui {

bool UiQueue::post(std::function<void()> work) {
  if (!work) return false;
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  waiting_.push_back(std::move(work));
  // One wake-up at a time is enough: the drain it causes takes everything.
  // It is sent under the lock so that none can follow `close`.
  if (!wakePending_) wakePending_ = waker_.wake();
  return true;
}

std::function<void()> UiQueue::takeNext() {
  std::lock_guard lock(mutex_);
  if (waiting_.empty()) return {};
  std::function<void()> work = std::move(waiting_.front());
  waiting_.pop_front();
  return work;
}

std::size_t UiQueue::drain() {
  std::size_t due = 0;
  {
    std::lock_guard lock(mutex_);
    // From here on a post must wake the thread again.
    wakePending_ = false;
    due = waiting_.size();
  }
  // One at a time, so that a drain from inside one of the functions goes on
  // with the next one in line. Work posted after the start waits for the
  // next wake-up, so that a steady stream of posts cannot starve the
  // window's other messages.
  std::size_t ran = 0;
  while (ran < due) {
    std::function<void()> work = takeNext();
    if (!work) break;
    ++ran;
    work();
  }
  return ran;
}

std::size_t UiQueue::close() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return 0;
    closed_ = true;
  }
  std::size_t ran = 0;
  while (std::function<void()> work = takeNext()) {
    ++ran;
    work();
  }
  return ran;
}

bool UiQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace vexo::gui
