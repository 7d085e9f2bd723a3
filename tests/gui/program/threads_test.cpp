/*
 * Runs the main window's logic against real ThreadTimers and BackgroundTasks, with the test thread
 * playing the user-interface thread through BlockingQueue, and checks ThreadTimers on their own.
 * The window test mixes a copy, an adapter change, a language switch, a copy of everything and a
 * manual refresh with automatic updates. It then destroys the timers before the logic. The timer
 * tests check that a one-shot fires once, that destroying the timers cancels one still pending,
 * and that a ticker stops once destroyed.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "gui/program/system_services.h"
#include "gui/support/window_fixture.h"

namespace vexo::gui::testing {
namespace {

using namespace std::chrono_literals;

// A collection that takes a little time and formats texts of the current
// language while the user-interface thread switches languages.
class SlowNetwork : public ScriptedNetwork {
 public:
  // Sleeps so the collection overlaps the user interface's work. It then fills the first adapter's
  // gateway MAC error with a text looked up in the current language, on the worker thread.
  netinfo::Info collectLocal() override {
    netinfo::Info info = ScriptedNetwork::collectLocal();
    std::this_thread::sleep_for(10ms);
    info.Adapters.at(0).setErr(netinfo::kFieldGatewayMAC,
                               Error::make(i18n::T("common.unavailable")));
    return info;
  }
  WithError<std::string> lookupPublic(const app::Options& opts) override {
    // Delays the lookup the same way before giving the scripted answer.
    std::this_thread::sleep_for(10ms);
    return ScriptedNetwork::lookupPublic(opts);
  }
};

// Real timers and background tasks meet the user-interface thread: every
// hand-over must be free of data races (this suite also runs under
// ThreadSanitizer).
TEST(WindowThreads, AutomaticAndManualUpdatesMeetOnTheUserInterfaceThread) {
  // Starts in English; Use returns an empty Error on success.
  EXPECT_FALSE(i18n::Use("en"));
  FakeView view;
  SystemClock clock;
  // Held by pointer so the timers can be destroyed before the logic at the end.
  auto timers = std::make_unique<ThreadTimers>();
  BackgroundTasks tasks;
  BlockingQueue queue;
  FakeClipboard clipboard;
  FakeBrowser browser;
  FakeSaveDialog saveDialog;
  SlowNetwork network;
  // One scripted collection, repeated for every later call: Ethernet first and Wi-Fi second.
  network.script({collection(
      {adapter(7, "Ethernet", "192.168.7.10", true), adapter(9, "Wi-Fi", "10.0.9.20")})});
  FakeSettings settings;
  FakeCheckPage page;
  app::Options opts;
  opts.configPath = "/tmp/vexo.yaml";
  opts.title = "Vexo <ip>";
  opts.refresh = 1s;
  // Each reload gives these options back, with the path it was asked for.
  settings.next = opts;

  auto logic = std::make_unique<WindowLogic>(view,
                                             WindowServices{.clock = clock,
                                                            .timers = *timers,
                                                            .tasks = tasks,
                                                            .ui = queue,
                                                            .clipboard = clipboard,
                                                            .browser = browser,
                                                            .saveDialog = saveDialog,
                                                            .network = network,
                                                            .settings = settings},
                                             opts);
  logic->connect(page);
  ASSERT_FALSE(logic->start());
  // Runs posted work until no update is under way. The public row then holds ScriptedNetwork's
  // default answer, as no lookups were scripted.
  ASSERT_TRUE(queue.runUntil([&] { return !logic->busy(); }));
  EXPECT_EQ(view.row(kRowPublic), "203.0.113.9");

  logic->copy("192.168.7.10");
  logic->selectAdapter(1);
  // Switches to Thai while a background collection may be formatting texts.
  logic->switchLang("th");
  ASSERT_TRUE(queue.runUntil([&] { return !logic->busy(); }));
  logic->copyAll();
  ASSERT_TRUE(queue.runUntil([&] { return !logic->busy(); }));
  // F5 replaces the options while the automatic refresh reads the
  // interval; nothing else orders the two threads from here on.
  int collected = network.collects();
  logic->refresh();
  ASSERT_TRUE(
      queue.runUntil([&] { return network.collects() >= collected + 3 && !logic->busy(); }));
  // Index 1 is Wi-Fi, so its address fills the local row.
  EXPECT_EQ(view.row(kRowLocalIP), "10.0.9.20");
  EXPECT_EQ(i18n::Current().tag, "th");
  EXPECT_FALSE(clipboard.text.empty());
  EXPECT_LT(network.lookups(), network.collects());

  // The timers stop first; then the update under way, if any, ends.
  timers.reset();
  ASSERT_TRUE(queue.runUntil([&] { return !logic->busy(); }));
  // Only now, with the timers gone and no update running, is the logic destroyed.
  logic.reset();
  // Puts English back for the tests that follow.
  EXPECT_FALSE(i18n::Use("en"));
}

TEST(ThreadTimers, OneShotFiresOnceAndStoppedTimersNeverFire) {
  std::mutex mutex;
  std::condition_variable fired;
  int count = 0;
  {
    ThreadTimers timers;
    // Each timer call returns an empty Error when the timer is started.
    ASSERT_FALSE(timers.after(1ms, [&] {
      std::lock_guard lock(mutex);
      ++count;
      fired.notify_all();
    }));
    ASSERT_FALSE(timers.after(1h, [&] {
      std::lock_guard lock(mutex);
      count += 100;
    }));
    std::unique_lock lock(mutex);
    // Waits up to a minute for the 1 ms timer to fire.
    ASSERT_TRUE(fired.wait_for(lock, 60s, [&] { return count > 0; }));
  }  // Stops the hour-long one at once.
  // The timers were destroyed on leaving the block, so 1 means one firing of the short timer and
  // none of the long one, which would have added 100.
  EXPECT_EQ(count, 1);
}

TEST(ThreadTimers, TickerTicksUntilStopped) {
  std::mutex mutex;
  std::condition_variable ticked;
  int ticks = 0;
  auto timers = std::make_unique<ThreadTimers>();
  ASSERT_FALSE(timers->every(1ms, [&] {
    std::lock_guard lock(mutex);
    ++ticks;
    ticked.notify_all();
  }));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ticked.wait_for(lock, 60s, [&] { return ticks >= 3; }));
  }
  // Destroying the timers stops the ticker.
  timers.reset();
  int after;
  {
    std::lock_guard lock(mutex);
    after = ticks;
  }
  // Twenty periods pass; any tick after the destructor returned would raise the count.
  std::this_thread::sleep_for(20ms);
  std::lock_guard lock(mutex);
  EXPECT_EQ(ticks, after);
}

}  // namespace
}  // namespace vexo::gui::testing
