/*
 * Exercises probe::Run and the session helpers with fake probes. GatedProbes makes every probe
 * block in gate until the test releases it or the token is cancelled, and counts started, running
 * and per-pool concurrency. This lets a test see how many probes run at once under the "general"
 * and "trace" labels. Recorder gathers each callback by item index and checks that each item ends
 * with exactly one Done result. Most tests start Run on a separate thread, wait for a known number
 * of running probes, then release or cancel and inspect the counts and recorded results.
 */
#include <gtest/gtest.h>

#include "render/report.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "i18n/i18n.h"
#include "probe/runner.h"
#include "probe/session.h"

namespace vexo::probe {
namespace {

using namespace std::chrono_literals;
using config::Check;

// Fills what a check needs to run: Kind is parsed from the type text, four echoes, a one-second
// timeout, 30 hops, StopAfter 5, and port 443 only for TCP items; Name defaults to empty.
Check item(std::string type, std::string host, std::string name = "") {
  Check c;
  c.Type = std::move(type);
  c.Kind = config::parseItemType(c.Type);
  c.Host = std::move(host);
  c.Name = std::move(name);
  c.Count = 4;
  c.TimeoutMS = 1000;
  c.MaxHops = 30;
  c.StopAfter = 5;
  if (c.Kind == config::ItemType::Tcp) c.Port = 443;
  return c;
}

// What a test cut short had found: one unanswered echo.
Result interrupted() {
  Result r{Status::Running, "", PingRecord{}};
  std::get<PingRecord>(r.What).echoes.push_back({1, {}});
  return r;
}

// Tests that block until the test lets them finish, and count how many run
// at once per kind.
class GatedProbes : public Probes {
 public:
  // Reports one echo through progress, then adds a second to its own local result.
  // SixPingsRunFourAtATime expects the recorded progress to hold one echo, which tells whether the
  // callback got a copy made at report time.
  Result Ping(const CancelToken& token, const Progress& progress, const Check& c) override {
    Result r{Status::Running, "", PingRecord{}};
    std::get<PingRecord>(r.What).echoes.push_back({1, {}});
    progress(r);
    // Must not show in the copy.
    std::get<PingRecord>(r.What).echoes.push_back({2, {}});
    return gate(token, c, "general");
  }
  Result Tracert(const CancelToken& token, const Progress&, const Check& c) override {
    return gate(token, c, "trace");
  }
  Result DNS(const CancelToken& token, const Check& c) override {
    return gate(token, c, "general");
  }
  Result TCP(const CancelToken& token, const Check& c) override {
    return gate(token, c, "general");
  }

  // Lets `count` waiting tests finish.
  void release(int count = 1000) {
    std::lock_guard lock(mutex_);
    // Releases add up, so a release given before a probe waits is taken by a later one; the
    // default of 1000 lets every remaining probe through.
    releases_ += count;
    changed_.notify_all();
  }
  // Waits until `count` tests are running at the same time.
  bool waitRunning(int count) {
    std::unique_lock lock(mutex_);
    // Gives up after ten seconds and returns false, so a stalled runner fails the test's ASSERT
    // instead of hanging it.
    return changed_.wait_for(lock, 10s, [&] { return running_ >= count; });
  }
  bool waitStarted(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return started_ >= count; });
  }
  // most_ keeps the peak of inPool_ for each pool label; operator[] yields 0 for a label that no
  // probe has used.
  int mostAtOnce(const std::string& pool) {
    std::lock_guard lock(mutex_);
    return most_[pool];
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::set<std::string> hosts() {
    std::lock_guard lock(mutex_);
    return hosts_;
  }

  // The status that a released, uncancelled probe returns; the tests set it before Run starts.
  Status finalStatus = Status::Pass;

 private:
  // Counts the probe in and notifies before waiting, so waitRunning and waitStarted see it at
  // once. A release is taken only when one exists, so a cancelled probe does not use up a release
  // meant for another. Released probes return finalStatus with a DnsRecord naming the host,
  // whatever the probe kind.
  Result gate(const CancelToken& token, const Check& c, const std::string& pool) {
    std::unique_lock lock(mutex_);
    ++started_;
    ++running_;
    hosts_.insert(c.Host);
    int now = ++inPool_[pool];
    most_[pool] = std::max(most_[pool], now);
    changed_.notify_all();
    // The cancel callback only notifies under the mutex so the wait below rechecks token.done();
    // without it a cancelled probe would sleep until some unrelated release.
    CancelRegistration wake = token.onCancel([this] {
      std::lock_guard l(mutex_);
      changed_.notify_all();
    });
    changed_.wait(lock, [&] { return releases_ > 0 || token.done(); });
    if (releases_ > 0) --releases_;
    --running_;
    --inPool_[pool];
    bool cancelled = token.done();
    lock.unlock();
    if (cancelled) return interrupted();
    DnsRecord answered;
    answered.host = c.Host;
    return Result{finalStatus, "10.0.0.1", answered};
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int releases_ = 0;
  int running_ = 0;
  int started_ = 0;
  std::map<std::string, int> inPool_;
  std::map<std::string, int> most_;
  std::set<std::string> hosts_;
};

// Collects every callback, and checks the order of each item's calls.
class Recorder {
 public:
  // Each call appends r under its item index; the EXPECT_NE requires callbacks to arrive on a
  // thread other than the one that built the Recorder, even when Run is called on the test thread.
  RunCallback callback() {
    return [this](std::size_t index, const Result& r) {
      std::lock_guard lock(mutex_);
      EXPECT_NE(std::this_thread::get_id(), caller_);
      calls_[index].push_back(r);
    };
  }
  std::vector<Result> calls(std::size_t index) {
    std::lock_guard lock(mutex_);
    return calls_[index];
  }
  std::size_t itemsCalled() {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  // Every item ends with exactly one Done result, and it is the last call.
  void expectWellFormed() {
    std::lock_guard lock(mutex_);
    for (const auto& [index, list] : calls_) {
      ASSERT_FALSE(list.empty());
      int done = 0;
      for (const Result& r : list)
        done += Done(r.Status) ? 1 : 0;
      EXPECT_EQ(done, 1) << "item " << index;
      EXPECT_TRUE(Done(list.back().Status)) << "item " << index;
    }
  }

 private:
  std::mutex mutex_;
  std::thread::id caller_ = std::this_thread::get_id();
  std::map<std::size_t, std::vector<Result>> calls_;
};

class RunnerTest : public ::testing::Test {
 protected:
  // Several tests compare rendered English text, so each starts with the English catalog; Use
  // returning no error means it loaded.
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }
  GatedProbes tests_;
  Recorder recorder_;
  CancelToken token_;
};

TEST_F(RunnerTest, EmptyListReturnsWithoutCallbacks) {
  // With no checks, Run returns without invoking the callback at all.
  probe::Run(token_, {}, recorder_.callback(), tests_);
  EXPECT_EQ(recorder_.itemsCalled(), 0u);
}

// Items with a Problem get a Fail result holding a ProblemRecord when the session is made, and Run
// skips them: no callback, no probe started.
TEST_F(RunnerTest, ItemsWithProblemsNeverRun) {
  Check bad = item("ping", "x");
  bad.Problem = say("config.item_err", 1, say("config.no_host"));
  Check bad2 = item("tcp", "y");
  bad2.Problem = say("config.no_value", say("config.ph_gateway"), "<gateway>");
  Session s = NewSession("P", {bad, bad2});
  EXPECT_EQ(s.Results[0], (Result{Status::Fail, "", ProblemRecord{bad.Problem}}));
  EXPECT_EQ(render::summary(s.Results[0]), "Item 1: missing host");
  EXPECT_EQ(render::lines(s.Results[0]),
            std::vector<std::string>{"Config error: Item 1: missing host"});
  EXPECT_EQ(render::summary(s.Results[1]),
            "This computer has no gateway; cannot replace <gateway>");
  probe::Run(token_, s.Checks, recorder_.callback(), tests_);
  EXPECT_EQ(recorder_.itemsCalled(), 0u);
  EXPECT_EQ(tests_.started(), 0);
}

// Four general slots and six pings: four run and two wait for a slot; releasing one lets exactly
// the fifth start, leaving four running and one waiting.
TEST_F(RunnerTest, SixPingsRunFourAtATime) {
  std::vector<Check> items;
  for (int i = 0; i < 6; ++i)
    items.push_back(item("ping", "host" + std::to_string(i)));
  probe::RunSlots slots;
  // The slots are passed in so the test can ask how many probes are held back waiting for one.
  std::thread runner([&] { probe::Run(token_, items, recorder_.callback(), tests_, slots); });
  ASSERT_TRUE(tests_.waitRunning(4));
  ASSERT_TRUE(slots.general.waitForWaiting(2, 10s));  // Held back, not merely late.
  EXPECT_EQ(tests_.started(), 4);
  tests_.release(1);
  ASSERT_TRUE(tests_.waitStarted(5));  // The fifth took the freed slot.
  ASSERT_TRUE(tests_.waitRunning(4));
  ASSERT_TRUE(slots.general.waitForWaiting(1, 10s));
  EXPECT_EQ(tests_.started(), 5);
  tests_.release();
  runner.join();
  EXPECT_EQ(tests_.mostAtOnce("general"), 4);
  recorder_.expectWellFormed();
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto calls = recorder_.calls(i);
    // At least the Running start, the progress copy and the final result.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], (Result{Status::Running, "", {}}));
    EXPECT_EQ(render::summary(calls[0]), "Testing…");
    // The progress copy keeps only what the test had reported then.
    EXPECT_EQ(std::get<PingRecord>(calls[1].What).echoes.size(), 1u);
    EXPECT_EQ(calls.back().Status, Status::Pass);
    EXPECT_EQ(std::get<DnsRecord>(calls.back().What).host, items[i].Host);
  }
}

// Traces have one slot of their own apart from the general ones, so one trace and all three DNS
// items run together: four running, the second trace waiting.
TEST_F(RunnerTest, OneTraceAtATimeBesideOtherTests) {
  std::vector<Check> items{item("tracert", "t1"), item("tracert", "t2"), item("dns", "d1"),
                           item("dns", "d2"), item("dns", "d3")};
  probe::RunSlots slots;
  std::thread runner([&] { probe::Run(token_, items, recorder_.callback(), tests_, slots); });
  ASSERT_TRUE(tests_.waitRunning(4));               // One trace and the three dns items.
  ASSERT_TRUE(slots.trace.waitForWaiting(1, 10s));  // The second trace waits.
  EXPECT_EQ(tests_.started(), 4);
  tests_.release();
  runner.join();
  EXPECT_EQ(tests_.mostAtOnce("trace"), 1);
  EXPECT_EQ(tests_.mostAtOnce("general"), 3);
  EXPECT_EQ(tests_.started(), 5);
  recorder_.expectWellFormed();
}

// Seven TCP items against four general slots: cancelling while four run leaves three that never
// start.
TEST_F(RunnerTest, CancelWhileItemsWaitStopsThemWithoutRunningThem) {
  std::vector<Check> items;
  for (int i = 0; i < 7; ++i)
    items.push_back(item("tcp", std::string("h").append(std::to_string(i))));
  std::thread runner([&] { probe::Run(token_, items, recorder_.callback(), tests_); });
  ASSERT_TRUE(tests_.waitRunning(4));
  token_.cancel();
  runner.join();
  EXPECT_EQ(tests_.started(), 4);
  recorder_.expectWellFormed();
  // The three waiting items get a single bare Stopped call; the four that ran end with their
  // partial result turned Stopped.
  int waitedOnly = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto calls = recorder_.calls(i);
    if (calls.size() == 1) {
      ++waitedOnly;
      EXPECT_EQ(calls[0], (Result{Status::Stopped, "", {}}));
      EXPECT_EQ(render::summary(calls[0]), "Stopped");
    } else {
      // A running test that returned without a final status ends Stopped,
      // keeping what it found.
      Result stopped = interrupted();
      stopped.Status = Status::Stopped;
      EXPECT_EQ(calls.back(), stopped);
    }
  }
  EXPECT_EQ(waitedOnly, 3);
}

// Cancelling after Run has returned leaves the probe's own Fail as the last recorded status.
TEST_F(RunnerTest, FinalStatusOfATestStandsAfterCancel) {
  tests_.finalStatus = Status::Fail;
  std::vector<Check> items{item("dns", "a")};
  std::thread runner([&] { probe::Run(token_, items, recorder_.callback(), tests_); });
  ASSERT_TRUE(tests_.waitRunning(1));
  tests_.release();
  runner.join();
  token_.cancel();
  EXPECT_EQ(recorder_.calls(0).back().Status, Status::Fail);
}

// With the token cancelled beforehand, no probe starts and each item gets exactly one bare Stopped
// call.
TEST_F(RunnerTest, AlreadyCancelledTokenStopsEverything) {
  token_.cancel();
  std::vector<Check> items{item("ping", "a"), item("tracert", "b")};
  probe::Run(token_, items, recorder_.callback(), tests_);
  EXPECT_EQ(tests_.started(), 0);
  for (std::size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(recorder_.calls(i), (std::vector<Result>{{Status::Stopped, "", {}}}));
}

// render::ms drops the fraction: 2900 µs gives 2 ms and 1999900 µs gives 1999 ms, while anything
// under 1000 µs, zero included, shows as <1 ms. TypeLabel keeps the raw type text for an unknown
// kind such as icmp. target leaves out the name when it equals the host and adds the port for TCP.
TEST(SessionHelpers, MsTypeLabelTargetCounts) {
  EXPECT_FALSE(i18n::Use("en"));
  using std::chrono::microseconds;
  EXPECT_EQ(render::ms(microseconds(999)), "<1 ms");
  EXPECT_EQ(render::ms(microseconds(1000)), "1 ms");
  EXPECT_EQ(render::ms(microseconds(2900)), "2 ms");
  EXPECT_EQ(render::ms(microseconds(1999900)), "1999 ms");
  EXPECT_EQ(render::ms(std::chrono::nanoseconds(0)), "<1 ms");
  EXPECT_EQ(TypeLabel(item("tracert", "h")), "Tracert");
  EXPECT_EQ(TypeLabel(item("dns", "h")), "DNS");
  EXPECT_EQ(TypeLabel(item("icmp", "h")), "icmp");
  EXPECT_EQ(render::target(item("ping", "192.168.1.1", "Gateway")), "Gateway (192.168.1.1)");
  EXPECT_EQ(render::target(item("ping", "192.168.1.1", "192.168.1.1")), "192.168.1.1");
  EXPECT_EQ(render::target(item("tcp", "h")), "h:443");
  EXPECT_EQ(timeoutOf(item("tcp", "h")), std::chrono::milliseconds(1000));
  Session fresh = NewSession("S", {item("ping", "a"), item("dns", "b")});
  EXPECT_EQ(fresh.Counts(), (std::map<Status, int>{{Status::Pending, 2}}));
  EXPECT_EQ(render::statusText(Status::Running), "Testing");
  EXPECT_EQ(Mark(Status::Stopped), "■");
}

}  // namespace
}  // namespace vexo::probe
