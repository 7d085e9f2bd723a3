#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gui/check_page/checklist_model.h"
#include "gui/check_page/host.h"
#include "gui/check_page/view.h"
#include "gui/toolkit/services.h"
#include "probe/runner.h"

// Stand-ins for the check page's view, its window and the four tests.
namespace vexo::gui::testing {

class FakePageView : public CheckPageView {
 public:
  std::string hostText() const override { return host; }
  void focusHost() override { ++hostFocus; }
  void setHostCue(const std::string& text) override { cue = text; }
  void setProfileEntries(const std::vector<std::string>& list, int select) override {
    entries = list;
    selected = select;
    ++entryResets;
  }
  int selectedProfile() const override { return selected; }
  void setProfileBoxEnabled(bool enabled) override { profileBoxEnabled = enabled; }
  void setQuickTestsEnabled(bool enabled) override { quickTestsEnabled = enabled; }
  void setRunEnabled(bool enabled) override { runEnabled = enabled; }
  void setStopEnabled(bool enabled) override { stopEnabled = enabled; }
  void setColumnTitles(const std::array<std::string, kChecklistColumns>& list) override {
    titles = list;
  }
  void showReport(const std::string& text) override {
    report = text;
    ++reports;
  }

  std::string host;
  int hostFocus = 0;
  std::string cue;
  std::vector<std::string> entries;
  int selected = -1;
  int entryResets = 0;
  // As the page builds them: Run enabled, Stop disabled.
  bool profileBoxEnabled = true;
  bool quickTestsEnabled = true;
  bool runEnabled = true;
  bool stopEnabled = false;
  std::array<std::string, kChecklistColumns> titles;
  std::string report;
  int reports = 0;
};

// The window around the page: its options, its last collection and its
// status line, which remembers every text and whether it was flashed.
class FakePageHost : public CheckPageHost {
 public:
  const app::options& options() const override { return opts; }
  const netinfo::Info* lastInfo() const override { return info ? &*info : nullptr; }
  void flash(const std::string& text) override {
    statusLine.push_back(text);
    flashes.push_back(text);
  }
  void status(const std::string& text) override { statusLine.push_back(text); }
  void copy(const std::string& text) override { copied.push_back(text); }

  const std::string& lastStatus() const {
    static const std::string none;
    return statusLine.empty() ? none : statusLine.back();
  }

  app::options opts;
  std::optional<netinfo::Info> info;
  std::vector<std::string> statusLine;
  std::vector<std::string> flashes;
  std::vector<std::string> copied;
};

// What the table view heard, in order: "reset" or "row N".
class RecordingListener : public ChecklistListener {
 public:
  void rowChanged(std::size_t row) override { events.push_back("row " + std::to_string(row)); }
  void rowsReset() override { events.push_back("reset"); }
  std::vector<std::string> events;
};

// The four tests, scripted by host. A test of an unscripted host reports
// one progress step (ping and tracert) and passes; a held host waits until
// the run is cancelled and then stops as ping does. Called from the
// runner's tasks.
class ScriptedProbes : public probe::Probes {
 public:
  probe::Result Ping(const CancelToken& token, const probe::Progress& progress,
                     const config::Check& item) override {
    return play(token, &progress, item);
  }
  probe::Result Tracert(const CancelToken& token, const probe::Progress& progress,
                        const config::Check& item) override {
    return play(token, &progress, item);
  }
  probe::Result DNS(const CancelToken& token, const config::Check& item) override {
    return play(token, nullptr, item);
  }
  probe::Result TCP(const CancelToken& token, const config::Check& item) override {
    return play(token, nullptr, item);
  }

  void script(const std::string& host, probe::Result result) {
    std::lock_guard lock(mutex_);
    results_[host] = std::move(result);
  }
  void hold(const std::string& host) {
    std::lock_guard lock(mutex_);
    held_.insert(host);
  }
  // The hosts tested so far, in the order their tests began.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // False when fewer than `count` tests began within the time.
  bool waitForCalls(std::size_t count) {
    std::unique_lock lock(mutex_);
    return called_.wait_for(lock, std::chrono::seconds(60), [&] { return calls_.size() >= count; });
  }

  static probe::Result passed() { return {probe::Status::Pass, "4/4 received", {"Reply"}, ""}; }
  static probe::Result stoppedByTest() {
    return {probe::Status::Stopped, "2/4 received, stopped", {"Reply", "Reply"}, ""};
  }

 private:
  probe::Result play(const CancelToken& token, const probe::Progress* progress,
                     const config::Check& item) {
    bool held = false;
    std::optional<probe::Result> scripted;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(item.Host);
      called_.notify_all();
      held = held_.count(item.Host) > 0;
      if (auto found = results_.find(item.Host); found != results_.end()) scripted = found->second;
    }
    if (progress) (*progress)({probe::Status::Running, "1/4 received", {"Reply"}, ""});
    if (held) {
      token.wait();
      return stoppedByTest();
    }
    return scripted ? *scripted : passed();
  }

  std::mutex mutex_;
  std::condition_variable called_;
  std::map<std::string, probe::Result> results_;
  std::set<std::string> held_;
  std::vector<std::string> calls_;
};

// Background tasks on threads of their own, joined when the test ends.
class JoinedTasks : public Tasks {
 public:
  ~JoinedTasks() override { join(); }
  Error start(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(work));
    return {};
  }
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads)
      thread.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

inline config::Check item(std::string type, std::string host, std::int64_t index = 1,
                          std::string name = "") {
  config::Check c;
  c.Type = std::move(type);
  c.Host = std::move(host);
  c.Name = std::move(name);
  if (auto colon = c.Host.rfind(':'); c.Type == "tcp" && colon != std::string::npos) {
    c.Port = std::stoll(c.Host.substr(colon + 1));
    c.Host.resize(colon);
  }
  return c.Normalize({}, index);
}

inline config::Profile profile(std::string name, std::vector<std::string> pingHosts) {
  config::Profile p;
  p.Name = std::move(name);
  std::int64_t index = 0;
  for (std::string& host : pingHosts)
    p.Checks.push_back(item("ping", std::move(host), ++index));
  return p;
}

}  // namespace vexo::gui::testing
