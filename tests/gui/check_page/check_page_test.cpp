#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "gui/support/page_fixture.h"
#include "render/report.h"

namespace vexo::gui::testing {
namespace {

using CheckPage = PageFixture;

std::string finishedHeader(const std::string& name, std::chrono::system_clock::time_point at,
                           const std::string& counts) {
  return "Network test: " + name + " (finished " + formatClock(toLocalTime(at)) + ", " + counts +
         ")";
}

struct Controls {
  bool quickTests;
  bool profileBox;
  bool run;
  bool stop;
  bool operator==(const Controls&) const = default;
};

Controls controls(const FakePageView& view) {
  return {view.quickTestsEnabled, view.profileBoxEnabled, view.runEnabled, view.stopEnabled};
}

TEST_F(CheckPage, TheProfileBoxKeepsTheSelectedProfileByName) {
  applyProfiles({profile("Basic", {"a"}), profile("Office", {"b"}), profile("Lab", {"c"})});
  EXPECT_EQ(view.entries, (std::vector<std::string>{"Basic", "Office", "Lab"}));
  EXPECT_EQ(view.selected, 0);
  EXPECT_TRUE(view.profileBoxEnabled);
  EXPECT_TRUE(view.runEnabled);

  // The same names again: the box is left alone, the choice stays.
  view.selected = 1;
  int resets = view.entryResets;
  applyProfiles({profile("Basic", {"x"}), profile("Office", {"y"}), profile("Lab", {"z"})});
  EXPECT_EQ(view.entryResets, resets);
  EXPECT_EQ(view.selected, 1);

  // Other profiles change around it: it is found by name.
  applyProfiles({profile("Lab", {"c"}), profile("New", {"d"}), profile("Office", {"b"})});
  EXPECT_EQ(view.entries, (std::vector<std::string>{"Lab", "New", "Office"}));
  EXPECT_EQ(view.selected, 2);

  // The selected one is renamed: back to the first entry.
  applyProfiles({profile("Lab", {"c"}), profile("New", {"d"}), profile("Office 2", {"b"})});
  EXPECT_EQ(view.selected, 0);

  // A profile without a name is known by its place in the file; its entry
  // follows the language, and the choice stays through a switch.
  config::Profile unnamed = profile("", {"e"});
  unnamed.Position = 2;
  applyProfiles({profile("Lab", {"c"}), unnamed});
  EXPECT_EQ(view.entries, (std::vector<std::string>{"Lab", "Profile 2 (unnamed)"}));
  view.selected = 1;
  ASSERT_FALSE(i18n::Use("id"));
  applyProfiles({profile("Lab", {"c"}), unnamed});
  EXPECT_NE(view.entries.at(1), "Profile 2 (unnamed)");
  EXPECT_EQ(view.selected, 1);
}

TEST_F(CheckPage, WithoutProfilesOnlyTheQuickTestsWork) {
  applyProfiles({profile("Basic", {"a"})});
  applyProfiles({});
  EXPECT_EQ(view.entries, std::vector<std::string>{"(No profiles in vexo.yaml)"});
  EXPECT_EQ(view.selected, 0);
  EXPECT_EQ(controls(view), (Controls{true, false, false, false}));

  // Entry 0 is the placeholder, not a profile.
  page.runSelected();
  EXPECT_EQ(host.flashes, std::vector<std::string>{"Please define profiles in vexo.yaml first"});
  EXPECT_EQ(page.lastSession(), nullptr);
  EXPECT_EQ(page.runSelectedThen([] { FAIL() << "no run to wait for"; }), std::nullopt);

  view.host = "nas";
  page.runManual("ping");
  EXPECT_TRUE(page.running());
  finishRun();
  EXPECT_EQ(session().Results.at(0).Status, probe::Status::Pass);

  // The placeholder follows the language.
  ASSERT_FALSE(i18n::Use("id"));
  applyProfiles({});
  EXPECT_NE(view.entries.at(0), "(No profiles in vexo.yaml)");
}

TEST_F(CheckPage, TheButtonsFollowTheRunAndStop) {
  applyProfiles({profile("Basic", {"a", "b"})});
  EXPECT_EQ(controls(view), (Controls{true, true, true, false}));

  page.runSelected();
  EXPECT_EQ(controls(view), (Controls{false, true, false, true}));

  page.stop();
  EXPECT_EQ(controls(view), (Controls{false, true, false, false}));
  EXPECT_EQ(host.lastStatus(), "Stopping…");

  // The options applied meanwhile enable Stop again; pressing it again only
  // repeats the cancellation.
  applyProfiles({profile("Basic", {"a", "b"})});
  EXPECT_EQ(controls(view), (Controls{false, true, false, true}));
  page.stop();
  EXPECT_FALSE(view.stopEnabled);

  finishRun();
  EXPECT_FALSE(page.running());
  EXPECT_EQ(controls(view), (Controls{true, true, true, false}));
  // Stop while idle does nothing.
  std::size_t said = host.statusLine.size();
  page.stop();
  EXPECT_EQ(host.statusLine.size(), said);
}

TEST_F(CheckPage, AProfileRunShowsEveryStepAndFlashesTheHeaderAtTheEnd) {
  config::Profile office = profile("Office", {"nas", "printer"});
  office.Checks.push_back(item("tcp", "nas", 3));  // Without a port: fails up front.
  applyProfiles({office});
  probes.script("printer", ScriptedProbes::warned(office.Checks[1]));

  page.runSelected();
  EXPECT_TRUE(page.running());
  EXPECT_EQ(host.lastStatus(), "Testing: Office");
  EXPECT_EQ(table.events, std::vector<std::string>{"reset"});
  EXPECT_EQ(session().Started, clock.wallNow());
  EXPECT_EQ(view.report, withCrLf(render::report(session())));
  EXPECT_NE(view.report.find("(running, 1 Fail / 2 Pending) ==\r\n"), std::string::npos)
      << view.report;

  // A second start is refused, not queued.
  view.host = "other";
  page.runManual("ping");
  EXPECT_EQ(host.flashes.back(), "A test is running; press Stop or wait for it to finish");
  EXPECT_EQ(session().Name, "Office");

  clock.advance(std::chrono::seconds(5));
  tasks.runAll();
  // Each runnable item posts Running, a progress step and its result. The
  // row changes at once; the report is shown once, after the steps that
  // were waiting with it.
  EXPECT_EQ(queue.pending(), 7u);
  int reportsBefore = view.reports;
  queue.runOne();
  EXPECT_EQ(table.events.back().rfind("row ", 0), 0u);
  EXPECT_EQ(view.reports, reportsBefore);
  for (int step = 0; step < 6; ++step)
    queue.runOne();
  EXPECT_EQ(view.reports, reportsBefore + 1);  // The end step's.
  EXPECT_EQ(queue.pending(), 1u);              // The report after the first step, now moot.
  queue.runAll();
  EXPECT_EQ(view.reports, reportsBefore + 1);

  EXPECT_FALSE(page.running());
  EXPECT_EQ(session().Finished, clock.wallNow());
  EXPECT_EQ(session().Results[0].Status, probe::Status::Pass);
  EXPECT_EQ(session().Results[1].Status, probe::Status::Warn);
  EXPECT_EQ(session().Results[2].Status, probe::Status::Fail);
  EXPECT_EQ(table.events.size(), 7u);  // The reset and six row changes.
  EXPECT_EQ(view.report, withCrLf(render::report(session())));
  EXPECT_EQ(host.flashes.back(),
            finishedHeader("Office", clock.wallNow(), "1 Pass / 1 Warning / 1 Fail"));
  EXPECT_EQ(host.lastStatus(), host.flashes.back());
  EXPECT_EQ(page.model().value(1, kColumnStatus), "! Warning");
  EXPECT_EQ(page.model().value(1, kColumnResult), "3/4 received, avg 4 ms");
}

TEST_F(CheckPage, AManualTestThatPassedFlashesItsHeader) {
  view.host = "nas";
  page.runManual("ping");
  finishRun();
  EXPECT_EQ(host.flashes.back(), finishedHeader("Manual test", clock.wallNow(), "1 Pass"));
}

// Posted steps run in order in the real queue; this one lets the test run
// them in any order, to show what a step of an older session does.
class HeldQueue : public UiPoster {
 public:
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    steps.push_back(std::move(work));
  }
  std::deque<std::function<void()>> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(steps, {});
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> steps;
};

TEST_F(CheckPage, AResultOfAnOlderSessionIsDropped) {
  HeldQueue held;
  CheckPageLogic reordered(view, pageServices(&held));
  reordered.connect(host);
  RecordingListener rows;
  reordered.model().setListener(&rows);

  view.host = "old";
  reordered.runManual("ping");
  tasks.runAll();
  auto oldSteps = held.take();  // Running, progress, Pass, end.
  ASSERT_EQ(oldSteps.size(), 4u);
  oldSteps.back()();  // The end step first: the page is idle.
  oldSteps.pop_back();
  ASSERT_FALSE(reordered.running());

  view.host = "new";
  reordered.runManual("dns");
  const probe::Session* fresh = reordered.lastSession();
  rows.events.clear();
  int reports = view.reports;
  for (auto& step : oldSteps)
    step();
  EXPECT_TRUE(rows.events.empty());
  EXPECT_EQ(view.reports, reports);
  EXPECT_EQ(fresh->Results.at(0).Status, probe::Status::Pending);

  tasks.runAll();
  for (auto& step : held.take())
    step();
  EXPECT_EQ(fresh->Results.at(0).Status, probe::Status::Pass);
  EXPECT_EQ(fresh->Checks.at(0).Host, "new");
}

TEST_F(CheckPage, ABurstOfResultsIsShownOnceAfterItsLastStep) {
  HeldQueue held;
  CheckPageLogic burst(view, pageServices(&held));
  burst.connect(host);
  view.host = "nas";
  burst.runManual("ping");
  const int reports = view.reports;
  tasks.runAll();
  auto steps = held.take();  // Running, progress, Pass, end.
  ASSERT_EQ(steps.size(), 4u);
  for (std::size_t step = 0; step < 3; ++step)
    steps[step]();
  EXPECT_EQ(view.reports, reports);

  auto shown = held.take();  // One report for all three steps.
  ASSERT_EQ(shown.size(), 1u);
  shown.front()();
  EXPECT_EQ(view.reports, reports + 1);
  EXPECT_EQ(burst.lastSession()->Results.at(0).Status, probe::Status::Pass);
  EXPECT_EQ(view.report, withCrLf(render::report(*burst.lastSession())));

  steps.back()();
  EXPECT_FALSE(burst.running());
  EXPECT_EQ(view.report, withCrLf(render::report(*burst.lastSession())));
}

// The end step's callbacks: each once, in order; what they register lands
// on the next run's list.
TEST_F(CheckPage, CallbacksWaitingForTheEndAreCalledOnceInOrder) {
  applyProfiles({profile("Basic", {"a"})});
  std::vector<std::string> calls;
  page.runSelected();
  page.whenRunEnds([&] { calls.push_back("first"); });
  page.whenRunEnds([&] {
    calls.push_back("second");
    page.whenRunEnds([&] { calls.push_back("next run"); });
  });
  EXPECT_EQ(page.runSelectedThen([] {}), "Basic");  // Refused while running.
  EXPECT_EQ(host.flashes.back(), "A test is running; press Stop or wait for it to finish");
  finishRun();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

  // A callback may start the next run itself.
  auto name = page.runSelectedThen([&] { calls.push_back("after second run"); });
  EXPECT_EQ(name, "Basic");
  EXPECT_TRUE(page.running());
  finishRun();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "next run", "after second run"}));
}

TEST_F(CheckPage, CopyResultsCopiesTheReportAsItStands) {
  page.copyResult();
  EXPECT_EQ(host.flashes, std::vector<std::string>{"No test has been run yet"});
  EXPECT_TRUE(host.copied.empty());

  view.host = "nas";
  page.runManual("ping");
  page.copyResult();
  finishRun();
  page.copyResult();
  ASSERT_EQ(host.copied.size(), 2u);
  EXPECT_NE(host.copied[0].find("(running, 1 Pending) ==\n"), std::string::npos) << host.copied[0];
  EXPECT_EQ(host.copied[1], render::report(session()));
  EXPECT_EQ(host.copied[1].find('\r'), std::string::npos);
  EXPECT_EQ(page.text(), render::report(session()));
}

// Copy Results leaves the program: it hides what the configuration asks,
// says so under its header, and the page itself keeps the real values.
TEST_F(CheckPage, CopyResultsHidesWhatTheConfigurationAsks) {
  host.opts.redact = config::RedactSet::all();
  host.info->Hostname = "nas";
  view.host = "nas";
  page.runManual("ping");
  finishRun();
  page.copyResult();
  ASSERT_EQ(host.copied.size(), 1u);
  const std::string& copied = host.copied[0];
  EXPECT_EQ(copied.find("nas"), std::string::npos) << copied;
  EXPECT_NE(copied.find("[Ping] computer-1"), std::string::npos) << copied;
  const size_t secondLine = copied.find('\n') + 1;
  EXPECT_EQ(copied.find("Redacted: MAC addresses, public IP addresses, computer name\n"),
            secondLine)
      << copied;
  EXPECT_EQ(page.text(), render::report(session()));
  EXPECT_NE(page.text().find("nas"), std::string::npos);
}

TEST_F(CheckPage, ALanguageSwitchDuringARunRelabelsAndTheRunGoesOn) {
  page.retranslate();
  EXPECT_EQ(view.cue, "IP or host name (TCP: host:port)");
  EXPECT_EQ(view.titles, (std::array<std::string, 3>{"Status", "Item", "Result"}));
  EXPECT_TRUE(table.events.empty());  // Nothing to show yet.

  view.host = "nas";
  page.runManual("ping");
  tasks.runAll();
  queue.runOne();  // Running, in English.
  table.events.clear();

  ASSERT_FALSE(i18n::Use("id"));
  page.retranslate();
  EXPECT_EQ(view.cue, "IP atau nama host (TCP: host:port)");
  EXPECT_EQ(view.titles[2], "Hasil");
  EXPECT_EQ(table.events, std::vector<std::string>{"reset"});
  EXPECT_EQ(page.model().value(0, kColumnStatus), "… Menguji");
  EXPECT_EQ(page.model().value(0, kColumnResult), "Menguji…");
  EXPECT_NE(view.report.find("sedang berjalan"), std::string::npos) << view.report;

  queue.runAll();
  EXPECT_FALSE(page.running());
  EXPECT_EQ(session().Results.at(0).Status, probe::Status::Pass);
}

TEST_F(CheckPage, ARunWhoseTaskCannotStartEndsAtOnce) {
  applyProfiles({profile("Basic", {"a"})});
  tasks.failure = Error::make("no threads left");
  bool called = false;
  EXPECT_EQ(page.runSelectedThen([&] { called = true; }), "Basic");
  EXPECT_TRUE(called);
  EXPECT_FALSE(page.running());
  EXPECT_EQ(controls(view), (Controls{true, true, true, false}));
  EXPECT_NE(host.lastStatus().find("no threads left"), std::string::npos) << host.lastStatus();
  EXPECT_EQ(session().Results.at(0).Status, probe::Status::Pending);
}

// Real threads: the run task and the runner's item tasks post to the
// user-interface queue that this test's own thread drains (also run under
// ThreadSanitizer).
TEST(CheckPageThreads, StopWhileItemsWaitEndsTheirRowsStopped) {
  EXPECT_FALSE(i18n::Use("en"));
  FakePageView view;
  FakePageHost host;
  host.info = collection({adapter(7, "Ethernet", "192.168.7.10", true)});
  FakeClock clock;
  BlockingQueue queue;
  ScriptedNetwork network;
  ScriptedProbes probes;
  RecordingListener table;
  JoinedTasks tasks;
  CheckPageLogic page(
      view, CheckPageServices{
                .clock = clock, .tasks = tasks, .ui = queue, .network = network, .probes = probes});
  page.connect(host);
  page.model().setListener(&table);

  // Every test holds its slot until cancelled: four run, two wait for a
  // slot (which ones is the runner's choice).
  config::Profile office = profile("Office", {"h1", "h2", "h3", "h4", "h5", "h6"});
  for (const config::Check& c : office.Checks)
    probes.hold(c.Host);
  host.opts.profiles = {office};
  page.setProfiles(host.opts.profiles);
  page.runSelected();

  ASSERT_TRUE(probes.waitForCalls(4));
  ASSERT_TRUE(queue.runUntil([&] {
    int testing = 0;
    for (const probe::Result& r : page.lastSession()->Results)
      testing += r.Status == probe::Status::Running ? 1 : 0;
    return testing == 4;
  }));
  page.stop();
  EXPECT_EQ(host.lastStatus(), "Stopping…");
  ASSERT_TRUE(queue.runUntil([&] { return !page.running(); }));
  tasks.join();

  const probe::Session& s = *page.lastSession();
  std::vector<std::string> ran = probes.calls();
  EXPECT_EQ(ran.size(), 4u);  // The waiting ones never ran.
  for (std::size_t i = 0; i < s.Results.size(); ++i) {
    SCOPED_TRACE(s.Checks[i].Host);
    EXPECT_EQ(page.model().value(i, kColumnStatus), "■ Stopped");
    if (std::find(ran.begin(), ran.end(), s.Checks[i].Host) != ran.end()) {
      EXPECT_EQ(s.Results[i], ScriptedProbes::stoppedByTest(s.Checks[i]));
      EXPECT_EQ(page.model().value(i, kColumnResult), "Stopped (2/2 received)");
    } else {
      EXPECT_EQ(s.Results[i], (probe::Result{probe::Status::Stopped, "", {}}));
      EXPECT_EQ(page.model().value(i, kColumnResult), "Stopped");
    }
  }
  EXPECT_EQ(host.flashes.back(), finishedHeader("Office", clock.wallNow(), "6 Stopped"));
  EXPECT_EQ(host.lastStatus(), host.flashes.back());
  EXPECT_EQ(view.report, withCrLf(render::report(s)));
  EXPECT_TRUE(view.quickTestsEnabled);
  EXPECT_FALSE(view.stopEnabled);
}

// The window closes during a run: its queue takes nothing more, and the
// close stops the run and waits for the run's task, but no longer than its
// limit when a test does not heed the stop.
TEST(CheckPageThreads, ClosingStopsTheRunAndWaitsForItsTaskWithinTheLimit) {
  // Each test starts, then waits for the stop, or for the test's end of
  // its own when it does not heed the stop.
  class Probes : public probe::Probes {
   public:
    explicit Probes(bool heedStop) : heedStop_(heedStop) {}
    probe::Result Ping(const CancelToken& token, const probe::Progress&,
                       const config::Check& item) override {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      if (heedStop_) {
        lock.unlock();
        token.wait();
      } else {
        changed_.wait(lock, [&] { return released_; });
      }
      return ScriptedProbes::stoppedByTest(item);
    }
    probe::Result Tracert(const CancelToken& token, const probe::Progress& progress,
                          const config::Check& item) override {
      return Ping(token, progress, item);
    }
    probe::Result DNS(const CancelToken& token, const config::Check& item) override {
      return Ping(token, {}, item);
    }
    probe::Result TCP(const CancelToken& token, const config::Check& item) override {
      return Ping(token, {}, item);
    }
    bool waitForStarts(int count) {
      std::unique_lock lock(mutex_);
      return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return started_ >= count; });
    }
    void release() {
      std::lock_guard lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }

   private:
    const bool heedStop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool released_ = false;
  };
  struct Case {
    const char* name;
    bool heedStop;
    std::chrono::milliseconds limit;
    bool taskReturned;
  };
  const Case cases[] = {
      // A limit that only a hang reaches.
      {"tests that heed the stop", true, std::chrono::seconds(60), true},
      {"tests that do not", false, std::chrono::milliseconds(50), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(i18n::Use("en"));
    FakePageView view;
    FakePageHost host;
    host.info = collection({adapter(7, "Ethernet", "192.168.7.10", true)});
    FakeClock clock;
    ManualQueue queue;
    ScriptedNetwork network;
    Probes probes(c.heedStop);
    JoinedTasks tasks;
    CheckPageLogic page(
        view,
        CheckPageServices{
            .clock = clock, .tasks = tasks, .ui = queue, .network = network, .probes = probes});
    page.connect(host);
    EXPECT_TRUE(page.stopAndWait(std::chrono::milliseconds(0))) << "no run to wait for";

    host.opts.profiles = {profile("Office", {"h1", "h2", "h3", "h4", "h5", "h6"})};
    page.setProfiles(host.opts.profiles);
    page.runSelected();
    ASSERT_TRUE(probes.waitForStarts(4));
    // The window is gone: the queue is never run again.
    EXPECT_EQ(page.stopAndWait(c.limit), c.taskReturned);
    probes.release();
    tasks.join();
  }
}

}  // namespace
}  // namespace vexo::gui::testing
