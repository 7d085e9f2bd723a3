// Work handed to threads that no caller waits for.

#include "base/background.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vexo {
namespace {

using namespace std::chrono_literals;

// Only guards against a wait that hangs; no test relies on it.
constexpr auto kHangLimit = 30s;

struct Tally {
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;
  bool gateOpen = false;

  void count() {
    {
      std::lock_guard lock(mutex);
      ++done;
    }
    changed.notify_all();
  }
  bool waitFor(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kHangLimit, [&] { return done >= count; });
  }
};

// Each work has just ended and its thread is still leaving when the next
// one starts: that is where a threads library that reuses thread records
// can lose a thread.
TEST(RunInBackground, EveryWorkRunsWhileTheLastOneIsLeaving) {
  auto tally = std::make_shared<Tally>();
  constexpr int kWorks = 1000;
  for (int i = 0; i < kWorks; ++i) {
    ASSERT_FALSE(runInBackground([tally] { tally->count(); }));
    ASSERT_TRUE(tally->waitFor(i + 1)) << "work " << i << " never ran";
  }
  EXPECT_TRUE(tally->waitFor(kWorks));
}

TEST(RunInBackground, AWorkStillRunningHoldsUpNoOther) {
  auto tally = std::make_shared<Tally>();
  ASSERT_FALSE(runInBackground([tally] {
    std::unique_lock lock(tally->mutex);
    tally->changed.wait(lock, [&] { return tally->gateOpen; });
  }));
  ASSERT_FALSE(runInBackground([tally] { tally->count(); }));
  EXPECT_TRUE(tally->waitFor(1));
  {
    std::lock_guard lock(tally->mutex);
    tally->gateOpen = true;
  }
  tally->changed.notify_all();
}

}  // namespace
}  // namespace vexo
