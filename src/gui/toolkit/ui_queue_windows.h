#pragma once

#include <windows.h>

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

}  // namespace vexo::gui
