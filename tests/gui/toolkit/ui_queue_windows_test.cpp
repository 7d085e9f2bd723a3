// The user-interface queue woken by a window message: work posted from
// other threads runs in the window's message loop, in order.

#include "gui/toolkit/ui_queue_windows.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gui/toolkit/handles_windows.h"

namespace vexo::gui {
namespace {

// Lets the window procedure reach the queue. It is set only while the queue is alive and cleared
// before the queue goes out of scope, so a late message finds null instead of a destroyed queue.
UiQueue* gQueue = nullptr;

LRESULT CALLBACK queueWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The queue's wake-up message drains the queue on the thread that pumps this window's messages.
  // Every other message gets the default handling.
  if (message == kUiQueueMessage && gQueue != nullptr) {
    gQueue->drain();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

TEST(UiQueueWindows, RunsPostedWorkInTheMessageLoop) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = queueWindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VexoUiQueueTest";
  ::RegisterClassW(&windowClass);
  // HWND_MESSAGE makes a message-only window: it receives posted messages but is never shown.
  WindowHandle window(::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr));
  if (!window) GTEST_SKIP() << "no windows here: error " << ::GetLastError();

  WindowMessageWaker waker(window.get());
  UiQueue queue(waker);
  gQueue = &queue;
  const DWORD uiThread = ::GetCurrentThreadId();
  constexpr int kCount = 2000;
  std::vector<int> ran;
  bool wrongThread = false;
  std::thread poster([&] {
    for (int i = 0; i < kCount; ++i) {
      ASSERT_TRUE(queue.post([&, i] {
        if (::GetCurrentThreadId() != uiThread) wrongThread = true;
        ran.push_back(i);
      }));
    }
  });
  MSG message;
  // Pumps messages on this thread until all kCount functions have run. Since the drains happen
  // inside this loop, ran is only written here.
  while (static_cast<int>(ran.size()) < kCount && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::DispatchMessageW(&message);
  }
  poster.join();
  // Everything already ran in the loop, so close finds nothing left and returns 0.
  EXPECT_EQ(queue.close(), 0u);
  gQueue = nullptr;

  ASSERT_EQ(static_cast<int>(ran.size()), kCount);
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(ran[i], i);
  EXPECT_FALSE(wrongThread);
}

}  // namespace
}  // namespace vexo::gui
