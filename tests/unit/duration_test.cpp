/*
 * Checks that durations built from configured counts saturate at the ends of the nanosecond range
 * instead of wrapping, that deadlines clamp to the ends of the steady clock, and that cancel
 * tokens treat time-outs too long for the clock as having no deadline. Each table test pairs a
 * computed value with the expected one and names the case in the failure message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

#include "base/cancel.h"
#include "base/duration.h"

namespace vexo {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// The extremes of a 64-bit count, the widest values a configuration can hand to the converters.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct ConversionCase {
  const char* name;
  nanoseconds got;
  nanoseconds want;
};

// A millisecond count fits while count × 1,000,000 stays at or below kMax
// (9,223,372,036,854,775,807). For example, 9,223,372,036,854 ms gives 9,223,372,036,854,000,000
// ns, while one more millisecond passes kMax and clamps to nanoseconds::max(). Seconds scale by
// 1,000,000,000 in the same way, and kMax / 2 + 1 doubled is kMax + 1, so it clamps too.
TEST(Duration, ConfiguredCountsSaturateAtTheEdges) {
  const ConversionCase cases[] = {
      {"0 ms", fromMilliseconds(0), 0ns},
      {"1 ms", fromMilliseconds(1), 1ms},
      {"-1 ms", fromMilliseconds(-1), -1ms},
      {"largest ms that fits", fromMilliseconds(9'223'372'036'854),
       nanoseconds(9'223'372'036'854'000'000)},
      {"smallest ms that overflows", fromMilliseconds(9'223'372'036'855), nanoseconds::max()},
      {"ten trillion ms", fromMilliseconds(10'000'000'000'000), nanoseconds::max()},
      {"largest ms a configuration holds", fromMilliseconds(kMax), nanoseconds::max()},
      {"most negative ms", fromMilliseconds(kMin), nanoseconds::min()},
      {"0 s", fromSeconds(0), 0ns},
      {"1 s", fromSeconds(1), 1s},
      {"largest s that fits", fromSeconds(9'223'372'036), nanoseconds(9'223'372'036'000'000'000)},
      {"smallest s that overflows", fromSeconds(9'223'372'037), nanoseconds::max()},
      {"largest s a configuration holds", fromSeconds(kMax), nanoseconds::max()},
      {"3 s three times", saturatingTimes(3s, 3), 9s},
      {"a time-out taken too often", saturatingTimes(fromSeconds(kMax), 3), nanoseconds::max()},
      {"just over half, twice", saturatingTimes(nanoseconds(kMax / 2 + 1), 2), nanoseconds::max()},
      {"once", saturatingTimes(nanoseconds(kMax), 1), nanoseconds(kMax)},
      {"std::chrono minutes", saturatingNanoseconds(std::chrono::minutes(kMax / 60)),
       nanoseconds::max()},
  };
  for (const ConversionCase& c : cases)
    EXPECT_EQ(c.got, c.want) << c.name;
}

struct DeadlineCase {
  const char* name;
  SteadyClock::time_point from;
  nanoseconds after;
  SteadyClock::time_point want;
};

// Adding to a time point clamps to the clock's last or first point rather than wrapping, and a
// start already at the end stays there.
TEST(Duration, DeadlinesStopAtTheEndsOfTheClock) {
  const SteadyClock::time_point hour(1h);
  const SteadyClock::time_point last = SteadyClock::time_point::max();
  const SteadyClock::time_point first = SteadyClock::time_point::min();
  const DeadlineCase cases[] = {
      {"near", hour, 1s, hour + 1s},
      {"zero", hour, 0ns, hour},
      {"back", hour, -1s, hour - 1s},
      {"longest duration", hour, nanoseconds::max(), last},
      {"one past the end", last - 1ns, 2ns, last},
      {"exactly the end", last - 1ns, 1ns, last},
      {"from the end", last, 1s, last},
      {"before the start", first + 1ns, -2ns, first},
  };
  for (const DeadlineCase& c : cases)
    EXPECT_EQ(c.want, deadlineAfter(c.from, c.after)) << c.name;
  // A timeout too long for the clock gives kNoDeadline rather than a clamped point.
  EXPECT_EQ(deadlineIn(fromMilliseconds(kMax)), kNoDeadline);
}

// ---- Tokens with deadlines far away ----

TEST(Duration, TimeOutsPastTheEndOfTheClockAreNoDeadline) {
  CancelToken root;
  // Each of these timeouts reaches the nanosecond maximum, so the token gets no deadline, is not
  // done, and a short wait simply times out and returns false.
  for (nanoseconds timeout : {nanoseconds::max(), fromMilliseconds(kMax), fromSeconds(kMax)}) {
    CancelToken token = root.withTimeout(timeout);
    EXPECT_FALSE(token.deadline());
    EXPECT_FALSE(token.done());
    EXPECT_FALSE(token.waitFor(10ms));
  }
  EXPECT_FALSE(root.withDeadline(kNoDeadline).deadline());
  // A child keeps its parent's real deadline.
  CancelToken bounded = root.withTimeout(1h);
  EXPECT_EQ(bounded.withTimeout(nanoseconds::max()).deadline(), bounded.deadline());
}

// A deadline far away but on the clock is kept; waits before it end by
// their own time or by a cancel, neither early nor never.
TEST(Duration, FarDeadlinesAreKeptAndWaitsBeforeThemEndNormally) {
  CancelToken root;
  const SteadyClock::time_point far = kNoDeadline - 1h;
  CancelToken token = root.withDeadline(far);
  EXPECT_EQ(token.deadline(), far);
  EXPECT_FALSE(token.waitFor(20ms));

  // The thread holds a copy of root, and cancelling that copy reaches token, so copies share
  // cancel state. The jthread joins when the test ends.
  std::jthread canceller([root] {
    std::this_thread::sleep_for(50ms);
    root.cancel();
  });
  // Only the cancel ends a wait this long.
  EXPECT_TRUE(token.waitFor(nanoseconds::max()));
  // The reason tells a cancel apart from a passed deadline.
  EXPECT_TRUE(token.reason().is(ErrorKind::Canceled));
}

}  // namespace
}  // namespace vexo
