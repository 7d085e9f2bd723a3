#pragma once

#include <windows.h>

#include <functional>
#include <utility>

#include "gui/toolkit/services.h"
#include "gui/toolkit/ui_queue.h"

// The user-interface queue's wake-up on Windows: a private message posted to
// the window, whose window procedure then drains the queue.
namespace vexo::gui {

// The message that asks the window to run its queued work.
inline constexpr UINT kUiQueueMessage = WM_APP + 1;

class WindowMessageWaker : public UiWaker {
 public:
  explicit WindowMessageWaker(HWND window = nullptr, UINT message = kUiQueueMessage)
      : window_(window), message_(message) {}
  // Set once the window exists, before anything can be posted.
  void setWindow(HWND window) { window_ = window; }
  bool wake() override;

 private:
  HWND window_;
  UINT message_;
};

// The user-interface thread's queue, woken by a message to its window.
// It outlives the window: background work may still post to it after the
// window has gone, and it refuses that work once the window has closed it.
class WindowQueue final : public UiPoster {
 public:
  WindowQueue() : queue_(waker_) {}
  // Work refused by a closed queue is dropped: its window is gone.
  void post(std::function<void()> work) override { queue_.post(std::move(work)); }
  UiQueue& queue() { return queue_; }
  WindowMessageWaker& waker() { return waker_; }

 private:
  WindowMessageWaker waker_;
  UiQueue queue_;
};

}  // namespace vexo::gui
