/*
 * Supplies the window's services that are the same on every system. These are the clocks, timers
 * that each wait on a thread of their own, background work that sets up the network libraries
 * once, and thin forwards to netinfo, app and config. `ThreadTimers` shares `waiters_` and
 * `stopping_` under `mutex_`. Each timer thread sleeps on `stopped_` until its time or until the
 * destructor sets `stopping_`. `launch` joins threads whose bodies have ended before it adds
 * another.
 */
#include "gui/program/system_services.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "app/values.h"
#include "base/background.h"
#include "base/startup_trace.h"
#include "config/config.h"
#include "netinfo/local.h"
#include "netinfo/publicip.h"
#include "probe/dns_client.h"

namespace vexo::gui {

std::chrono::steady_clock::time_point SystemClock::now() {
  return std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point SystemClock::wallNow() {
  return std::chrono::system_clock::now();
}

ThreadTimers::~ThreadTimers() {
  // The waiters are taken under the lock but joined after it is released. Waiting threads must
  // reacquire `mutex_` to leave `wait_until`, so joining while holding the lock would never
  // finish.
  std::vector<Waiter> waiters;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiters.swap(waiters_);
  }
  stopped_.notify_all();
  for (Waiter& w : waiters)
    w.thread.join();
}

bool ThreadTimers::waitUntil(std::chrono::steady_clock::time_point when) {
  std::unique_lock lock(mutex_);
  // With a predicate, `wait_until` returns the predicate's value and ignores spurious wakeups.
  // Negating it gives true only when the time came without a stop.
  return !stopped_.wait_until(lock, when, [this] { return stopping_; });
}

Error ThreadTimers::launch(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  if (stopping_) return Error::make("the timers have stopped");
  // Threads whose timer is over are only leaving: joining them is quick.
  auto over = std::partition(waiters_.begin(), waiters_.end(),
                             [](const Waiter& w) { return !w.ended->load(); });
  for (auto it = over; it != waiters_.end(); ++it)
    it->thread.join();
  waiters_.erase(over, waiters_.end());

  auto ended = std::make_shared<std::atomic<bool>>(false);
  try {
    // Reserving before the thread exists means `push_back` cannot throw afterwards. A thrown
    // `push_back` would destroy a joinable `std::thread`, which terminates the process.
    waiters_.reserve(waiters_.size() + 1);
    std::thread thread([body = std::move(body), ended] {
      body();
      ended->store(true);
    });
    waiters_.push_back({std::move(thread), std::move(ended)});
  } catch (const std::system_error& e) {
    return Error::make(e.what());
  } catch (const std::bad_alloc&) {
    return Error::make("out of memory");
  }
  return {};
}

Error ThreadTimers::after(std::chrono::nanoseconds delay, std::function<void()> fire) {
  // The deadline counts from this call, not from when the thread starts running.
  auto when = std::chrono::steady_clock::now() + delay;
  return launch([this, when, fire = std::move(fire)] {
    if (waitUntil(when)) fire();
  });
}

Error ThreadTimers::every(std::chrono::nanoseconds period, std::function<void()> tick) {
  auto first = std::chrono::steady_clock::now() + period;
  return launch([this, first, period, tick = std::move(tick)] {
    auto next = first;
    while (waitUntil(next)) {
      tick();
      // Ticks missed while the system was busy are not made up for.
      next += period;
      // Example: with a period of 1s, `next` at 10s and a tick that ends at 12.5s, `next` becomes
      // 11s. Since that is already past, it is reset to 13.5s.
      if (auto now = std::chrono::steady_clock::now(); next <= now) next = now + period;
    }
  });
}

Error BackgroundTasks::start(std::function<void()> work) {
  return runInBackground([work = std::move(work)] {
    // Work that waits here for another task's set-up finds the libraries
    // ready when it goes on.
    static std::once_flag librariesReady;
    // Concurrent tasks block here until the first one finishes the set-up.
    std::call_once(librariesReady, [] {
      netinfo::initHttpClient();
      // A failure shows on each lookup that needs the DNS client.
      ignoreError(probe::initDnsClient());
      startup::mark(startup::phase::kNetworkLibraries);
    });
    work();
  });
}

netinfo::Info SystemNetwork::collectLocal() {
  return netinfo::collectLocal();
}

WithError<std::string> SystemNetwork::lookupPublic(const app::Options& opts) {
  return app::fetchPublic(opts);
}

app::Options SystemSettings::load(const std::string& path) {
  return app::loadOptions(path, languageOverride_);
}

Error SystemSettings::saveLanguage(const std::string& path, std::string_view tag) {
  return config::SaveLanguage(path, tag);
}

void SystemSettings::setLanguageOverride(std::string tag) {
  languageOverride_ = std::move(tag);
}

}  // namespace vexo::gui
