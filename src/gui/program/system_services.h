#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/check_page/services.h"
#include "gui/main_window/services.h"
#include "gui/toolkit/services.h"

// The real services of the window that are the same on every system. The
// clipboard and the browser are the platform's and live with the view.
namespace vexo::gui {

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override;
  std::chrono::system_clock::time_point wallNow() override;
};

// Each timer waits on a thread of its own. Destroying the timers stops the
// waiting ones without firing them and waits for any that is firing, so
// nothing fires afterwards.
class ThreadTimers final : public Timers {
 public:
  ThreadTimers() = default;
  ThreadTimers(const ThreadTimers&) = delete;
  ThreadTimers& operator=(const ThreadTimers&) = delete;
  ~ThreadTimers() override;

  Error after(std::chrono::nanoseconds delay, std::function<void()> fire) override;
  Error every(std::chrono::nanoseconds period, std::function<void()> tick) override;

 private:
  struct Waiter {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  Error launch(std::function<void()> body);
  // Waits until the time or until the timers stop; true when the time came.
  bool waitUntil(std::chrono::steady_clock::time_point when);

  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<Waiter> waiters_;
};

// Work on background threads that end with the program if still running.
// The HTTP and DNS client libraries are set up once, at the start of the
// first work, off the window's thread: no work that may use them runs
// before they are ready, and the window's first paint does not wait for
// them.
class BackgroundTasks final : public Tasks {
 public:
  Error start(std::function<void()> work) override;
};

// The collection of this computer's adapters and the configured lookup,
// for the main window and the check page alike.
class SystemNetwork final : public Network, public LocalNetwork {
 public:
  netinfo::Info collectLocal() override;
  WithError<std::string> lookupPublic(const app::Options& opts) override;
};

// The configuration file beside the program and the process-wide language
// choice.
class SystemSettings final : public Settings {
 public:
  app::Options load(const std::string& path) override;
  Error saveLanguage(const std::string& path, std::string_view tag) override;
  void setLanguageOverride(std::string tag) override;
  // The language that loading takes instead of the file's; empty for none.
  const std::string& languageOverride() const { return languageOverride_; }

 private:
  std::string languageOverride_;
};

}  // namespace vexo::gui
