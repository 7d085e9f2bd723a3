/*
 * Exercises the window logic's Copy All and a row's Copy against the fixture's fake view, page,
 * clipboard and timers. Copy All writes nothing while a collection is loading. During a run, or
 * after it starts the selected profile, it waits for the run to end and then copies the
 * information report followed by the run's report. A clipboard error stays in the status line.
 * RedactedCopyTest adds options that hide MAC addresses, public IPs and the computer name from
 * what is copied, with Shift+Copy All hiding every kind, while the window's title and rows keep
 * the real values.
 */
#include <gtest/gtest.h>

#include "gui_logic/window_fixture.h"
#include "probe/session.h"
#include "render/info.h"
#include "render/report.h"

namespace vexo::gui::testing {
namespace {

probe::Session finishedSession() {
  config::Check item;
  item.Type = "tcp";
  item.Host = "example.test";
  item.Port = 443;
  item.TimeoutMS = 1000;
  probe::Session s = probe::NewSession("Quick", {item});
  s.Started = std::chrono::system_clock::now();
  probe::TcpRecord connected;
  connected.host = item.Host;
  connected.port = item.Port;
  connected.timeoutMS = item.TimeoutMS;
  connected.remote = "192.0.2.1:443";
  connected.elapsed = std::chrono::milliseconds(3);
  // Writing Results[0] relies on NewSession having made one result slot for the single check.
  s.Results[0] = {probe::Status::Pass, "192.0.2.1", connected};
  s.Finished = s.Started + std::chrono::seconds(1);
  return s;
}

// Each test starts with the network scripted to one collection holding a single adapter, index 7,
// "Ethernet" at 192.168.7.10.
class CopyAllTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
  }
  // Dereferences the logic's info, so it may only be called once a collection has arrived; the
  // expected clipboard texts are built from it with the view's current title.
  std::string informationReport() { return render::infoText(*logic->info(), view.title); }
};

// Copy All is refused twice: before the first collection, and again after update(false) has put
// the logic back into loading. Neither attempt writes to the clipboard or changes the text already
// on it.
TEST_F(CopyAllTest, BeforeTheFirstCollectionAndDuringAnUpdateItWaits) {
  clipboard.text = "untouched";
  open();
  logic->copyAll();
  EXPECT_EQ(view.statusText, "Still loading, please wait");
  EXPECT_EQ(clipboard.writes, 0);

  finishUpdate();
  logic->update(false);
  logic->copyAll();
  EXPECT_EQ(view.statusText, "Still loading, please wait");
  EXPECT_EQ(clipboard.writes, 0);
  EXPECT_EQ(clipboard.text, "untouched");
}

TEST_F(CopyAllTest, DuringARunItCopiesEverythingWhenTheRunEnds) {
  openAndFill();
  // Marks a run as under way. The notice Copy All shows then has no timer behind it, unlike a
  // flash, so it stays until the run ends.
  page.isRunning = true;
  logic->copyAll();
  EXPECT_EQ(view.statusText, "Test in progress; will copy everything when done…");
  EXPECT_EQ(clipboard.writes, 0);
  EXPECT_EQ(timers.pending(), 0u);  // A lasting notice.

  probe::Session session = finishedSession();
  // Ending the run performs the waiting copy. The information report ends with a newline and a
  // further "\n" is added, so an empty line separates it from the run's report.
  page.endRun(session);
  EXPECT_EQ(clipboard.text, informationReport() + "\n" + render::report(session));
  EXPECT_TRUE(informationReport().ends_with("\n"));
  EXPECT_EQ(view.statusText, "Copied");
}

TEST_F(CopyAllTest, WithoutARunTheSelectedProfileRunsFirst) {
  openAndFill();
  // No run exists and a profile is selected, so Copy All starts that profile (runsStarted counts
  // the starts) and copies once the run ends.
  page.selectedProfile = "Quick";
  logic->copyAll();
  EXPECT_EQ(page.runsStarted, 1);
  EXPECT_EQ(view.statusText, "Running test \"Quick\" first; will copy everything when done…");
  EXPECT_EQ(clipboard.writes, 0);

  probe::Session session = finishedSession();
  page.endRun(session);
  EXPECT_EQ(clipboard.text, informationReport() + "\n" + render::report(session));

  // The session now exists: the next Copy All copies at once.
  clipboard.text.clear();
  // The finished session is kept, so this Copy All copies at once and starts no second run.
  logic->copyAll();
  EXPECT_EQ(page.runsStarted, 1);
  EXPECT_EQ(clipboard.text, informationReport() + "\n" + render::report(session));
}

// With neither a run nor a selected profile, only the information report is copied. The public IP
// comes from the scripted collection, and the bracketed title carries the adapter's local IP.
TEST_F(CopyAllTest, WithoutProfilesOnlyTheInformationReport) {
  openAndFill();
  logic->copyAll();
  EXPECT_EQ(clipboard.text, informationReport());
  EXPECT_NE(clipboard.text.find("Public IP: 203.0.113.9"), std::string::npos) << clipboard.text;
  EXPECT_TRUE(clipboard.text.starts_with("[Vexo 192.168.7.10] ")) << clipboard.text;
}

// The copy waiting on the run is dropped once an update starts: the run's end copies nothing and
// the loading notice remains.
TEST_F(CopyAllTest, RunEndingDuringAnUpdateDoesNotCopy) {
  openAndFill();
  page.isRunning = true;
  logic->copyAll();
  logic->update(false);
  page.endRun(finishedSession());
  EXPECT_EQ(clipboard.writes, 0);
  EXPECT_EQ(view.statusText, "Still loading, please wait");
}

// The status line shows the clipboard's error text after "Copy failed: ". No timer is pending, so
// the message is not cleared by a flash timeout.
TEST_F(CopyAllTest, ClipboardFailureStaysInTheStatusLine) {
  openAndFill();
  clipboard.failure = Error::make("OpenClipboard: Error 5");
  logic->copyAll();
  EXPECT_EQ(view.statusText, "Copy failed: OpenClipboard: Error 5");
  EXPECT_EQ(timers.pending(), 0u);
}

// Copy All, Shift+Copy All and a row's Copy leave the program: they hide
// what the configuration asks (Shift+Copy All every kind, whatever it
// asks); the window's rows and title keep the real values.
class RedactedCopyTest : public CopyAllTest {
 protected:
  // Base options with a "<hostname>" title and the given kinds to hide. The title expands to "Vexo
  // pc-1" in the window, while copies carry the placeholder name when the computer name is hidden.
  static app::Options redacting(config::RedactSet kinds) {
    app::Options o = baseOptions();
    o.title = "Vexo <hostname>";
    o.redact = kinds;
    return o;
  }
  static config::RedactSet only(config::RedactKind kind) {
    config::RedactSet set;
    set.add(kind);
    return set;
  }
  // The values of the collection that a redacted copy must not hold.
  static constexpr const char* kSecrets[] = {"pc-1", "203.0.113.9", "00-11-22-33-44-17"};
  // The block a fully redacted report carries: the kinds hidden, then the placeholder values
  // computer-1 and public-1 in place of the real computer name and public IP.
  static constexpr const char* kNote =
      "\nRedacted: MAC addresses, public IP addresses, computer name\nComputer: computer-1\n"
      "Public IP: public-1\n";
};

// The options hide nothing, so a plain copy holds pc-1. copyAll(true) still hides every kind: the
// title shows computer-1 and the MAC shows as MAC-1, while the local IP stays. The window's title
// and rows keep pc-1 and the real MAC.
TEST_F(RedactedCopyTest, ShiftCopyAllHidesEveryKindWhateverTheSetting) {
  openAndFill(redacting({}));
  logic->copyAll();
  EXPECT_EQ(clipboard.text, informationReport());
  EXPECT_NE(clipboard.text.find("pc-1"), std::string::npos);

  logic->copyAll(true);
  EXPECT_TRUE(clipboard.text.starts_with("[Vexo computer-1] ")) << clipboard.text;
  EXPECT_NE(clipboard.text.find(kNote), std::string::npos) << clipboard.text;
  EXPECT_NE(clipboard.text.find("\nLocal MAC: MAC-1\n"), std::string::npos) << clipboard.text;
  EXPECT_NE(clipboard.text.find("\nLocal IP: 192.168.7.10\n"), std::string::npos);
  for (const char* secret : kSecrets)
    EXPECT_EQ(clipboard.text.find(secret), std::string::npos) << secret;
  EXPECT_EQ(view.statusText, "Copied");
  EXPECT_EQ(view.title, "Vexo pc-1");
  EXPECT_EQ(view.row(kRowHost), "pc-1");
  EXPECT_EQ(view.row(kRowMAC), "00-11-22-33-44-17");
}

// Every kind is hidden by the options, and a Shift copy waits on the run. When the run ends, the
// copy holds no secret, has the redaction block, and then has the run's report with its tcp remote
// unchanged. A later plain Copy All gives the same text, because the options already hide every
// kind.
TEST_F(RedactedCopyTest, TheSettingRedactsCopyAllAndAWaitingShiftCopyStaysRedacted) {
  openAndFill(redacting(config::RedactSet::all()));
  page.isRunning = true;
  logic->copyAll(true);
  probe::Session session = finishedSession();
  page.endRun(session);
  for (const char* secret : kSecrets)
    EXPECT_EQ(clipboard.text.find(secret), std::string::npos) << secret;
  EXPECT_NE(clipboard.text.find(kNote), std::string::npos) << clipboard.text;
  // The run's report follows after an empty line, with a private remote.
  EXPECT_NE(clipboard.text.find("\n\n== Network test: Quick "), std::string::npos);
  EXPECT_NE(clipboard.text.find("(192.0.2.1:443)"), std::string::npos) << clipboard.text;

  const std::string shifted = clipboard.text;
  logic->copyAll();
  EXPECT_EQ(clipboard.text, shifted);
}

// Hiding only MACs leaves the computer name in the title and in the report, and leaves the public
// IP. The note then names MAC addresses alone.
TEST_F(RedactedCopyTest, OnlyTheKindsAskedAreHidden) {
  openAndFill(redacting(only(config::RedactKind::Mac)));
  logic->copyAll();
  EXPECT_TRUE(clipboard.text.starts_with("[Vexo pc-1] ")) << clipboard.text;
  EXPECT_NE(clipboard.text.find("\nRedacted: MAC addresses\nComputer: pc-1\n"), std::string::npos)
      << clipboard.text;
  EXPECT_NE(clipboard.text.find("Public IP: 203.0.113.9"), std::string::npos);
  EXPECT_EQ(clipboard.text.find("00-11-22-33-44-17"), std::string::npos);
}

// Each case reopens the window with its kinds and copies one row's shown value. Local IP, gateway
// IP and DNS are never replaced. A set holding only ComputerName leaves the public IP, and an
// empty set copies every value as shown.
TEST_F(RedactedCopyTest, ARowsCopyHidesItsValueAsTheSettingAsks) {
  struct Case {
    config::RedactSet kinds;
    std::string_view row;
    std::string expected;
  };
  const Case cases[] = {
      {config::RedactSet::all(), kRowHost, "computer-1"},
      {config::RedactSet::all(), kRowPublic, "public-1"},
      {config::RedactSet::all(), kRowMAC, "MAC-1"},
      {config::RedactSet::all(), kRowLocalIP, "192.168.7.10"},
      {config::RedactSet::all(), kRowGatewayIP, "192.168.7.1"},
      {config::RedactSet::all(), kRowDNS, "192.168.7.53, 9.9.9.9"},
      {only(config::RedactKind::Mac), kRowHost, "pc-1"},
      {only(config::RedactKind::Mac), kRowMAC, "MAC-1"},
      {only(config::RedactKind::ComputerName), kRowPublic, "203.0.113.9"},
      {{}, kRowHost, "pc-1"},
      {{}, kRowMAC, "00-11-22-33-44-17"},
  };
  for (const Case& c : cases) {
    openAndFill(redacting(c.kinds));
    logic->copyRow(c.row, view.row(c.row));
    EXPECT_EQ(clipboard.text, c.expected) << c.row;
    EXPECT_EQ(view.statusText, "Copied");
  }
  // A row that shows "Loading…" copies that.
  openAndFill(redacting(config::RedactSet::all()));
  // A refresh puts the rows back to "Loading…". Copying the host row then gives that text, not a
  // placeholder, even though every kind is hidden.
  logic->refresh();
  EXPECT_EQ(view.row(kRowHost), "Loading…");
  logic->copyRow(kRowHost, view.row(kRowHost));
  EXPECT_EQ(clipboard.text, "Loading…");
}

}  // namespace
}  // namespace vexo::gui::testing
