/*
 * Tests the main window's logic against the fakes WindowFixture supplies: a scripted network of
 * adapter collections and public-address lookups, a task runner, a queue of posted steps, a clock,
 * timers and a settings store. A typical test opens the logic and runs the background task with
 * tasks. It then drains queue so the results reach the view, and checks the view's row texts,
 * tips, status, title and adapter list. The tests cover the Loading… state and the busy flag, F5
 * during an update, applying the settings file again on refresh, keeping the chosen adapter across
 * refreshes, and the adapter selector's keys. They also cover reuse of a failed public lookup and
 * the once-a-second loop that drives automatic refresh.
 */
#include <gtest/gtest.h>

#include "gui/main_window/brand.h"
#include "gui/support/window_fixture.h"

namespace vexo::gui::testing {
namespace {

using namespace std::chrono_literals;

class RefreshTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // One collection, with Ethernet marked primary, serves every update unless a test scripts its
    // own before opening.
    network.script({collection(
        {adapter(7, "Ethernet", "192.168.7.10", true), adapter(9, "Wi-Fi", "10.0.9.20")})});
  }
  // True only when every shared and detail row shows exactly text; it stops at the first row that
  // differs.
  bool allRows(const std::string& text) {
    for (auto row : kSharedRows)
      if (view.row(row) != text) return false;
    for (auto row : kDetailRows)
      if (view.row(row) != text) return false;
    return true;
  }
};

TEST_F(RefreshTest, FirstUpdateShowsLoadingThenLocalRowsThenThePublicAddress) {
  open();
  EXPECT_TRUE(allRows("Loading…"));
  EXPECT_EQ(view.statusText, "Loading…");
  EXPECT_FALSE(view.refreshEnabled);
  EXPECT_TRUE(logic->busy());

  // The task's results come back as posted steps, so running one step delivers only the
  // collection, and the update stays busy until the lookup's step runs.
  tasks.runAll();
  ASSERT_TRUE(queue.runOne());  // The collection arrives before the lookup ends.
  EXPECT_EQ(view.row(kRowHost), "pc-1");
  EXPECT_EQ(view.row(kRowLocalIP), "192.168.7.10");
  EXPECT_EQ(view.row(kRowPublic), "Loading…");
  EXPECT_EQ(view.title, "Vexo 192.168.7.10");
  EXPECT_TRUE(logic->busy());

  // Draining the queue delivers the lookup, which ends the update: the status turns to the credit,
  // Refresh is enabled again and busy is false.
  queue.runAll();
  EXPECT_EQ(view.row(kRowPublic), "203.0.113.9");
  EXPECT_EQ(view.tip(kRowPublic), "");
  EXPECT_EQ(view.statusText, kCreditText);
  EXPECT_TRUE(view.statusIsCredit);
  EXPECT_TRUE(view.refreshEnabled);
  EXPECT_FALSE(logic->busy());
  EXPECT_EQ(network.lastServices(), baseOptions().services);
  // "Updated at" and the time of day, then the file.
  EXPECT_TRUE(view.statusTip.starts_with("Updated at ")) << view.statusTip;
  EXPECT_EQ(view.statusTip.substr(view.statusTip.find('\n') + 1),
            "Config file: /home/user/vexo/vexo.yaml");
}

// The logic is built and shown without open(), so the first update is under way in the view but
// its task waits for startWork().
TEST_F(RefreshTest, ShownFirstTheUpdateIsUnderWayButItsWorkWaitsForTheStart) {
  settings.next = baseOptions();
  logic.emplace(view, windowServices(), baseOptions());
  logic->connect(page);
  logic->show();
  EXPECT_TRUE(allRows("Loading…"));
  EXPECT_EQ(view.statusText, "Loading…");
  EXPECT_FALSE(view.refreshEnabled);
  EXPECT_TRUE(logic->busy());
  // Nothing is collected or looked up, and nothing refreshes, yet; F5
  // finds the update under way.
  logic->refresh();
  // Both calls meet the update already under way and are absorbed: no task starts and the file is
  // not loaded.
  logic->update(false);
  EXPECT_EQ(tasks.started, 0);
  EXPECT_EQ(settings.loads, 0);
  EXPECT_FALSE(timers.ticking());

  // Only the one held update starts here, together with the timers.
  ASSERT_FALSE(logic->startWork());
  EXPECT_EQ(tasks.started, 1);
  EXPECT_TRUE(timers.ticking());
  finishUpdate();
  EXPECT_EQ(view.row(kRowHost), "pc-1");
  EXPECT_EQ(view.row(kRowPublic), "203.0.113.9");
  EXPECT_FALSE(logic->busy());
  // The held update ran once; the next forced one is a refresh's own.
  logic->refresh();
  EXPECT_EQ(tasks.started, 2);
}

// After the opening update, the first F5 loads the file and starts task two; the second F5 meets
// it running and adds neither a load nor a task.
TEST_F(RefreshTest, SecondF5DuringAnUpdateDoesNothing) {
  openAndFill();
  logic->refresh();
  logic->refresh();
  EXPECT_EQ(settings.loads, 1);
  EXPECT_EQ(tasks.started, 2);
  finishUpdate();
  EXPECT_EQ(network.collects(), 2);

  // Once the update has ended, F5 works again.
  logic->refresh();
  EXPECT_EQ(settings.loads, 2);
  EXPECT_EQ(tasks.started, 3);
}

// A refresh loads settings.next and applies it before its update ends: <hostname> in the title
// becomes pc-1, while <ip> in the link tip is left as written, and the rows go back to Loading….
TEST_F(RefreshTest, RefreshAppliesTheFileAgain) {
  openAndFill();
  app::Options changed = baseOptions();
  changed.title = "Office <hostname>";
  changed.refresh = 10s;
  changed.link = {"Portal", "https://portal.example/<ip>"};
  changed.profiles = {{"Quick", {}}};
  settings.next = changed;

  logic->refresh();
  EXPECT_EQ(view.title, "Office pc-1");
  EXPECT_EQ(view.autoLabel, "Auto refresh: 10 s");
  EXPECT_TRUE(view.linkVisible);
  EXPECT_EQ(view.linkCaption, "Portal");
  EXPECT_EQ(view.linkTip, "Open https://portal.example/<ip> in the browser");
  ASSERT_EQ(page.profiles.size(), 1u);
  EXPECT_EQ(page.profiles[0].Name, "Quick");
  EXPECT_TRUE(allRows("Loading…"));

  // Going back to the base options hides the link and turns automatic refresh off again.
  settings.next = baseOptions();
  finishUpdate();
  logic->refresh();
  EXPECT_FALSE(view.linkVisible);
  EXPECT_EQ(view.autoLabel, "Auto refresh: off");
}

// One collection per update: the second lists Wi-Fi first and primary, the third drops Wi-Fi and
// adds VPN.
TEST_F(RefreshTest, ChosenAdapterFollowsItsInterfaceAcrossRefreshes) {
  netinfo::Adapter ethernet = adapter(7, "Ethernet", "192.168.7.10", true);
  netinfo::Adapter wifi = adapter(9, "Wi-Fi", "10.0.9.20");
  netinfo::Adapter wifiFirst = wifi;
  wifiFirst.Primary = true;
  ethernet.Primary = false;
  network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true), wifi}),
                  collection({wifiFirst, ethernet}),
                  collection({adapter(7, "Ethernet", "192.168.7.10", true),
                              adapter(11, "VPN", "172.16.0.2")})});
  openAndFill();
  ASSERT_EQ(view.items.size(), 2u);
  // An entry is the name and address separated by U+3000, with ★ before the primary adapter.
  EXPECT_EQ(view.items[0], "★ Ethernet\u3000192.168.7.10");
  EXPECT_EQ(view.items[1], "Wi-Fi\u300010.0.9.20");
  EXPECT_EQ(view.selectedItem, 0);

  logic->selectAdapter(1);
  EXPECT_EQ(view.row(kRowLocalIP), "10.0.9.20");
  EXPECT_EQ(view.row(kRowAdapter), "Wi-Fi Controller");
  EXPECT_EQ(view.tip(kRowAdapter), "Wi-Fi\nWi-Fi Controller");
  EXPECT_EQ(view.row(kRowDNS), "192.168.9.53, 9.9.9.9");
  EXPECT_EQ(view.tip(kRowDNS), "192.168.9.53, 9.9.9.9");

  // The chosen adapter is now listed first: the first entry is it.
  logic->refresh();
  finishUpdate();
  EXPECT_EQ(view.selectedItem, 0);
  EXPECT_EQ(view.row(kRowLocalIP), "10.0.9.20");

  // The chosen adapter is gone: the first entry is shown.
  logic->refresh();
  finishUpdate();
  EXPECT_EQ(view.selectedItem, 0);
  EXPECT_EQ(view.row(kRowLocalIP), "192.168.7.10");
  EXPECT_EQ(view.row(kRowGatewayIP), "192.168.7.1");
}

// A move or a selection past either end changes nothing: no focus, and no repaint of the selector.
TEST_F(RefreshTest, KeyboardStepsStopAtBothEnds) {
  openAndFill();
  logic->moveAdapter(AdapterMove::Previous);
  EXPECT_EQ(logic->selectedAdapter(), 0);
  EXPECT_EQ(view.focusCount, 0);

  logic->moveAdapter(AdapterMove::Next);
  EXPECT_EQ(logic->selectedAdapter(), 1);
  EXPECT_EQ(view.row(kRowLocalIP), "10.0.9.20");
  EXPECT_EQ(view.focusCount, 1);

  int paints = view.selectorPaints;
  logic->moveAdapter(AdapterMove::Next);
  logic->selectAdapter(5);
  EXPECT_EQ(logic->selectedAdapter(), 1);
  EXPECT_EQ(view.selectorPaints, paints);
}

// Each move that changes the selection focuses once (Last, Previous, First gives three); repeating
// First or Previous at entry 0 adds no focus and no paint.
TEST_F(RefreshTest, SelectorKeysJumpToTheEndsAndTheTitleFollowsTheSelection) {
  network.script(
      {collection({adapter(7, "Ethernet", "192.168.7.10", true), adapter(9, "Wi-Fi", "10.0.9.20"),
                   adapter(11, "VPN", "172.16.0.2")})});
  openAndFill();
  EXPECT_EQ(view.selectorTitle, view.items[0]);

  logic->moveAdapter(AdapterMove::Last);
  EXPECT_EQ(logic->selectedAdapter(), 2);
  EXPECT_EQ(view.selectedItem, 2);
  EXPECT_EQ(view.selectorTitle, "VPN\u3000172.16.0.2");
  EXPECT_EQ(view.row(kRowLocalIP), "172.16.0.2");
  EXPECT_EQ(view.focusCount, 1);

  logic->moveAdapter(AdapterMove::Previous);
  EXPECT_EQ(logic->selectedAdapter(), 1);
  logic->moveAdapter(AdapterMove::First);
  EXPECT_EQ(logic->selectedAdapter(), 0);
  EXPECT_EQ(view.selectorTitle, view.items[0]);
  EXPECT_EQ(view.focusCount, 3);

  // At the end it is already at, a key changes nothing.
  const int paints = view.selectorPaints;
  logic->moveAdapter(AdapterMove::First);
  logic->moveAdapter(AdapterMove::Previous);
  EXPECT_EQ(view.selectorPaints, paints);
  EXPECT_EQ(view.focusCount, 3);
}

// After the language switch and retranslate, the empty selector's title comes from the catalog key
// adapter.none, not the English text.
TEST_F(RefreshTest, TextForNoAdapterFollowsTheLanguage) {
  network.script({collection({})});
  openAndFill();
  ASSERT_FALSE(i18n::Use("th"));
  logic->retranslate();
  EXPECT_EQ(view.selectorTitle, i18n::T("adapter.none"));
  EXPECT_NE(view.selectorTitle, "(No connected adapters)");
}

// With no adapters every move leaves the selection at 0, the detail rows say None with empty tips,
// and the title keeps only its fixed part.
TEST_F(RefreshTest, NoAdaptersShowsNoneAndNoRouteWarning) {
  network.script({collection({})});
  openAndFill();
  EXPECT_TRUE(view.items.empty());
  EXPECT_EQ(view.selectorTitle, "(No connected adapters)");
  // No key finds an adapter to select.
  for (AdapterMove move :
       {AdapterMove::First, AdapterMove::Last, AdapterMove::Previous, AdapterMove::Next}) {
    logic->moveAdapter(move);
    EXPECT_EQ(logic->selectedAdapter(), 0);
  }
  EXPECT_EQ(view.focusCount, 0);
  for (auto row : kDetailRows) {
    EXPECT_EQ(view.row(row), "None") << row;
    EXPECT_EQ(view.tip(row), "") << row;
  }
  EXPECT_EQ(view.statusText, "⚠ No default route");
  EXPECT_FALSE(view.statusIsCredit);
  EXPECT_EQ(view.title, "Vexo ");
}

// The first lookup fails with a reason and a cause, and the second returns an address; the row
// shows the reason and the tip adds the cause on a second line.
TEST_F(RefreshTest, FailedLookupIsReusedWithinThirtySeconds) {
  Error failed = netinfo::userErr(say("public.offline"), Error::make("one.example: timeout"));
  network.scriptLookups({{"", failed}, {"198.51.100.4", {}}});
  openAndFill();
  EXPECT_EQ(view.row(kRowPublic), "Unavailable (Offline or timed out)");
  EXPECT_EQ(view.tip(kRowPublic), "Offline or timed out\none.example: timeout");

  // An automatic update ten seconds later does not ask again, and does not
  // put "Loading…" in the rows while it runs.
  clock.advance(10s);
  logic->update(false);
  EXPECT_EQ(view.row(kRowPublic), "Unavailable (Offline or timed out)");
  EXPECT_EQ(view.row(kRowHost), "pc-1");
  EXPECT_NE(view.statusText, "Loading…");
  EXPECT_FALSE(view.refreshEnabled);
  // The failure is reused, not asked again: one lookup against two collections, and the error
  // stays in the info's Errs.
  finishUpdate();
  EXPECT_EQ(network.lookups(), 1);
  EXPECT_EQ(network.collects(), 2);
  EXPECT_EQ(view.row(kRowPublic), "Unavailable (Offline or timed out)");
  EXPECT_EQ(view.tip(kRowPublic), "Offline or timed out\none.example: timeout");
  EXPECT_EQ(logic->info()->Errs.count(netinfo::kFieldPublic), 1u);

  // Thirty seconds after the lookup ended it is due again.
  clock.advance(20s);
  logic->update(false);
  finishUpdate();
  EXPECT_EQ(network.lookups(), 2);
  EXPECT_EQ(view.row(kRowPublic), "198.51.100.4");
  EXPECT_EQ(view.tip(kRowPublic), "");

  // A manual refresh always asks.
  clock.advance(1s);
  logic->refresh();
  finishUpdate();
  EXPECT_EQ(network.lookups(), 3);
}

// With a five-second interval the tick at 5 s posts an update that meets the first one running and
// is dropped.
TEST_F(RefreshTest, AutomaticUpdateMeetingARunningUpdateIsDropped) {
  app::Options o = baseOptions();
  o.refresh = 5s;
  open(o);
  clock.advance(5s);
  timers.tick();
  queue.runAll();  // update(false) while the first update still runs.
  EXPECT_EQ(tasks.started, 1);
  finishUpdate();
  // The dropped attempt still counts as the interval's start: nothing at 6 s, the next update at
  // 10 s.
  clock.advance(1s);
  timers.tick();
  queue.runAll();
  EXPECT_EQ(tasks.started, 1);  // The next one comes an interval later.
  clock.advance(4s);
  timers.tick();
  queue.runAll();
  EXPECT_EQ(tasks.started, 2);
}

// The loop looks at the clock once a second; an interval switched on by F5
// counts from the last automatic refresh or, without one, from the opening.
struct IntervalCase {
  const char* name;
  // Seconds ticked while automatic refresh is off; these ticks must post nothing.
  std::chrono::seconds openFor;  // Before the file changes and F5.
  int quietTicks;                // Ticks without an update after F5.
};

// Case 100 s: the interval since opening has long passed, so the first tick after F5 updates. Case
// 2 s: ticks at 3 s and 4 s stay quiet and the one at 5 s, five seconds after opening, updates.
class AutoRefreshTest : public RefreshTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(AutoRefreshTest, SwitchedOnFromZeroToFive) {
  const IntervalCase& c = GetParam();
  open();
  EXPECT_EQ(view.autoLabel, "Auto refresh: off");
  EXPECT_EQ(timers.tickPeriod, 1s);
  finishUpdate();
  for (auto t = 0s; t < c.openFor; t += 1s) {
    clock.advance(1s);
    timers.tick();
  }
  EXPECT_EQ(queue.pending(), 0u);

  app::Options five = baseOptions();
  five.refresh = 5s;
  settings.next = five;
  logic->refresh();
  EXPECT_EQ(view.autoLabel, "Auto refresh: 5 s");
  finishUpdate();
  // Counts F5's own update, so the ticks below are measured against it.
  int updates = tasks.started;

  for (int i = 0; i < c.quietTicks; ++i) {
    clock.advance(1s);
    timers.tick();
    queue.runAll();
    EXPECT_EQ(tasks.started, updates) << "tick " << i + 1;
  }
  clock.advance(1s);
  timers.tick();
  queue.runAll();
  EXPECT_EQ(tasks.started, updates + 1);
  // An automatic update keeps the old row texts while it runs.
  EXPECT_EQ(view.row(kRowLocalIP), "192.168.7.10");  // Not reset to "Loading…".
  finishUpdate();

  // From then on every five seconds.
  for (int i = 0; i < 4; ++i) {
    clock.advance(1s);
    timers.tick();
  }
  EXPECT_EQ(queue.pending(), 0u);
  clock.advance(1s);
  timers.tick();
  EXPECT_EQ(queue.pending(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Windows, AutoRefreshTest,
                         ::testing::Values(IntervalCase{"OpenLongerThanTheInterval", 100s, 0},
                                           IntervalCase{"OpenTwoSeconds", 2s, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// When the task cannot start, the update ends at once: not busy, Refresh enabled, and the status
// shows "Error: " and the message.
TEST_F(RefreshTest, UpdateWhoseTaskCannotStartEndsAtOnce) {
  openAndFill();
  tasks.failure = Error::make("no threads left");
  logic->refresh();
  EXPECT_FALSE(logic->busy());
  EXPECT_TRUE(view.refreshEnabled);
  EXPECT_EQ(view.statusText, "Error: no threads left");
  // With the failure cleared, the next refresh starts normally.
  tasks.failure = {};
  logic->refresh();
  EXPECT_TRUE(logic->busy());
}

}  // namespace
}  // namespace vexo::gui::testing
