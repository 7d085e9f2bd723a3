/*
 * Tests the window's Copy All against a real CheckPageLogic, with fakes for the clock, timers,
 * tasks, UI queue, clipboard, browser, network and settings. The fixture's open builds the
 * options, scripts one adapter and builds the window against the page, either directly or through
 * a CheckPageSlot. It connects the page through a WindowPageHost, starts the window, and runs
 * tasks and then the queue so the information exists. Each test then steps tasks.runAll and
 * queue.runAll or runOne by hand, which fixes when the page's steps and the window's reactions
 * happen. Copied text is compared with everything().
 */
#include <gtest/gtest.h>

#include <optional>

#include "gui/check_page/logic.h"
#include "gui/main_window/logic.h"
#include "gui/main_window/page_host.h"
#include "gui_logic/page_fakes.h"
#include "gui_logic/window_fixture.h"
#include "render/info.h"
#include "render/report.h"

namespace vexo::gui::testing {
namespace {

// The window's Copy All against the real check page.
class CopyAllWithPage : public ::testing::Test {
 protected:
  // Both switch the texts to English and expect a false result, so the status strings compared
  // below match in every test.
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }
  void TearDown() override { EXPECT_FALSE(i18n::Use("en")); }

  // `throughSlot`: the window reaches the page through a slot, as the real
  // window does, which starts empty.
  void open(std::vector<config::Profile> profiles, bool throughSlot = false) {
    app::Options opts;
    opts.configPath = "/home/user/vexo/vexo.yaml";
    opts.title = "Vexo <ip>";
    opts.profiles = std::move(profiles);
    settings.next = opts;
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
    // The window is built here rather than in the fixture because the options and the choice
    // between slot and page differ per test.
    window.emplace(
        view,
        WindowServices{.clock = clock,
                       .timers = timers,
                       .tasks = tasks,
                       .ui = queue,
                       .clipboard = clipboard,
                       .browser = browser,
                       .network = network,
                       .settings = settings,
                       .checkPage = throughSlot ? static_cast<CheckPageAccess&>(slot) : page},
        opts);
    // The host wraps the already built window, and the page is connected to it only afterwards.
    host.emplace(*window);
    page.connect(*host);
    ASSERT_FALSE(window->start());
    // Background work runs first, then the queued UI work. Only after both does the window have
    // its information, as the assert checks.
    tasks.runAll();
    queue.runAll();
    ASSERT_TRUE(window->info().has_value());
  }
  // The status line's texts from now on.
  std::vector<std::string> statusFrom(std::size_t from) {
    return {view.statusHistory.begin() + static_cast<std::ptrdiff_t>(from),
            view.statusHistory.end()};
  }
  // Gives the information text, a newline, then the last run's report: the layout Copy All must
  // produce.
  std::string everything() {
    return render::infoText(*window->info(), window->title()) + "\n" +
           render::report(*page.lastSession());
  }

  FakeView view;
  FakeClock clock;
  ManualTimers timers;
  ManualTasks tasks;
  ManualQueue queue;
  FakeClipboard clipboard;
  FakeBrowser browser;
  ScriptedNetwork network;
  FakeSettings settings;
  FakePageView pageView;
  ScriptedProbes probes;
  // The page holds references to members declared above it. Members are initialised in declaration
  // order, so this page must stay below them.
  CheckPageLogic page{
      pageView,
      CheckPageServices{
          .clock = clock, .tasks = tasks, .ui = queue, .network = network, .probes = probes}};
  CheckPageSlot slot;
  // Optional, so open can build the window once each test has chosen its profiles.
  std::optional<WindowLogic> window;
  std::optional<WindowPageHost> host;
};

TEST_F(CopyAllWithPage, DuringARunItCopiesOnlyAfterTheEndStepAndReplacesTheHeader) {
  open({profile("Basic", {"nas"})});
  pageView.host = "nas";
  page.runManual("ping");
  window->copyAll();
  EXPECT_EQ(view.statusText, "Test in progress; will copy everything when done…");

  tasks.runAll();
  std::size_t seen = view.statusHistory.size();
  // Every step before the end step: nothing is copied yet.
  while (page.running()) {
    EXPECT_EQ(clipboard.writes, 0);
    queue.runOne();
  }
  EXPECT_EQ(clipboard.writes, 1);
  EXPECT_EQ(clipboard.text, everything());
  std::string header = render::header(*page.lastSession());
  EXPECT_EQ(header.rfind("Network test: Manual test (finished ", 0), 0u) << header;
  // After the run, the status shows the finished header and then "Copied".
  EXPECT_EQ(statusFrom(seen), (std::vector<std::string>{header, "Copied"}));

  // The header's notice gave way at once; the last notice ends with the idle text.
  timers.fireAll();
  queue.runAll();
  EXPECT_EQ(view.statusText, window->idleText());
}

TEST_F(CopyAllWithPage, WithNoRunYetItRunsTheSelectedProfileFirst) {
  open({profile("Basic", {"nas"}), profile("Office", {"printer", "nas"})});
  // Index 1 selects "Office"; both of its hosts pass, hence a Pass count of 2.
  pageView.selected = 1;
  window->copyAll();
  EXPECT_EQ(view.statusText, "Running test \"Office\" first; will copy everything when done…");
  EXPECT_TRUE(page.running());
  EXPECT_EQ(clipboard.writes, 0);

  tasks.runAll();
  queue.runAll();
  EXPECT_EQ(clipboard.writes, 1);
  EXPECT_EQ(page.lastSession()->Name, "Office");
  EXPECT_EQ(page.lastSession()->Counts().at(probe::Status::Pass), 2);
  // The information report, an empty line, the test report.
  EXPECT_EQ(clipboard.text, everything());
  EXPECT_NE(clipboard.text.find("\n\n== Network test: Office (finished "), std::string::npos);
}

TEST_F(CopyAllWithPage, AnEmptySlotNeverRunsAndAFilledOneIsThePage) {
  // The slot starts empty, so Copy All starts no run and copies only the information.
  open({profile("Basic", {"nas"})}, true);
  window->copyAll();
  EXPECT_FALSE(page.running());
  EXPECT_EQ(clipboard.text, render::infoText(*window->info(), window->title()));

  slot.attach(&page);
  // The page learns the profiles from the next refresh.
  window->refresh();
  tasks.runAll();
  queue.runAll();
  window->copyAll();
  EXPECT_TRUE(slot.running());
  tasks.runAll();
  queue.runAll();
  EXPECT_EQ(slot.lastSession(), page.lastSession());
  EXPECT_EQ(clipboard.text, everything());

  // Once detached, the slot reports no run and no session, and refuses to start one by returning
  // nullopt.
  slot.attach(nullptr);
  EXPECT_FALSE(slot.running());
  EXPECT_EQ(slot.lastSession(), nullptr);
  EXPECT_EQ(slot.runSelectedThen([] {}), std::nullopt);
}

TEST_F(CopyAllWithPage, ASlotMakesItsPageOnlyWhenARunIsAskedOfIt) {
  int made = 0;
  // The maker attaches the page and gives it the profiles. made counts how often the slot calls
  // it.
  slot.makePageWith([&] {
    ++made;
    slot.attach(&page);
    page.setProfiles(window->opts().profiles);
  });
  open({profile("Basic", {"nas"})}, true);
  // The profiles, the texts and the questions about runs make no page.
  window->refresh();
  tasks.runAll();
  queue.runAll();
  EXPECT_FALSE(slot.running());
  EXPECT_EQ(slot.lastSession(), nullptr);
  EXPECT_EQ(made, 0);

  window->copyAll();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(view.statusText, "Running test \"Basic\" first; will copy everything when done…");
  tasks.runAll();
  queue.runAll();
  EXPECT_EQ(clipboard.text, everything());
  // A second Copy All reuses the page that exists, so the maker is not called again.
  window->copyAll();
  EXPECT_EQ(made, 1);
}

TEST_F(CopyAllWithPage, WithoutProfilesOnlyTheInformationIsCopied) {
  // With no profiles there is nothing to run, so only the information is copied and no session
  // exists.
  open({});
  window->copyAll();
  EXPECT_FALSE(page.running());
  EXPECT_EQ(page.lastSession(), nullptr);
  EXPECT_EQ(clipboard.text, render::infoText(*window->info(), window->title()));
}

}  // namespace
}  // namespace vexo::gui::testing
