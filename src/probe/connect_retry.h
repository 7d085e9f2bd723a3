#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancel.h"
#include "base/error.h"

// A connection whose opening segment the system sends only once, so that a
// refusal is reported at once instead of after the system's own resends.
// Lost segments are then resent by the program: each resend is a new
// attempt, started while the earlier ones still wait, and the first attempt
// that is answered decides.
namespace vexo::probe {

// How one attempt ended.
enum class AttemptEnd {
  Connected,
  Refused,  // The peer answered with a reset: the port is closed.
  GaveUp,   // The system stopped waiting for an answer.
  Failed,   // Anything else, such as no route to the host.
};

// When attempts start, and when the connection has timed out. Each attempt
// reports its end once; the first end that decides is the outcome.
class ConnectRetrySchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // The first resend comes one second after the first attempt and every
  // wait after it is twice the one before, as systems pace their own.
  static constexpr Clock::duration kFirstResend = std::chrono::seconds(1);
  static constexpr std::size_t kMostAttempts = 8;

  explicit ConnectRetrySchedule(Clock::time_point deadline) : deadline_(deadline) {}

  enum class Action { StartAttempt, Wait, TimedOut };
  struct Step {
    Action action = Action::Wait;
    Clock::time_point until{};  // With Wait: when to ask again at the latest.
  };
  Step next(Clock::time_point now) const;

  // Notes that attempt number `attemptsStarted()` started now.
  // `systemResends`: the system sends that attempt's segment again by
  // itself; the program then starts no more attempts.
  void started(Clock::time_point now, bool systemResends);
  // Notes an attempt's end; true when it decides the connection.
  bool ended(AttemptEnd end);

  std::size_t attemptsStarted() const { return started_; }

 private:
  Clock::time_point deadline_;
  Clock::time_point lastStart_{};
  std::size_t started_ = 0;
  std::size_t pending_ = 0;
  bool resend_ = true;
};

// The outcome of one attempt: the remote end as "a.b.c.d:port" when it
// connected, else the error that tells why not.
struct AttemptResult {
  AttemptEnd end = AttemptEnd::Failed;
  std::string peer;
  Error error;
};

// The attempts of one connection, made by the platform.
class ConnectAttempts {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~ConnectAttempts() = default;

  struct Start {
    bool systemResends = true;
    std::optional<AttemptResult> ended;  // Set when the attempt ended at once.
  };
  // Starts the attempt with the given number.
  virtual Start start(std::size_t attempt) = 0;
  // Waits until an attempt ends (its result), the time comes or the token
  // ends (none).
  virtual std::optional<AttemptResult> wait(Clock::time_point until) = 0;
  virtual Clock::time_point now() = 0;
};

// Runs the attempts to the target ("a.b.c.d:port", for the errors) until
// one decides, the deadline passes (an error of kind `Timeout`) or the
// token ends (the token's own error, as the socket calls give it).
WithError<std::string> connectWithResends(const CancelToken& token, ConnectAttempts& attempts,
                                          std::string_view target,
                                          std::chrono::steady_clock::time_point deadline);

}  // namespace vexo::probe
