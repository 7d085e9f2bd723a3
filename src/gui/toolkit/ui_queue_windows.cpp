#include "gui/toolkit/ui_queue_windows.h"

namespace vexo::gui {

bool WindowMessageWaker::wake() {
  // PostMessageW does not wait for the window's thread, so it is safe under
  // the queue's lock. It fails when the thread's message queue is full.
  return window_ != nullptr && ::PostMessageW(window_, message_, 0, 0) != 0;
}

}  // namespace vexo::gui
