/*
 * Tests connectWithResends against ScriptedAttempts, a fake ConnectAttempts whose clock moves only
 * inside wait, so each case runs at once however many seconds it spans. A script says how each
 * attempt ends and how long after its start; connectWithResends calls start for attempt 0, 1, 2
 * and so on, and calls wait with a time bound in between. Each case then checks three things: the
 * peer or error text, the fake time at which the connection ended, and the time each attempt
 * started. The expected start times show resends after one second, with the gap doubling each
 * time, at most eight attempts, and a single attempt when the system resends by itself.
 */
#include "probe/connect_retry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vexo::probe {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A negative duration used only as a marker: wait skips any attempt scripted with it, so that
// attempt never ends.
constexpr milliseconds kNever{-1};

// What the network does with one attempt: how it ends and how long after
// its start; kNever for a segment that is lost without the system ever
// giving up on it.
struct Scripted {
  // The defaults describe a lost segment (GaveUp, never reported), which is also what scripted()
  // returns for attempts past the end of the script.
  AttemptEnd end = AttemptEnd::GaveUp;
  milliseconds after = kNever;
};

// Attempts whose ends are scripted, on a clock that moves only when the
// connection waits. Attempts past the end of the script are lost.
class ScriptedAttempts : public ConnectAttempts {
 public:
  // cancelAt is measured from origin(); the token is the one connectWithResends watches, so wait
  // can cancel the run by itself.
  ScriptedAttempts(std::vector<Scripted> script, bool systemResends, const CancelToken& token,
                   std::optional<milliseconds> cancelAt)
      : script_(std::move(script)),
        systemResends_(systemResends),
        token_(token),
        cancelAt_(cancelAt) {}

  // Attempts must be started in order, 0 first. An attempt scripted to end after zero ms is
  // reported through start.ended and is never returned by wait, which is how "a failure is
  // reported at once" ends at 0 ms.
  Start start(std::size_t attempt) override {
    EXPECT_EQ(attempt, startedAt_.size());
    startedAt_.push_back(now_);
    reported_.push_back(false);
    Start start;
    start.systemResends = systemResends_;
    if (scripted(attempt).after == milliseconds(0)) start.ended = report(attempt);
    return start;
  }

  // Finds the earliest end among started, unreported attempts with a finite end; on equal ends the
  // lower index is kept, because the comparison is strict.
  std::optional<AttemptResult> wait(Clock::time_point until) override {
    EXPECT_GE(until, now_);
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < startedAt_.size(); ++i) {
      if (reported_[i] || scripted(i).after == kNever) continue;
      if (!first || endOf(i) < endOf(*first)) first = i;
    }
    // Cancellation wins only if it falls within until and strictly before the earliest end.
    // Example from "cancelling ends the wait": both attempts are lost, so first is empty; a wait
    // that reaches 1300 ms moves the clock there, cancels the token and returns nothing.
    if (cancelAt_ && start_ + *cancelAt_ <= until &&
        (!first || start_ + *cancelAt_ < endOf(*first))) {
      // std::max keeps the fake clock from ever moving backwards.
      now_ = std::max(now_, start_ + *cancelAt_);
      token_.cancel();
      return std::nullopt;
    }
    if (first && endOf(*first) <= until) {
      now_ = std::max(now_, endOf(*first));
      return report(*first);
    }
    // Nothing ends by until, so the clock jumps straight to it; resend gaps and time-outs pass
    // this way without any real waiting.
    now_ = until;
    return std::nullopt;
  }

  Clock::time_point now() override { return now_; }

  Clock::time_point origin() const { return start_; }
  // Start times in whole milliseconds from origin, in attempt order, as the cases' startsMs
  // expect.
  std::vector<long> startTimesMs() const {
    std::vector<long> out;
    for (auto at : startedAt_)
      out.push_back(
          static_cast<long>(std::chrono::duration_cast<milliseconds>(at - start_).count()));
    return out;
  }

 private:
  Scripted scripted(std::size_t attempt) const {
    return attempt < script_.size() ? script_[attempt] : Scripted{};
  }
  Clock::time_point endOf(std::size_t attempt) const {
    return startedAt_[attempt] + scripted(attempt).after;
  }
  // Marks the attempt reported so that wait never returns it a second time, and builds a result
  // whose error kind follows the scripted end.
  AttemptResult report(std::size_t attempt) {
    reported_[attempt] = true;
    AttemptResult r;
    r.end = scripted(attempt).end;
    // Each text names its attempt, so the test sees which one decided.
    auto tagged = [attempt](std::string text) {
      return text.append("#").append(std::to_string(attempt));
    };
    switch (r.end) {
      case AttemptEnd::Connected:
        r.peer = tagged("192.0.2.1:80");
        break;
      case AttemptEnd::Refused:
        r.error = Error::make(tagged("refused"), ErrorKind::ConnectionRefused);
        break;
      case AttemptEnd::GaveUp:
        r.error = Error::make(tagged("system timed out"), ErrorKind::Timeout);
        break;
      case AttemptEnd::Failed:
        r.error = Error::make(tagged("unreachable"), ErrorKind::Network);
        break;
    }
    return r;
  }

  std::vector<Scripted> script_;
  bool systemResends_;
  CancelToken token_;
  std::optional<milliseconds> cancelAt_;
  // The real clock is read only here, so that the times are real time_points; after this the time
  // moves only through now_.
  const Clock::time_point start_ = Clock::now();
  Clock::time_point now_ = start_;
  std::vector<Clock::time_point> startedAt_;
  std::vector<bool> reported_;
};

constexpr AttemptEnd kConnected = AttemptEnd::Connected;
constexpr AttemptEnd kRefused = AttemptEnd::Refused;
constexpr AttemptEnd kGaveUp = AttemptEnd::GaveUp;
constexpr AttemptEnd kFailed = AttemptEnd::Failed;

struct Case {
  const char* name;
  std::vector<Scripted> script;
  bool systemResends;
  milliseconds timeout;
  std::string outcome;  // The peer, or the error's text.
  long endsAtMs;
  std::vector<long> startsMs;
  std::optional<milliseconds> cancelAt = std::nullopt;
};

// With an empty script every attempt is lost, so the start times show the resend schedule alone:
// gaps of 1, 2, 4 and 8 seconds give starts at 0, 1000, 3000 and 7000 ms.
TEST(ConnectWithResends, ScriptedNetworks) {
  const std::string timedOut = "dial tcp 192.0.2.1:80: i/o timeout";
  const Case cases[] = {
      {"a reset is reported at once",
       {{kRefused, milliseconds(5)}},
       false,
       milliseconds(1000),
       "refused#0",
       5,
       {0}},
      {"a lost segment is resent after a second",
       {{kGaveUp, kNever}, {kConnected, milliseconds(20)}},
       false,
       milliseconds(3000),
       "192.0.2.1:80#1",
       1020,
       {0, 1000}},
      {"the default time-out leaves no room for a resend",
       {},
       false,
       milliseconds(1000),
       timedOut,
       1000,
       {0}},
      {"resends wait twice as long each time",
       {},
       false,
       milliseconds(10000),
       timedOut,
       10000,
       {0, 1000, 3000, 7000}},
      {"the system's give-up brings the next attempt forward",
       {{kGaveUp, milliseconds(3000)},
        {kGaveUp, milliseconds(3000)},
        {kGaveUp, milliseconds(3000)},
        {kGaveUp, milliseconds(3000)},
        {kGaveUp, milliseconds(3000)}},
       false,
       milliseconds(10000),
       timedOut,
       10000,
       {0, 1000, 3000, 6000, 9000}},
      {"an early give-up brings the next attempt forward, never before a second",
       {{kGaveUp, milliseconds(500)}, {kGaveUp, milliseconds(500)}, {kGaveUp, milliseconds(500)}},
       false,
       milliseconds(3000),
       timedOut,
       3000,
       {0, 1000, 2000}},
      {"a late answer to an earlier attempt still counts",
       {{kConnected, milliseconds(1500)}, {kGaveUp, kNever}},
       false,
       milliseconds(3000),
       "192.0.2.1:80#0",
       1500,
       {0, 1000}},
      {"a reset to a resend ends the wait for the first",
       {{kGaveUp, kNever}, {kRefused, milliseconds(10)}},
       false,
       milliseconds(3000),
       "refused#1",
       1010,
       {0, 1000}},
      {"a failure is reported at once",
       {{kFailed, milliseconds(0)}},
       false,
       milliseconds(3000),
       "unreachable#0",
       0,
       {0}},
      {"attempts stop after eight",
       {},
       false,
       milliseconds(1'000'000),
       timedOut,
       1'000'000,
       {0, 1000, 3000, 7000, 15000, 31000, 63000, 127000}},
      {"a system that resends itself gets one attempt",
       {},
       true,
       milliseconds(3000),
       timedOut,
       3000,
       {0}},
      {"and its own give-up is the outcome",
       {{kGaveUp, milliseconds(2000)}},
       true,
       milliseconds(5000),
       "system timed out#0",
       2000,
       {0}},
      {"and its reset too",
       {{kRefused, milliseconds(1900)}},
       true,
       milliseconds(5000),
       "refused#0",
       1900,
       {0}},
      {"cancelling ends the wait",
       {},
       false,
       milliseconds(3000),
       "dial tcp 192.0.2.1:80: operation was canceled",
       1300,
       {0, 1000},
       milliseconds(1300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CancelToken token;
    ScriptedAttempts attempts(c.script, c.systemResends, token, c.cancelAt);
    // The deadline is placed on the fake clock, relative to origin(), so endsAtMs for a time-out
    // equals the case's timeout.
    auto result =
        connectWithResends(token, attempts, "192.0.2.1:80", attempts.origin() + c.timeout);
    // A successful case compares the peer text, and a failing one compares the error text; the
    // "#n" tag shows which attempt decided.
    EXPECT_EQ(result.error ? result.error.text() : result.value, c.outcome);
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(attempts.now() - attempts.origin()).count(),
              c.endsAtMs);
    EXPECT_EQ(attempts.startTimesMs(), c.startsMs);
  }
}

TEST(ConnectWithResends, ErrorsKeepTheirKinds) {
  // The user's text is chosen by kind: a refusal, a time-out of our own and
  // a time-out of the system's read alike to the tcp test.
  struct KindCase {
    std::vector<Scripted> script;
    bool systemResends;
    ErrorKind kind;
  };
  // With a 500 ms limit the empty script times out before the first resend at 1000 ms. The third
  // case shows that a give-up reported by a system that resends by itself keeps the Timeout kind.
  const KindCase cases[] = {
      {{{kRefused, milliseconds(1)}}, false, ErrorKind::ConnectionRefused},
      {{}, false, ErrorKind::Timeout},
      {{{kGaveUp, milliseconds(10)}}, true, ErrorKind::Timeout},
  };
  for (const KindCase& c : cases) {
    CancelToken token;
    ScriptedAttempts attempts(c.script, c.systemResends, token, std::nullopt);
    auto result =
        connectWithResends(token, attempts, "192.0.2.1:80", attempts.origin() + milliseconds(500));
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error.is(c.kind)) << result.error.text();
  }
}

// A token that is already canceled must end the call before any attempt starts, so startTimesMs
// stays empty even though the script would connect.
TEST(ConnectWithResends, EndedTokenStartsNothing) {
  CancelToken token;
  token.cancel();
  ScriptedAttempts attempts({{kConnected, milliseconds(1)}}, false, token, std::nullopt);
  auto result =
      connectWithResends(token, attempts, "192.0.2.1:80", attempts.origin() + milliseconds(500));
  ASSERT_TRUE(result.error);
  EXPECT_TRUE(result.error.is(ErrorKind::Canceled));
  EXPECT_TRUE(attempts.startTimesMs().empty());
}

}  // namespace
}  // namespace vexo::probe
