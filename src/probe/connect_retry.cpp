#include "probe/connect_retry.h"

#include <algorithm>

#include "probe/socket.h"

namespace vexo::probe {

using Clock = std::chrono::steady_clock;

ConnectRetrySchedule::Step ConnectRetrySchedule::next(Clock::time_point now) const {
  if (now >= deadline_) return {Action::TimedOut, {}};
  if (started_ == 0) return {Action::StartAttempt, {}};
  if (resend_ && started_ < kMostAttempts) {
    Clock::time_point at = lastStart_ + kFirstResend * (1 << (started_ - 1));
    // When every attempt so far has been given up, the system's own wait
    // for an answer has passed: the next one need not wait for its turn,
    // only never come sooner than the first resend would.
    if (pending_ == 0) at = std::min(at, lastStart_ + kFirstResend);
    if (at < deadline_) {
      if (now >= at) return {Action::StartAttempt, {}};
      return {Action::Wait, at};
    }
  }
  return {Action::Wait, deadline_};
}

void ConnectRetrySchedule::started(Clock::time_point now, bool systemResends) {
  lastStart_ = now;
  ++started_;
  ++pending_;
  if (systemResends) resend_ = false;
}

bool ConnectRetrySchedule::ended(AttemptEnd end) {
  if (pending_ > 0) --pending_;
  // The system's own give-up decides only where it did the resending too;
  // otherwise it is just one lost segment.
  return end != AttemptEnd::GaveUp || !resend_;
}

WithError<std::string> connectWithResends(const CancelToken& token, ConnectAttempts& attempts,
                                          std::string_view target, Clock::time_point deadline) {
  ConnectRetrySchedule schedule(deadline);
  while (true) {
    if (token.done()) return {{}, detail::dialEnded(target, token.reason())};
    const Clock::time_point now = attempts.now();
    const ConnectRetrySchedule::Step step = schedule.next(now);
    std::optional<AttemptResult> result;
    switch (step.action) {
      case ConnectRetrySchedule::Action::TimedOut:
        return {{}, detail::dialTimedOut(target)};
      case ConnectRetrySchedule::Action::StartAttempt: {
        ConnectAttempts::Start start = attempts.start(schedule.attemptsStarted());
        schedule.started(now, start.systemResends);
        result = std::move(start.ended);
        break;
      }
      case ConnectRetrySchedule::Action::Wait:
        result = attempts.wait(step.until);
        break;
    }
    if (result && schedule.ended(result->end)) {
      if (result->end == AttemptEnd::Connected) return {result->peer, {}};
      return {{}, result->error};
    }
  }
}

}  // namespace vexo::probe
