// The user-interface queue: work from any thread runs on one thread, in
// posting order, exactly once, and never after the queue is closed.

#include "gui/toolkit/ui_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vexo::gui {
namespace {

using namespace std::chrono_literals;

// Counts wake-ups and lets a test refuse them.
class CountingWaker : public UiWaker {
 public:
  bool wake() override {
    ++wakes;
    return !refuse;
  }
  int wakes = 0;
  bool refuse = false;
};

// Stands in for the window's message queue: a wake-up is a message that
// the user-interface thread waits for.
class SignalWaker : public UiWaker {
 public:
  bool wake() override {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    changed_.notify_one();
    return true;
  }
  // Waits for a wake-up or for `stop`; false when stopped without one.
  bool wait(const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    while (!signalled_ && !stop)
      changed_.wait_for(lock, 1ms);
    const bool woken = signalled_;
    signalled_ = false;
    return woken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

TEST(UiQueue, RunsWorkInPostingOrderWhenDrained) {
  CountingWaker waker;
  UiQueue queue(waker);
  std::vector<int> ran;
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(queue.post([&ran, i] { ran.push_back(i); }));
  EXPECT_TRUE(ran.empty()) << "nothing runs before the drain";
  EXPECT_EQ(queue.drain(), 5u);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(queue.drain(), 0u);
}

TEST(UiQueue, WakesOnceUntilTheNextDrainBegins) {
  CountingWaker waker;
  UiQueue queue(waker);
  queue.post([] {});
  queue.post([] {});
  queue.post([] {});
  EXPECT_EQ(waker.wakes, 1);
  queue.drain();
  queue.post([] {});
  EXPECT_EQ(waker.wakes, 2);
}

TEST(UiQueue, AFailedWakeUpIsTriedAgainByTheNextPost) {
  CountingWaker waker;
  UiQueue queue(waker);
  waker.refuse = true;
  queue.post([] {});
  waker.refuse = false;
  queue.post([] {});
  EXPECT_EQ(waker.wakes, 2);
  EXPECT_EQ(queue.drain(), 2u);
}

TEST(UiQueue, WorkPostedWhileDrainingWaitsForTheNextWakeUp) {
  CountingWaker waker;
  UiQueue queue(waker);
  std::vector<int> ran;
  queue.post([&] {
    ran.push_back(1);
    queue.post([&] { ran.push_back(3); });
  });
  queue.post([&] { ran.push_back(2); });
  EXPECT_EQ(queue.drain(), 2u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(waker.wakes, 2) << "the work posted during the drain woke the thread again";
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// A function that opens a message loop (a menu, a message box) lets the
// window drain again from inside it; the rest still runs in order, once.
TEST(UiQueue, ADrainFromInsideAFunctionKeepsTheOrder) {
  CountingWaker waker;
  UiQueue queue(waker);
  std::vector<int> ran;
  queue.post([&] {
    ran.push_back(1);
    queue.drain();
    ran.push_back(10);
  });
  queue.post([&] { ran.push_back(2); });
  queue.post([&] { ran.push_back(3); });
  queue.drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 10}));
  EXPECT_EQ(queue.drain(), 0u);
}

TEST(UiQueue, CloseRunsWhatWaitsAndRefusesTheRest) {
  CountingWaker waker;
  UiQueue queue(waker);
  std::vector<int> ran;
  queue.post([&] { ran.push_back(1); });
  queue.post([&] {
    ran.push_back(2);
    EXPECT_FALSE(queue.post([&] { ran.push_back(99); })) << "posted while closing";
  });
  EXPECT_EQ(queue.close(), 2u);
  EXPECT_TRUE(queue.closed());
  EXPECT_FALSE(queue.post([&] { ran.push_back(100); }));
  EXPECT_EQ(queue.drain(), 0u);
  EXPECT_EQ(queue.close(), 0u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(waker.wakes, 1) << "no wake-up after closing";
}

TEST(UiQueue, RefusesAnEmptyFunction) {
  CountingWaker waker;
  UiQueue queue(waker);
  EXPECT_FALSE(queue.post(nullptr));
  EXPECT_EQ(waker.wakes, 0);
}

// Several threads post while the user-interface thread drains on every
// wake-up and finally closes the queue mid-stream: every accepted function
// runs exactly once, on that thread, before close returns, and each
// thread's functions run in the order that thread posted them.
TEST(UiQueue, ManyPostersOneUserInterfaceThread) {
  SignalWaker waker;
  UiQueue queue(waker);
  constexpr int kPosters = 4;
  constexpr int kPerPoster = 5000;

  std::vector<std::vector<int>> ranByPoster(kPosters);  // written on the UI thread only
  std::atomic<int> accepted{0};
  std::atomic<bool> gone{false};
  std::atomic<bool> stop{false};
  std::atomic<int> postersDone{0};
  std::thread::id uiThread;
  bool wrongThread = false;
  bool ranAfterClose = false;

  std::thread ui([&] {
    uiThread = std::this_thread::get_id();
    // Drain until half of the work has been accepted, then close while the
    // posters are still at it.
    while (accepted.load() < kPosters * kPerPoster / 2) {
      if (waker.wait(stop)) queue.drain();
    }
    queue.close();
    gone = true;
  });

  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kPerPoster; ++i) {
        const bool ok = queue.post([&, p, i] {
          if (std::this_thread::get_id() != uiThread) wrongThread = true;
          if (gone) ranAfterClose = true;
          ranByPoster[p].push_back(i);
        });
        if (!ok) break;
        ++accepted;
      }
      ++postersDone;
    });
  }
  for (std::thread& t : posters)
    t.join();
  stop = true;
  ui.join();

  int ran = 0;
  for (int p = 0; p < kPosters; ++p) {
    const std::vector<int>& seq = ranByPoster[p];
    for (std::size_t k = 0; k < seq.size(); ++k) {
      ASSERT_EQ(seq[k], static_cast<int>(k)) << "poster " << p << " lost or reordered work";
    }
    ran += static_cast<int>(seq.size());
  }
  EXPECT_EQ(ran, accepted.load()) << "every accepted function ran once";
  EXPECT_FALSE(wrongThread);
  EXPECT_FALSE(ranAfterClose);
  EXPECT_TRUE(queue.closed());
}

}  // namespace
}  // namespace vexo::gui
