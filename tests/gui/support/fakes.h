#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gui/check_page/access.h"
#include "gui/check_page/services.h"
#include "gui/main_window/services.h"
#include "gui/main_window/view.h"
#include "gui/support/page_fakes.h"
#include "gui/toolkit/services.h"
#include "i18n/i18n.h"
#include "netinfo/info.h"

// Stand-ins for the window's view and services. The manual ones run
// nothing until the test says so, which lets a test stop an update half
// way; the ones used from other threads guard their state with a lock.
namespace vexo::gui::testing {

struct RowValue {
  std::string text;
  std::string tooltip;
};

class FakeView : public WindowView {
 public:
  void setTitle(const std::string& t) override { title = t; }
  void setRow(std::string_view row, const std::string& text, const std::string& tip) override {
    rows[std::string(row)] = {text, tip};
  }
  void showAdapters(const std::vector<std::string>& list, int selected,
                    const std::string& title) override {
    items = list;
    selectedItem = selected;
    selectorTitle = title;
    ++selectorPaints;
  }
  void focusAdapterSelector() override { ++focusCount; }
  void setStatus(const std::string& text, bool credit) override {
    statusText = text;
    statusIsCredit = credit;
    statusHistory.push_back(text);
  }
  void setStatusTip(const std::string& tip) override { statusTip = tip; }
  void setRefreshEnabled(bool enabled) override { refreshEnabled = enabled; }
  void setAutoRefreshLabel(const std::string& text) override { autoLabel = text; }
  void setLinkButton(bool visible, const std::string& caption, const std::string& tip) override {
    linkVisible = visible;
    linkCaption = caption;
    linkTip = tip;
  }
  void setLanguageButton(const std::string& text, const std::string& tip) override {
    languageButton = text;
    languageTip = tip;
  }
  void setInterfaceFont(const std::string& family) override { fonts.push_back(family); }
  void relabel() override { ++relabels; }
  void layoutCurrentPage() override { ++layouts; }

  const std::string& row(std::string_view key) { return rows[std::string(key)].text; }
  const std::string& tip(std::string_view key) { return rows[std::string(key)].tooltip; }

  std::string title;
  std::map<std::string, RowValue> rows;
  std::vector<std::string> items;
  int selectedItem = -1;
  std::string selectorTitle;
  int selectorPaints = 0;
  int focusCount = 0;
  std::string statusText;
  bool statusIsCredit = false;
  std::vector<std::string> statusHistory;
  std::string statusTip;
  bool refreshEnabled = true;
  std::string autoLabel;
  bool linkVisible = false;
  std::string linkCaption;
  std::string linkTip;
  std::string languageButton;
  std::string languageTip;
  std::vector<std::string> fonts;
  int relabels = 0;
  int layouts = 0;
};

// Time moves only when the test moves it.
class FakeClock : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point(elapsed_);
  }
  std::chrono::system_clock::time_point wallNow() override {
    std::lock_guard lock(mutex_);
    return wallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
  }
  void advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    elapsed_ += by;
  }

  std::chrono::system_clock::time_point wallStart = std::chrono::system_clock::now();

 private:
  std::mutex mutex_;
  std::chrono::nanoseconds elapsed_{std::chrono::hours(1000)};
};

class ManualTimers : public Timers {
 public:
  Error after(std::chrono::nanoseconds delay, std::function<void()> fire) override {
    delays.push_back(delay);
    pending_.push_back(std::move(fire));
    return {};
  }
  Error every(std::chrono::nanoseconds period, std::function<void()> tick) override {
    tickPeriod = period;
    ticker_ = std::move(tick);
    return {};
  }
  // Fires every one-shot timer started so far.
  void fireAll() {
    auto due = std::move(pending_);
    pending_.clear();
    for (auto& fire : due)
      fire();
  }
  void tick() {
    if (ticker_) ticker_();
  }
  bool ticking() const { return static_cast<bool>(ticker_); }
  size_t pending() const { return pending_.size(); }

  std::vector<std::chrono::nanoseconds> delays;
  std::chrono::nanoseconds tickPeriod{0};

 private:
  std::vector<std::function<void()>> pending_;
  std::function<void()> ticker_;
};

class ManualTasks : public Tasks {
 public:
  Error start(std::function<void()> work) override {
    if (failure) return failure;
    tasks_.push_back(std::move(work));
    ++started;
    return {};
  }
  void runAll() {
    while (!tasks_.empty()) {
      auto work = std::move(tasks_.front());
      tasks_.pop_front();
      work();
    }
  }
  size_t pending() const { return tasks_.size(); }

  Error failure;
  int started = 0;

 private:
  std::deque<std::function<void()>> tasks_;
};

// The user-interface thread's queue, run by the test on its own thread.
class ManualQueue : public UiPoster {
 public:
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  // Runs what is queued, and what that posts, until the queue is empty.
  void runAll() {
    while (auto work = next())
      (*work)();
  }
  // Runs only the first queued function.
  bool runOne() {
    auto work = next();
    if (work) (*work)();
    return work.has_value();
  }
  size_t pending() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  std::optional<std::function<void()>> next() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    return work;
  }
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// The user-interface thread's queue for a test whose own thread plays
// that thread while real timers and tasks post to it.
class BlockingQueue : public UiPoster {
 public:
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // Under the lock, so that once the work is taken nothing here is
    // touched by the poster any more.
    posted_.notify_one();
  }
  // Runs posted work until the condition holds; false when it did not
  // within the time.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return false;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};

class FakeClipboard : public Clipboard {
 public:
  Error setText(const std::string& t) override {
    ++writes;
    if (failure) return failure;
    text = t;
    return {};
  }
  std::string text;
  int writes = 0;
  Error failure;
};

class FakeBrowser : public Browser {
 public:
  Error open(const std::string& url) override {
    opened.push_back(url);
    return failure;
  }
  std::vector<std::string> opened;
  Error failure;
};

// Answers the Save dialog as the test scripted: the choice, or nothing
// (cancelled), or a failure; and keeps what it was asked.
class FakeSaveDialog : public SaveDialog {
 public:
  WithError<std::optional<SaveChoice>> ask(const SaveRequest& request) override {
    asked.push_back(request);
    return {answer, failure};
  }
  std::vector<SaveRequest> asked;
  std::optional<SaveChoice> answer;
  Error failure;
};

// Hands out the collections and lookup outcomes the test scripted; the
// last of each repeats. May be called from any thread. Serves the main
// window and the check page alike.
class ScriptedNetwork : public Network, public LocalNetwork {
 public:
  netinfo::Info collectLocal() override {
    std::lock_guard lock(mutex_);
    ++collects_;
    if (infos_.size() > 1) {
      netinfo::Info info = infos_.front();
      infos_.pop_front();
      return info;
    }
    return infos_.empty() ? netinfo::Info{} : infos_.front();
  }
  WithError<std::string> lookupPublic(const app::Options& opts) override {
    std::lock_guard lock(mutex_);
    ++lookups_;
    lastServices_ = opts.services;
    if (lookupResults_.size() > 1) {
      auto found = lookupResults_.front();
      lookupResults_.pop_front();
      return found;
    }
    return lookupResults_.empty() ? WithError<std::string>{"203.0.113.9", {}}
                                  : lookupResults_.front();
  }

  void script(std::vector<netinfo::Info> infos) {
    std::lock_guard lock(mutex_);
    infos_.assign(infos.begin(), infos.end());
  }
  void scriptLookups(std::vector<WithError<std::string>> results) {
    std::lock_guard lock(mutex_);
    lookupResults_.assign(results.begin(), results.end());
  }
  int collects() {
    std::lock_guard lock(mutex_);
    return collects_;
  }
  int lookups() {
    std::lock_guard lock(mutex_);
    return lookups_;
  }
  std::vector<std::string> lastServices() {
    std::lock_guard lock(mutex_);
    return lastServices_;
  }

 private:
  std::mutex mutex_;
  std::deque<netinfo::Info> infos_;
  std::deque<WithError<std::string>> lookupResults_;
  std::vector<std::string> lastServices_;
  int collects_ = 0;
  int lookups_ = 0;
};

// A configuration file in memory whose language line decides the
// catalog, as the real loader does: an override wins over the file.
class FakeSettings : public Settings {
 public:
  app::Options load(const std::string& path) override {
    ++loads;
    ignoreError(i18n::Use(override.empty() ? fileLanguage : override));
    app::Options o = next;
    o.configPath = path;
    return o;
  }
  Error saveLanguage(const std::string&, std::string_view tag) override {
    saveAttempts.emplace_back(tag);
    if (saveFailure) return saveFailure;
    fileLanguage = std::string(tag);
    return {};
  }
  void setLanguageOverride(std::string tag) override { override = std::move(tag); }

  app::Options next;  // What the next load gives.
  std::string fileLanguage = "en";
  std::string override;
  std::vector<std::string> saveAttempts;
  Error saveFailure;
  int loads = 0;
};

class FakeCheckPage : public CheckPageAccess {
 public:
  bool running() const override { return isRunning; }
  void whenRunEnds(std::function<void()> action) override {
    endActions.push_back(std::move(action));
  }
  const probe::Session* lastSession() const override { return session ? &*session : nullptr; }
  std::optional<std::string> runSelectedThen(std::function<void()> then) override {
    if (!selectedProfile) return std::nullopt;
    ++runsStarted;
    isRunning = true;
    endActions.push_back(std::move(then));
    return selectedProfile;
  }
  bool stopAndWait(std::chrono::nanoseconds) override { return !isRunning; }
  void setProfiles(const std::vector<config::Profile>& list) override { profiles = list; }
  void retranslate() override { ++retranslations; }

  // The run ends with this session: the waiting actions run.
  void endRun(probe::Session finished) {
    isRunning = false;
    session = std::move(finished);
    auto actions = std::move(endActions);
    endActions.clear();
    for (auto& action : actions)
      action();
  }

  bool isRunning = false;
  std::optional<probe::Session> session;
  std::optional<std::string> selectedProfile;
  std::vector<std::function<void()>> endActions;
  std::vector<config::Profile> profiles;
  int runsStarted = 0;
  int retranslations = 0;
};

// Every service the window and its check page take, one of each kind, and
// their bundles, made here once. The stand-ins are the manual ones unless a
// test names others for the queue, the clipboard or the tasks (a window's
// real queue, say, or tasks on threads of their own).
template <class Queue = ManualQueue, class Clip = FakeClipboard, class Work = ManualTasks>
struct ServicesOf {
  // The window's bundle; a test may give it real settings instead.
  WindowServices windowServices(Settings* inUse = nullptr) {
    return {.clock = clock,
            .timers = timers,
            .tasks = tasks,
            .ui = queue,
            .clipboard = clipboard,
            .browser = browser,
            .saveDialog = saveDialog,
            .network = network,
            .settings = inUse != nullptr ? *inUse : settings};
  }
  // The page's bundle; a test may give the page a queue or tasks of its own.
  CheckPageServices pageServices(UiPoster* ui = nullptr, Tasks* work = nullptr) {
    return {.clock = clock,
            .tasks = work != nullptr ? *work : tasks,
            .ui = ui != nullptr ? *ui : queue,
            .network = network,
            .probes = probes};
  }

  FakeClock clock;
  ManualTimers timers;
  Work tasks;
  Queue queue;
  Clip clipboard;
  FakeBrowser browser;
  FakeSaveDialog saveDialog;
  ScriptedNetwork network;
  FakeSettings settings;
  ScriptedProbes probes;
};
using FakeServices = ServicesOf<>;

}  // namespace vexo::gui::testing
