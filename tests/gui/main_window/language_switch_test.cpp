// A language switch makes every text of a test run anew: the report box,
// the checklist, the status line and Copy All read as the same results
// rendered in the new language, for a run that has ended and for one that
// is still going, whose later rows arrive after the switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "gui/check_page/logic.h"
#include "gui/main_window/logic.h"
#include "gui/support/fakes.h"
#include "gui/support/page_fakes.h"
#include "gui/support/window_fixture.h"
#include "i18n/i18n.h"
#include "render/info.h"
#include "render/report.h"

namespace vexo::gui::testing {
namespace {

// Each kind of test, one item with a problem, and the profile named or not.
config::Profile officeProfile(bool named) {
  config::Profile p;
  p.Name = named ? "Office" : "";
  p.Position = 1;
  p.Checks = {item("ping", "nas", 1), item("tracert", "router", 2), item("dns", "example.test", 3),
              item("tcp", "nas:443", 4), item("tcp", "printer", 5)};
  return p;
}

// The window and its check page, each with a queue of its own, so that the
// window's refresh after a switch can end before the run's later steps.
struct Scene : FakeServices {
  explicit Scene(const config::Profile& profile) {
    app::Options opts;
    opts.configPath = "/home/user/vexo/vexo.yaml";
    opts.title = "Vexo <ip>";
    opts.profiles = {profile};
    settings.next = opts;
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
    window.emplace(view, windowServices(), opts);
    page.connect(*window);
    window->connect(page);
    EXPECT_FALSE(window->start());
    tasks.runAll();
    windowQueue.runAll();
  }

  FakeView view;
  // The window's work and the page's, each in a queue of its own.
  ManualQueue& windowQueue = queue;
  ManualQueue pageQueue;
  FakePageView pageView;
  CheckPageLogic page{pageView, pageServices(&pageQueue)};
  std::optional<WindowLogic> window;
};

// What the window shows of a run, as text.
struct Shown {
  std::string report;                  // The report box, with plain line ends.
  std::vector<std::string> checklist;  // Every cell, row by row.
};

Shown shownBy(Scene& scene) {
  Shown shown;
  shown.report = scene.pageView.report;
  std::erase(shown.report, '\r');
  ChecklistModel& model = scene.page.model();
  for (std::size_t row = 0; row < model.rowCount(); ++row)
    for (int column = 0; column < kChecklistColumns; ++column)
      shown.checklist.push_back(model.value(row, column));
  return shown;
}

// The page's results rendered straight from the records in the language of
// the moment, the run named after its profile in that language.
Shown rendered(const probe::Session& run, const config::Profile& profile) {
  probe::Session session = run;
  session.Name = render::profileName(profile);
  Shown shown;
  shown.report = render::report(session);
  for (std::size_t row = 0; row < session.Results.size(); ++row) {
    const probe::Result& result = session.Results[row];
    shown.checklist.push_back(std::string(probe::Mark(result.Status)) + " " +
                              render::statusText(result.Status));
    shown.checklist.push_back("[" + probe::TypeLabel(session.Checks[row]) + "] " +
                              render::target(session.Checks[row]));
    shown.checklist.push_back(render::summary(result));
  }
  return shown;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// The texts of `before` that the new language words otherwise: each one
// seen after the switch is a leftover of the old language.
std::set<std::string> oldOnly(const std::vector<std::string>& before,
                              const std::vector<std::string>& after) {
  std::set<std::string> old(before.begin(), before.end());
  for (const std::string& text : after)
    old.erase(text);
  return old;
}

void expectNoneOf(const std::set<std::string>& old, const std::vector<std::string>& texts,
                  const std::string& where) {
  for (const std::string& text : texts)
    EXPECT_EQ(old.count(text), 0u) << where << " keeps the old language: " << text;
}

// Whether the run is in the middle: one row has passed and another is
// still on its way with a progress step of its own.
bool midway(const probe::Session& session) {
  bool passed = false;
  bool going = false;
  for (const probe::Result& result : session.Results) {
    passed = passed || result.Status == probe::Status::Pass;
    going = going || (result.Status == probe::Status::Running &&
                      !std::holds_alternative<std::monostate>(result.What));
  }
  return passed && going;
}

struct SwitchCase {
  const char* name;
  bool named;
  bool duringRun;
};

TEST(LanguageSwitch, EveryTextOfTheRunIsRenderedAgainInTheNewLanguage) {
  const SwitchCase cases[] = {
      {"a named profile, after the run", true, false},
      {"a named profile, during the run", true, true},
      {"an unnamed profile, after the run", false, false},
      {"an unnamed profile, during the run", false, true},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(i18n::Use("en"));
    const config::Profile profile = officeProfile(c.named);
    Scene scene(profile);
    scene.page.runSelected();
    ASSERT_TRUE(scene.page.running());
    scene.tasks.runAll();  // The run task: every step now waits in the page's queue.
    if (c.duringRun) {
      while (!midway(*scene.page.lastSession()) && scene.page.running())
        scene.pageQueue.runOne();
      ASSERT_TRUE(scene.page.running()) << "the run ended before it was midway";
      // Copy All waits for the end of the run.
      scene.window->copyAll();
    } else {
      scene.pageQueue.runAll();
      ASSERT_FALSE(scene.page.running());
    }
    const probe::Session& session = *scene.page.lastSession();
    // The rows are live; the report box may lag a burst behind.
    const Shown english = rendered(session, profile);
    EXPECT_EQ(shownBy(scene).checklist, english.checklist);
    const std::vector<std::string> englishStatus = scene.view.statusHistory;
    const std::string credit = scene.window->idleText();

    // The switch, and the refresh that comes with it.
    std::size_t switchedAt = scene.view.statusHistory.size();
    scene.window->switchLang("th");
    ASSERT_EQ(i18n::Current().tag, "th");
    scene.tasks.runAll();
    scene.windowQueue.runAll();

    auto expectThai = [&](const char* when) {
      SCOPED_TRACE(when);
      const Shown thai = shownBy(scene);
      const Shown direct = rendered(session, profile);
      EXPECT_EQ(thai.report, direct.report);
      EXPECT_EQ(thai.checklist, direct.checklist);
      EXPECT_NE(thai.report, english.report);
      // Switched back for a moment, the same results read as before.
      ASSERT_FALSE(i18n::Use("en"));
      const Shown againInEnglish = rendered(session, profile);
      ASSERT_FALSE(i18n::Use("th"));
      expectNoneOf(oldOnly(linesOf(againInEnglish.report), linesOf(direct.report)),
                   linesOf(thai.report), "the report box");
      expectNoneOf(oldOnly(againInEnglish.checklist, direct.checklist), thai.checklist,
                   "the checklist");
    };
    expectThai("right after the switch");

    // The run goes on; its later rows arrive in the new language.
    scene.pageQueue.runAll();
    ASSERT_FALSE(scene.page.running());
    expectThai("at the end of the run");

    // The status line from the switch on: nothing it showed before, but
    // the credit, which no language words.
    std::vector<std::string> status(
        scene.view.statusHistory.begin() + static_cast<std::ptrdiff_t>(switchedAt),
        scene.view.statusHistory.end());
    std::set<std::string> oldStatus(englishStatus.begin(), englishStatus.end());
    oldStatus.erase(credit);
    expectNoneOf(oldStatus, status, "the status line");
    if (c.duringRun) {
      // The end of the run flashes its header, and the copy waiting for
      // it is made in the new language.
      EXPECT_NE(session.Finished, std::chrono::system_clock::time_point{});
      probe::Session named = session;
      named.Name = render::profileName(profile);
      EXPECT_NE(std::find(status.begin(), status.end(), render::header(named)), status.end());
      EXPECT_EQ(scene.view.statusText, i18n::T("copy.done"));
    } else {
      scene.window->copyAll();
    }
    ASSERT_EQ(scene.clipboard.writes, 1);
    const std::string information = render::infoText(*scene.window->info(), scene.window->title());
    EXPECT_EQ(scene.clipboard.text, information + "\n" + rendered(session, profile).report);
    ASSERT_FALSE(i18n::Use("en"));
    const std::string englishReport = rendered(session, profile).report;
    ASSERT_FALSE(i18n::Use("th"));
    expectNoneOf(oldOnly(linesOf(englishReport), linesOf(rendered(session, profile).report)),
                 linesOf(scene.clipboard.text), "Copy All");
  }
  EXPECT_FALSE(i18n::Use("en"));
}

}  // namespace
}  // namespace vexo::gui::testing
