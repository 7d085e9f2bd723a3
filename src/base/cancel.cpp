/*
 * Tokens and their copies share one reference-counted CancelState. Ending it records the first
 * reason, wakes waiters, runs the callbacks on the ending thread outside the lock, then ends each
 * derived token that still exists. Parents hold derived tokens only weakly, and expired entries
 * are pruned on the next derive. Deadlines are enforced twice: one lazily started timer thread
 * ends due states through weak references, and done, reason, waitUntil and onCancel also check the
 * clock themselves, so a late timer never delays them.
 */
#include "base/cancel.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/duration.h"

namespace vexo {

using Clock = CancelToken::Clock;

namespace detail {

struct CancelState {
  ~CancelState();

  // Ends the token and everything derived from it; the first reason wins.
  void end(const Error& why);
  void endIfPastDeadline();

  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  Error reason;
  std::optional<Clock::time_point> deadline;
  std::uint64_t timerId = 0;  // Non-zero while the deadline timer holds it.

  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  std::uint64_t nextCallbackId = 1;
  // firing and firingThread let CancelRegistration::reset wait for callbacks already moved out of
  // the list, unless it runs inside one of them, where waiting would never end.
  bool firing = false;
  std::thread::id firingThread;

  std::vector<std::weak_ptr<CancelState>> children;
};

}  // namespace detail

namespace {

using detail::CancelState;

Error canceledError() {
  return Error::make("context canceled", ErrorKind::Canceled);
}
Error deadlineError() {
  return Error::make("context deadline exceeded", ErrorKind::DeadlinePassed);
}

// One background thread ends tokens whose deadline has come, so that
// callbacks and waits on derived tokens see a deadline like a cancel.
class DeadlineTimer {
 public:
  static DeadlineTimer& instance() {
    // Never destroyed: the thread may outlive every static destructor.
    static DeadlineTimer* timer = new DeadlineTimer;
    return *timer;
  }

  // Entries are keyed by deadline then id, so equal deadlines stay distinct; the thread is woken
  // only when the new entry becomes the earliest, since only then would its current wait end too
  // late.
  std::uint64_t add(Clock::time_point when, std::weak_ptr<CancelState> state) {
    std::lock_guard lock(mutex_);
    // Held, not detached: the thread runs for the rest of the program.
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    std::uint64_t id = ++lastId_;
    auto it = pending_.emplace(std::make_pair(when, id), std::move(state)).first;
    if (it == pending_.begin()) wake_.notify_one();
    return id;
  }

  void remove(Clock::time_point when, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    pending_.erase(std::make_pair(when, id));
  }

 private:
  // The loop never returns: it sleeps until the earliest deadline or a new earlier one, then takes
  // every entry already due.
  void loop() {
    std::unique_lock lock(mutex_);
    while (true) {
      if (pending_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto first = pending_.begin()->first.first;
      if (Clock::now() < first) {
        waitStep(wake_, lock, first);
        continue;
      }
      std::vector<std::weak_ptr<CancelState>> due;
      while (!pending_.empty() && pending_.begin()->first.first <= Clock::now()) {
        due.push_back(std::move(pending_.begin()->second));
        pending_.erase(pending_.begin());
      }
      // Ending a token runs callbacks, which may make new tokens.
      lock.unlock();
      for (auto& weak : due) {
        if (auto state = weak.lock()) {
          {
            std::lock_guard stateLock(state->mutex);
            // timerId is cleared before ending, so the state's destructor does not look for an
            // entry already taken from the map.
            state->timerId = 0;
          }
          state->end(deadlineError());
        }
      }
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::pair<Clock::time_point, std::uint64_t>, std::weak_ptr<CancelState>> pending_;
  std::uint64_t lastId_ = 0;
  std::thread thread_;
};

}  // namespace

namespace detail {

CancelState::~CancelState() {
  if (timerId != 0 && deadline) DeadlineTimer::instance().remove(*deadline, timerId);
}

void CancelState::end(const Error& why) {
  std::vector<std::pair<std::uint64_t, std::function<void()>>> toRun;
  std::vector<std::weak_ptr<CancelState>> toEnd;
  {
    std::lock_guard lock(mutex);
    // A second end, whether from cancel, the timer or a parent, returns here, so callbacks run
    // once and the first reason stays.
    if (ended) return;
    ended = true;
    reason = why;
    firing = true;
    firingThread = std::this_thread::get_id();
    // Callbacks and children are moved out under the lock and run after it is released, so a
    // callback may call done or onCancel on this token without deadlocking.
    toRun.swap(callbacks);
    toEnd.swap(children);
  }
  changed.notify_all();
  for (auto& entry : toRun)
    entry.second();
  {
    std::lock_guard lock(mutex);
    firing = false;
  }
  changed.notify_all();
  // Derived tokens end only after this token's callbacks have finished, and they take the same
  // reason.
  for (auto& weak : toEnd)
    if (auto child = weak.lock()) child->end(why);
}

void CancelState::endIfPastDeadline() {
  bool past;
  {
    std::lock_guard lock(mutex);
    // The check is made under the lock, but end is called after it is released, because end takes
    // the same lock.
    past = !ended && deadline && Clock::now() >= *deadline;
  }
  if (past) end(deadlineError());
}

}  // namespace detail

// The moved-from registration is left with no state and id 0, so its destructor does nothing.
CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
  if (this != &other) {
    // This registration's own callback is unregistered before it takes over the other's.
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

CancelRegistration::~CancelRegistration() {
  reset();
}

void CancelRegistration::reset() {
  if (!state_) return;
  {
    std::unique_lock lock(state_->mutex);
    auto& list = state_->callbacks;
    bool removed = false;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->first == id_) {
        list.erase(it);
        removed = true;
        break;
      }
    }
    // Not found means end has already taken the callback into its run list; the wait lasts until
    // those callbacks finish, or ends at once on the thread running them.
    if (!removed) {
      state_->changed.wait(lock, [&] {
        return !state_->firing || state_->firingThread == std::this_thread::get_id();
      });
    }
  }
  state_.reset();
  id_ = 0;
}

CancelToken::CancelToken() : state_(std::make_shared<CancelState>()) {}

CancelToken CancelToken::derive(std::optional<Clock::time_point> deadline) const {
  auto child = std::make_shared<CancelState>();
  Error parentReason;
  {
    std::lock_guard lock(state_->mutex);
    // The child starts with the parent's deadline and keeps its own only if earlier. For example,
    // with a parent deadline at 10 s, a 5 s time-out gives the child 5 s and a timer of its own; a
    // 20 s time-out keeps 10 s and ends through the parent.
    child->deadline = state_->deadline;
    // An ended parent does not list the child; the child is ended below with the parent's reason.
    if (state_->ended) {
      parentReason = state_->reason;
    } else {
      // Drop entries of children that are gone, so the list stays short.
      std::erase_if(state_->children, [](const auto& w) { return w.expired(); });
      state_->children.push_back(child);
    }
  }
  // A deadline at the end of time never comes: it is no deadline.
  if (deadline == kNoDeadline) deadline.reset();
  if (deadline && (!child->deadline || *deadline < *child->deadline)) child->deadline = deadline;
  if (parentReason) {
    child->end(parentReason);
  } else if (deadline && child->deadline == deadline) {
    if (Clock::now() >= *deadline) {
      child->end(deadlineError());
    } else {
      std::uint64_t id = DeadlineTimer::instance().add(*deadline, child);
      std::lock_guard lock(child->mutex);
      child->timerId = id;
    }
  }
  return CancelToken(child);
}

CancelToken CancelToken::child() const {
  return derive(std::nullopt);
}

CancelToken CancelToken::withDeadline(Clock::time_point deadline) const {
  return derive(deadline);
}

CancelToken CancelToken::withTimeout(Clock::duration timeout) const {
  // A time-out too long to add to the clock means no deadline at all.
  return derive(deadlineIn(timeout));
}

void CancelToken::cancel() const {
  state_->end(canceledError());
}

bool CancelToken::done() const {
  state_->endIfPastDeadline();
  std::lock_guard lock(state_->mutex);
  return state_->ended;
}

Error CancelToken::reason() const {
  state_->endIfPastDeadline();
  std::lock_guard lock(state_->mutex);
  return state_->reason;
}

std::optional<Clock::time_point> CancelToken::deadline() const {
  std::lock_guard lock(state_->mutex);
  return state_->deadline;
}

bool CancelToken::waitUntil(Clock::time_point until) const {
  state_->endIfPastDeadline();
  std::unique_lock lock(state_->mutex);
  // The deadline timer ends the token, but the wait does not rely on it.
  if (state_->deadline && *state_->deadline < until) until = *state_->deadline;
  bool ended = vexo::waitUntil(state_->changed, lock, until, [&] { return state_->ended; });
  lock.unlock();
  if (!ended) {
    state_->endIfPastDeadline();
    std::lock_guard relock(state_->mutex);
    ended = state_->ended;
  }
  return ended;
}

bool CancelToken::waitFor(Clock::duration timeout) const {
  return waitUntil(deadlineIn(timeout));
}

void CancelToken::wait() const {
  // With a deadline the wait is bounded by it, and waitUntil ends the token once it passes;
  // without one, only cancel or a parent ends it.
  if (auto d = deadline()) {
    waitUntil(*d);
    return;
  }
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->ended; });
}

CancelRegistration CancelToken::onCancel(std::function<void()> callback) const {
  state_->endIfPastDeadline();
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->ended) {
      // Ids start at 1, so 0 in a registration means it holds no callback.
      std::uint64_t id = state_->nextCallbackId++;
      state_->callbacks.emplace_back(id, std::move(callback));
      return CancelRegistration(state_, id);
    }
  }
  // The callback runs at once, outside the lock, and the empty registration returned has nothing
  // to unregister.
  callback();
  return {};
}

}  // namespace vexo
