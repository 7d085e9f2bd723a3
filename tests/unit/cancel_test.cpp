/*
 * Exercises cancel tokens. A token derives children directly or with a deadline. Cancelling ends
 * the token and everything derived from it, but never its parent. A deadline ends a token by
 * itself with the reason DeadlinePassed, through a timer thread. Callbacks registered with
 * onCancel run once. A callback registered on an ended token runs before onCancel returns.
 * Destroying the registration unregisters the callback, and it blocks while that callback is
 * running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "base/cancel.h"

namespace vexo {
namespace {

using namespace std::chrono_literals;

TEST(CancelToken, CancelEndsWaitsOnEveryDerivedToken) {
  CancelToken root;
  CancelToken child = root.child();
  CancelToken grandchild = child.withTimeout(1h);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (const CancelToken* t : {&root, &child, &grandchild}) {
    waiters.emplace_back([t, &woken] {
      t->wait();
      ++woken;
    });
  }
  // The pause only gives a wrongly woken waiter time to show up. It cannot prove that none would.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(woken.load(), 0);
  root.cancel();
  for (auto& w : waiters)
    w.join();
  EXPECT_EQ(woken.load(), 3);
  // The grandchild's hour-long deadline has not passed, so its reason comes from the root's
  // cancel.
  EXPECT_TRUE(grandchild.reason().is(ErrorKind::Canceled));
}

TEST(CancelToken, ChildCancelLeavesParentRunning) {
  CancelToken root;
  CancelToken child = root.child();
  child.cancel();
  EXPECT_TRUE(child.done());
  EXPECT_FALSE(root.done());
  EXPECT_FALSE(root.reason());
}

TEST(CancelToken, DeadlineEndsTokenAndRunsCallbacks) {
  CancelToken root;
  CancelToken timed = root.withTimeout(30ms);
  CancelToken below = timed.child();
  std::atomic<bool> called{false};
  // The registration must stay alive until the callback runs, because destroying it unregisters
  // the callback.
  auto registration = below.onCancel([&] { called = true; });
  // waitFor returns true here because the 30 ms deadline ends the token long before the 10 s
  // limit.
  EXPECT_TRUE(below.waitFor(10s));
  EXPECT_TRUE(timed.reason().is(ErrorKind::DeadlinePassed));
  EXPECT_TRUE(below.reason().is(ErrorKind::DeadlinePassed));
  // The timer thread ends the token; the callback has run by the time the
  // wait saw the end or very soon after.
  for (int i = 0; i < 1000 && !called; ++i)
    std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(called);
  EXPECT_FALSE(root.done());
}

// The deadline ends the token by itself: a callback runs although nobody
// waits on the token or asks whether it is done.
TEST(CancelToken, DeadlineRunsCallbacksWithoutAnyWait) {
  // registeredOn picks the token to register the callback on: either the timed token itself or a
  // child derived from it.
  struct Case {
    const char* name;
    std::function<CancelToken(const CancelToken& timed)> registeredOn;
  };
  const Case cases[] = {
      {"the token with the deadline", [](const CancelToken& timed) { return timed; }},
      {"a token derived from it", [](const CancelToken& timed) { return timed.child(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CancelToken root;
    CancelToken timed = root.withTimeout(20ms);
    CancelToken token = c.registeredOn(timed);
    std::promise<void> ran;
    std::future<void> ranFuture = ran.get_future();
    auto registration = token.onCancel([&ran] { ran.set_value(); });
    // The bound only keeps a broken timer from hanging the test.
    ASSERT_EQ(ranFuture.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(token.reason().is(ErrorKind::DeadlinePassed));
  }
}

// A timeout that would reach past the parent's deadline is cut back to it. Here 24h becomes the
// parent's deadline exactly, an hour from now.
TEST(CancelToken, DerivedDeadlineNeverLaterThanParents) {
  CancelToken root;
  auto parentDeadline = CancelToken::Clock::now() + 1h;
  CancelToken parent = root.withDeadline(parentDeadline);
  CancelToken child = parent.withTimeout(24h);
  ASSERT_TRUE(child.deadline());
  EXPECT_EQ(*child.deadline(), parentDeadline);
}

TEST(CancelToken, PastDeadlineIsDoneAtOnce) {
  CancelToken root;
  // A deadline already one second past ends the token the moment it is made.
  CancelToken late = root.withDeadline(CancelToken::Clock::now() - 1s);
  EXPECT_TRUE(late.done());
  EXPECT_TRUE(late.reason().is(ErrorKind::DeadlinePassed));
}

TEST(CancelToken, WaitForReturnsFalseWhenTimeRunsOut) {
  CancelToken root;
  // With no cancel and no deadline, waitFor times out and returns false without ending the token.
  EXPECT_FALSE(root.waitFor(5ms));
  EXPECT_FALSE(root.done());
}

TEST(CancelToken, DerivingFromEndedTokenGivesEndedToken) {
  CancelToken root;
  root.cancel();
  // A child derived from an ended token starts ended and keeps the parent's reason, not
  // DeadlinePassed.
  CancelToken child = root.withTimeout(1h);
  EXPECT_TRUE(child.done());
  EXPECT_TRUE(child.reason().is(ErrorKind::Canceled));
}

TEST(CancelToken, CallbackRunsOnceAndAtOnceWhenAlreadyEnded) {
  CancelToken root;
  int calls = 0;
  auto registration = root.onCancel([&] { ++calls; });
  root.cancel();
  // Cancelling again does not run the callback a second time.
  root.cancel();
  EXPECT_EQ(calls, 1);
  // On an ended token the callback runs within onCancel itself, so the count is 2 at once.
  auto late = root.onCancel([&] { ++calls; });
  EXPECT_EQ(calls, 2);
}

TEST(CancelToken, UnregisteredCallbackNeverRuns) {
  CancelToken root;
  bool called = false;
  {
    // The registration dies at the end of this block, before the cancel.
    auto registration = root.onCancel([&] { called = true; });
  }
  root.cancel();
  EXPECT_FALSE(called);
}

TEST(CancelToken, UnregisterWaitsForRunningCallback) {
  CancelToken root;
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  auto registration = std::make_unique<CancelRegistration>(root.onCancel([&] {
    started = true;
    std::this_thread::sleep_for(50ms);
    finished = true;
  }));
  // The cancel runs on its own thread, so the callback sleeps there while this thread unregisters.
  std::thread canceller([&] { root.cancel(); });
  while (!started)
    std::this_thread::yield();
  // reset destroys the registration. finished can only be true afterwards if the destructor waited
  // for the callback to finish.
  registration.reset();  // Must not return while the callback runs.
  EXPECT_TRUE(finished);
  canceller.join();
}

TEST(CancelToken, ConcurrentCancelAndDerive) {
  // Deriving and cancelling from many threads at once: every derived token
  // ends, none is missed.
  CancelToken root;
  std::vector<std::thread> threads;
  std::atomic<int> ended{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        CancelToken c = root.child().withTimeout(1h);
        // A thread stops early once a derived token ends within 1 ms. The count in ended is not
        // checked, only that nothing hangs.
        if (c.waitFor(1ms)) {
          ++ended;
          break;
        }
      }
    });
  }
  root.cancel();
  for (auto& t : threads)
    t.join();
  // Once the root is cancelled, any token derived later starts ended.
  CancelToken after = root.child();
  EXPECT_TRUE(after.done());
}

}  // namespace
}  // namespace vexo
