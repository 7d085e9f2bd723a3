#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

// Hands work from any thread to the user-interface thread.
namespace vexo::gui {

// Tells the user-interface thread that work is waiting, for example by
// posting a private message to the window. Called with the queue's lock
// held, so it must not block and must not call back into the queue.
class UiWaker {
 public:
  virtual ~UiWaker() = default;
  // False when the signal could not be sent; the next post tries again.
  virtual bool wake() = 0;
};

// A first-in first-out queue of functions run on the user-interface thread.
//
// Every function that `post` accepted runs exactly once, on the thread that
// calls `drain` and `close`, in posting order: `close` refuses further posts
// and then runs whatever is still waiting, so when the window calls it while
// it is being destroyed nothing accepted is lost and nothing runs after the
// window is gone. A function that `post` refused is never run.
class UiQueue {
 public:
  explicit UiQueue(UiWaker& waker) : waker_(waker) {}
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;
  // Functions still waiting here are dropped unrun: call `close` first.
  ~UiQueue() = default;

  // From any thread. False once the queue is closed.
  bool post(std::function<void()> work);

  // On the user-interface thread, when woken: runs the functions that were
  // waiting when it began, oldest first, and returns how many ran. Work
  // posted meanwhile wakes the thread again. A function that runs a message
  // loop of its own may drain again from inside; the order still holds.
  std::size_t drain();

  // On the user-interface thread, once: refuses further posts, then runs
  // everything still waiting. Returns how many ran. Calling it again does
  // nothing.
  std::size_t close();

  bool closed() const;

 private:
  // Takes the oldest waiting function; empty when none waits.
  std::function<void()> takeNext();

  UiWaker& waker_;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> waiting_;
  bool closed_ = false;
  // A wake-up is on its way and no drain has begun since.
  bool wakePending_ = false;
};

}  // namespace vexo::gui
