#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"

namespace vexo {

class CancelToken;

namespace detail {
struct CancelState;
}

// Keeps a cancellation callback registered; unregisters it when destroyed.
// When the callback is running on another thread at that moment, the
// destructor waits for it, so whatever the callback touches may be released
// right after.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(CancelRegistration&& other) noexcept;
  CancelRegistration& operator=(CancelRegistration&& other) noexcept;
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  ~CancelRegistration();

 private:
  friend class CancelToken;
  CancelRegistration(std::shared_ptr<detail::CancelState> state, std::uint64_t id)
      : state_(std::move(state)), id_(id) {}
  void reset();

  std::shared_ptr<detail::CancelState> state_;
  std::uint64_t id_ = 0;
};

// A cancellation token that belongs to one run or lookup. It ends when it is
// cancelled, when its deadline passes, or when the token it was derived from
// ends; every wait on it and on the tokens derived from it then returns.
// Copies share the same state.
class CancelToken {
 public:
  using Clock = std::chrono::steady_clock;

  // A new token that ends only when cancelled.
  CancelToken();

  // A token derived from this one: it ends when this one does, and may be
  // cancelled on its own without affecting this one.
  CancelToken child() const;
  // A derived token that also ends at the deadline (or this one's, if
  // earlier). The clock's last moment, where a deadline too far to count
  // ends up, never comes: such a token has no deadline of its own.
  CancelToken withDeadline(Clock::time_point deadline) const;
  CancelToken withTimeout(Clock::duration timeout) const;

  void cancel() const;
  bool done() const;
  // Why the token ended: `Canceled` or `DeadlinePassed`; empty while it runs.
  Error reason() const;
  std::optional<Clock::time_point> deadline() const;

  // Waits until the token ends or the time passes; true when the token ended.
  bool waitFor(Clock::duration timeout) const;
  bool waitUntil(Clock::time_point until) const;
  void wait() const;

  // Runs the callback once when the token ends, on the thread that ends it
  // (at once, on this thread, if it has ended already). This is how a wait
  // on other events (a socket, a transfer, a condition) is ended too.
  [[nodiscard]] CancelRegistration onCancel(std::function<void()> callback) const;

 private:
  explicit CancelToken(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  CancelToken derive(std::optional<Clock::time_point> deadline) const;

  std::shared_ptr<detail::CancelState> state_;
};

}  // namespace vexo
