/*
 * These tests drive the main window's logic through the fixture's recording view, fake timers and
 * queue, and check the status line: how warnings about the config file, the language file and a
 * missing default route are joined, what the tooltip adds under its "Updated at" line, and how a
 * flashed notice goes back to the credit text. A timer firing only posts work; the text changes
 * when queue.runAll() runs it on the user-interface thread, so the tests fire and then run in that
 * order.
 */
#include <gtest/gtest.h>

#include "gui/main_window/brand.h"
#include "gui/support/window_fixture.h"

namespace vexo::gui::testing {
namespace {

using namespace std::chrono_literals;

// The fixture scripts one Ethernet adapter with the last argument true; the test that scripts only
// Wi-Fi without it is the one that reports no default route.
class StatusLineTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
  }
};

TEST_F(StatusLineTest, BrokenFileAndNoRouteJoinTheirWarnings) {
  network.script({collection({adapter(9, "Wi-Fi", "10.0.9.20")})});
  app::Options o = baseOptions();
  o.cfgErr = Error::make("yaml: line 3: did not find expected key");
  o.langErr = Error::make("th.yaml: yaml: line 1: bad");
  openAndFill(o);
  // The route warning comes first, joined to the file warning by a U+3000 space.
  EXPECT_EQ(view.statusText, "⚠ No default route\u3000⚠ vexo.yaml is invalid, using defaults");
  EXPECT_FALSE(view.statusIsCredit);
  std::string tip = view.statusTip;
  // The first tooltip line is the update time; everything after the first newline holds the config
  // error and then the language error with its prefix.
  ASSERT_TRUE(tip.starts_with("Updated at ")) << tip;
  EXPECT_EQ(tip.substr(tip.find('\n') + 1),
            "yaml: line 3: did not find expected key\n"
            "Language file has errors; using built-in text: th.yaml: yaml: line 1: bad");
}

// A file whose settings were used only in part warns in the status line;
// its tooltip names each warning under the file's path.
TEST_F(StatusLineTest, WarningsOfAFileInForceAreShownAndNamed) {
  network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
  app::Options o = baseOptions();
  o.redact = config::RedactSet::all();
  // "macs" is not a known redact value, so the file is used only in part and all three items are
  // hidden.
  o.cfgWarnings = {say("config.redact_unknown", "macs")};
  openAndFill(o);
  EXPECT_EQ(view.statusText, "⚠ vexo.yaml has warnings");
  EXPECT_FALSE(view.statusIsCredit);
  std::string tip = view.statusTip;
  EXPECT_EQ(tip.substr(tip.find('\n') + 1),
            "Config file: /home/user/vexo/vexo.yaml\n"
            "redact: unknown value \"macs\" (use mac / public_ip / computer_name); hiding all "
            "three");
}

TEST_F(StatusLineTest, BeforeTheFirstCollectionOnlyTheFileCanWarn) {
  app::Options o = baseOptions();
  o.cfgErr = Error::make("bad file");
  network.script({collection({})});
  // open without finishing a collection, so statusHistory's first entry is the text written before
  // any update.
  open(o);
  // retranslate at start puts the idle text up before "Loading…".
  EXPECT_EQ(view.statusHistory.at(0), "⚠ vexo.yaml is invalid, using defaults");
  EXPECT_EQ(view.statusTip, "bad file");
}

TEST_F(StatusLineTest, FlashedNoticeGivesWayToTheIdleTextAfterItsTime) {
  openAndFill();
  // A successful copy flashes "Copied" and arms one 1500 ms timer.
  logic->copy("192.168.7.10");
  EXPECT_EQ(view.statusText, "Copied");
  ASSERT_EQ(timers.delays.size(), 1u);
  EXPECT_EQ(timers.delays[0], 1500ms);
  timers.fireAll();
  EXPECT_EQ(view.statusText, "Copied");  // Only on the user-interface thread.
  queue.runAll();
  EXPECT_EQ(view.statusText, kCreditText);
  EXPECT_TRUE(view.statusIsCredit);
}

TEST_F(StatusLineTest, NoticeOvertakenByAnUpdateDoesNotWriteAgain) {
  openAndFill();
  // The update starts before the copy and finishes after it, putting the credit text back before
  // the copy's timer fires.
  logic->update(false);
  logic->copy("pc-1");
  finishUpdate();
  EXPECT_EQ(view.statusText, kCreditText);
  size_t writes = view.statusHistory.size();
  timers.fireAll();
  queue.runAll();
  // The late timer writes nothing, so the history does not grow.
  EXPECT_EQ(view.statusHistory.size(), writes);
}

TEST_F(StatusLineTest, LaterNoticeKeepsTheLineFromTheEarlierTimer) {
  openAndFill();
  logic->copy("a");
  // The second copy fails and arms no timer, so the one pending timer belongs to the first copy,
  // and firing it must not clear the failure.
  clipboard.failure = Error::make("OpenClipboard: Error 5");
  logic->copy("b");
  EXPECT_EQ(view.statusText, "Copy failed: OpenClipboard: Error 5");
  EXPECT_EQ(timers.pending(), 1u);  // A failure stays: no timer of its own.
  timers.fireAll();
  queue.runAll();
  EXPECT_EQ(view.statusText, "Copy failed: OpenClipboard: Error 5");
}

TEST_F(StatusLineTest, RetranslateSetsEveryTranslatedText) {
  openAndFill();
  // The counters are read before retranslate so that each one can be checked to rise by exactly
  // one.
  int relabels = view.relabels;
  int layouts = view.layouts;
  int pageTexts = page.retranslations;
  logic->retranslate();
  EXPECT_EQ(view.relabels, relabels + 1);
  EXPECT_EQ(view.layouts, layouts + 1);
  EXPECT_EQ(page.retranslations, pageTexts + 1);
  EXPECT_EQ(view.languageButton, "English \u25BE");
  EXPECT_EQ(view.languageTip, "Change the interface language");
  EXPECT_EQ(view.statusText, kCreditText);
}

}  // namespace
}  // namespace vexo::gui::testing
