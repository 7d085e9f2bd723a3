/*
 * Tests the main window's Copy All wired to a real check page that runs over fake services. `open`
 * builds the options, scripts one network collection, connects the window and the page both ways,
 * starts the window, then drains the background tasks and the posted queue so the information
 * exists before any test acts. The tests then drive a run the same way: `tasks` does the probe
 * work and `queue` delivers its steps to the page and the window. They check that the clipboard is
 * written once, only after the run's end step, with the information report followed by the run's
 * report.
 */
#include <gtest/gtest.h>

#include <optional>

#include "base/text.h"
#include "gui/check_page/logic.h"
#include "gui/main_window/logic.h"
#include "gui/support/page_fakes.h"
#include "gui/support/window_fixture.h"
#include "render/info.h"
#include "render/report.h"

namespace vexo::gui::testing {
namespace {

// The window's Copy All against the real check page.
class CopyAllWithPage : public ::testing::Test, protected FakeServices {
 protected:
  // English is chosen both before and after each test, so the status texts compare against English
  // strings and no test leaves another language behind.
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }
  void TearDown() override { EXPECT_FALSE(i18n::Use("en")); }

  // The window and `checkPage` connected each to the other; without one
  // the window has no check page.
  void open(std::vector<config::Profile> profiles, CheckPageLogic* checkPage) {
    app::Options opts;
    opts.configPath = "/home/user/vexo/vexo.yaml";
    opts.title = "Vexo <ip>";
    opts.profiles = std::move(profiles);
    settings.next = opts;
    // The first update finds this single adapter, so `info()` holds a value once the queues are
    // drained.
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
    window.emplace(view, windowServices(), opts);
    // The two connections are made before `start`; a null `checkPage` leaves the window with no
    // check page at all.
    if (checkPage != nullptr) {
      checkPage->connect(*window);
      window->connect(*checkPage);
    }
    ASSERT_FALSE(window->start());
    // Tasks first, then the queue: the collection runs on a task and its result reaches the window
    // only through a posted step.
    tasks.runAll();
    queue.runAll();
    ASSERT_TRUE(window->info().has_value());
  }
  void open(std::vector<config::Profile> profiles) { open(std::move(profiles), &page); }
  // The status line's texts from now on.
  std::vector<std::string> statusFrom(std::size_t from) {
    // Callers record `statusHistory.size()` before acting, so only the texts shown after that
    // point are returned.
    return {view.statusHistory.begin() + static_cast<std::ptrdiff_t>(from),
            view.statusHistory.end()};
  }
  std::string everything(const CheckPageLogic& run) {
    // Dereferences `lastSession()`, so it may only be called after the page has finished a run.
    return render::infoText(*window->info(), window->title()) + "\n" +
           render::report(*run.lastSession());
  }
  std::string everything() { return everything(page); }

  FakeView view;
  FakePageView pageView;
  CheckPageLogic page{pageView, pageServices()};
  // Kept optional so `open` can construct the window only once the profiles for that test are
  // known.
  std::optional<WindowLogic> window;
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
    // Single steps let the loop check the clipboard between every delivered step until the page
    // stops running.
    queue.runOne();
  }
  EXPECT_EQ(clipboard.writes, 1);
  EXPECT_EQ(clipboard.text, everything());
  std::string header = render::header(*page.lastSession());
  EXPECT_EQ(header.rfind("Network test: Manual test (finished ", 0), 0u) << header;
  // The run's header is shown first and then replaced by "Copied", so both appear in that order.
  EXPECT_EQ(statusFrom(seen), (std::vector<std::string>{header, "Copied"}));

  // The header's notice gave way at once; the last notice ends with the idle text.
  timers.fireAll();
  queue.runAll();
  EXPECT_EQ(view.statusText, window->idleText());
}

TEST_F(CopyAllWithPage, WithNoRunYetItRunsTheSelectedProfileFirst) {
  open({profile("Basic", {"nas"}), profile("Office", {"printer", "nas"})});
  // Index 1 selects "Office", whose two hosts both pass, giving a Pass count of 2.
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

TEST_F(CopyAllWithPage, AWindowWithoutACheckPageCopiesTheInformationAlone) {
  // With no page connected, the page stays idle and has no session, and only the information is
  // copied.
  open({profile("Basic", {"nas"})}, nullptr);
  window->copyAll();
  EXPECT_FALSE(page.running());
  EXPECT_EQ(page.lastSession(), nullptr);
  EXPECT_EQ(clipboard.text, render::infoText(*window->info(), window->title()));
}

TEST_F(CopyAllWithPage, APageNotYetShownMakesItsViewOnlyWhenARunIsAskedOfIt) {
  CheckPageLogic unshown{pageServices()};
  int made = 0;
  // Counts each view creation and shows the page on `pageView`, so the test can see when the view
  // is made and what it receives.
  unshown.makeViewWith([&] {
    ++made;
    unshown.showOn(pageView);
  });
  open({profile("Basic", {"nas"})}, &unshown);
  // The profiles, the texts and the questions about runs make no view.
  window->refresh();
  tasks.runAll();
  queue.runAll();
  EXPECT_FALSE(unshown.running());
  EXPECT_EQ(unshown.lastSession(), nullptr);
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(pageView.entries.empty());

  window->copyAll();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(view.statusText, "Running test \"Basic\" first; will copy everything when done…");
  // The view took the profiles, the texts and the run in force.
  EXPECT_EQ(pageView.entries, std::vector<std::string>{"Basic"});
  EXPECT_EQ(pageView.cue, i18n::T("check.cue"));
  // Run is disabled because the run started by Copy All is still in force when the view appears.
  EXPECT_FALSE(pageView.runEnabled);
  tasks.runAll();
  queue.runAll();
  EXPECT_EQ(clipboard.text, everything(unshown));
  EXPECT_EQ(pageView.report, withCrLf(render::report(*unshown.lastSession())));
  // The session already exists, so this copy neither starts a run nor makes a second view.
  window->copyAll();
  EXPECT_EQ(made, 1);
}

TEST_F(CopyAllWithPage, WithoutProfilesOnlyTheInformationIsCopied) {
  // With no profiles there is nothing to run, so the copy holds the information report alone.
  open({});
  window->copyAll();
  EXPECT_FALSE(page.running());
  EXPECT_EQ(page.lastSession(), nullptr);
  EXPECT_EQ(clipboard.text, render::infoText(*window->info(), window->title()));
}

}  // namespace
}  // namespace vexo::gui::testing
