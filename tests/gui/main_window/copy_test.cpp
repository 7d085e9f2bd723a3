/*
 * Tests the window logic's Copy All, a row's Copy, redaction and Save, using the window fixture's
 * fakes and a stub check page whose `isRunning`, `endRun` and `runsStarted` the tests set and
 * read. Copy All waits while the window is loading. During a run it waits with a lasting notice
 * and copies when `endRun` reports the session. With no session it starts the selected profile
 * first, and with no profiles it copies the information alone. Redaction follows the options' set,
 * or every kind when Copy All is called with `true`, and replaces values with numbered
 * placeholders. Save asks the dialog for a path and type, then writes the file on a task and
 * reports the result in the status line.
 */
#include <gtest/gtest.h>

#include "gui/support/window_fixture.h"
#include "probe/session.h"
#include "render/info.h"
#include "render/report.h"
#include "support/temp_dir.h"

namespace vexo::gui::testing {
namespace {

// Builds a one-check TCP session that has already passed and finished one second after it started,
// so the report renders it as a finished run. Writing to `Results[0]` relies on `NewSession`
// giving the session one result slot per check.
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
  s.Results[0] = {probe::Status::Pass, "192.0.2.1", connected};
  s.Finished = s.Started + std::chrono::seconds(1);
  return s;
}

class CopyAllTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // Every test's first collection finds this single adapter.
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
  }
  // Uses the title the view shows, so the expected text follows whatever title the options
  // produced.
  std::string informationReport() { return render::infoText(*logic->info(), view.title); }
};

TEST_F(CopyAllTest, BeforeTheFirstCollectionAndDuringAnUpdateItWaits) {
  clipboard.text = "untouched";
  open();
  logic->copyAll();
  EXPECT_EQ(view.statusText, "Still loading, please wait");
  EXPECT_EQ(clipboard.writes, 0);

  // The first collection is completed, and then `update(false)` starts another one; Copy All must
  // wait during both.
  finishUpdate();
  logic->update(false);
  logic->copyAll();
  EXPECT_EQ(view.statusText, "Still loading, please wait");
  EXPECT_EQ(clipboard.writes, 0);
  // The untouched text shows that nothing was written to the clipboard, not merely that the write
  // count stayed at zero.
  EXPECT_EQ(clipboard.text, "untouched");
}

TEST_F(CopyAllTest, DuringARunItCopiesEverythingWhenTheRunEnds) {
  openAndFill();
  page.isRunning = true;
  logic->copyAll();
  EXPECT_EQ(view.statusText, "Test in progress; will copy everything when done…");
  EXPECT_EQ(clipboard.writes, 0);
  EXPECT_EQ(timers.pending(), 0u);  // A lasting notice.

  probe::Session session = finishedSession();
  // The window copies as soon as the page reports the run's end.
  page.endRun(session);
  EXPECT_EQ(clipboard.text, informationReport() + "\n" + render::report(session));
  // The information report ends in a newline, so the added "\n" leaves an empty line before the
  // run's report.
  EXPECT_TRUE(informationReport().ends_with("\n"));
  EXPECT_EQ(view.statusText, "Copied");
}

TEST_F(CopyAllTest, WithoutARunTheSelectedProfileRunsFirst) {
  openAndFill();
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
  logic->copyAll();
  EXPECT_EQ(page.runsStarted, 1);
  EXPECT_EQ(clipboard.text, informationReport() + "\n" + render::report(session));
}

TEST_F(CopyAllTest, WithoutProfilesOnlyTheInformationReport) {
  openAndFill();
  logic->copyAll();
  EXPECT_EQ(clipboard.text, informationReport());
  EXPECT_NE(clipboard.text.find("Public IP: 203.0.113.9"), std::string::npos) << clipboard.text;
  // The report opens with the window's title in brackets.
  EXPECT_TRUE(clipboard.text.starts_with("[Vexo 192.168.7.10] ")) << clipboard.text;
}

TEST_F(CopyAllTest, RunEndingDuringAnUpdateDoesNotCopy) {
  openAndFill();
  page.isRunning = true;
  logic->copyAll();
  // An update started after the copy was requested takes over, so the run's end no longer copies
  // and the status line shows the loading text.
  logic->update(false);
  page.endRun(finishedSession());
  EXPECT_EQ(clipboard.writes, 0);
  EXPECT_EQ(view.statusText, "Still loading, please wait");
}

TEST_F(CopyAllTest, ClipboardFailureStaysInTheStatusLine) {
  openAndFill();
  // The error text is appended to "Copy failed: " and stays in the status line, since no timer is
  // left pending.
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
  // The title uses the computer name, so the tests can see whether the copied title is redacted
  // while the window's own title is not.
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
  // The block a fully redacted report carries: the list of hidden kinds, then the placeholders
  // used for the computer name and the public IP.
  static constexpr const char* kNote =
      "\nRedacted: MAC addresses, public IP addresses, computer name\nComputer: computer-1\n"
      "Public IP: public-1\n";
};

TEST_F(RedactedCopyTest, ShiftCopyAllHidesEveryKindWhateverTheSetting) {
  // An empty set hides nothing for a plain Copy All, which isolates the effect of the `true`
  // argument.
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

  // Every kind is already hidden by the setting, so a plain Copy All afterwards yields the same
  // text as the Shift copy did.
  const std::string shifted = clipboard.text;
  logic->copyAll();
  EXPECT_EQ(clipboard.text, shifted);
}

TEST_F(RedactedCopyTest, OnlyTheKindsAskedAreHidden) {
  // With only MAC addresses hidden, the title and the computer name keep their real values and the
  // note lists only MAC addresses.
  openAndFill(redacting(only(config::RedactKind::Mac)));
  logic->copyAll();
  EXPECT_TRUE(clipboard.text.starts_with("[Vexo pc-1] ")) << clipboard.text;
  EXPECT_NE(clipboard.text.find("\nRedacted: MAC addresses\nComputer: pc-1\n"), std::string::npos)
      << clipboard.text;
  EXPECT_NE(clipboard.text.find("Public IP: 203.0.113.9"), std::string::npos);
  EXPECT_EQ(clipboard.text.find("00-11-22-33-44-17"), std::string::npos);
}

TEST_F(RedactedCopyTest, ARowsCopyHidesItsValueAsTheSettingAsks) {
  struct Case {
    config::RedactSet kinds;
    std::string_view row;
    std::string expected;
  };
  // Local IP, gateway and DNS rows copy their real values even with every kind hidden. A row
  // changes only when its own kind is in the set: for example, with only computer names hidden,
  // the public IP is copied unchanged.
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
    // Each case reopens the window with its own options, so no case depends on the state left by
    // the previous one.
    openAndFill(redacting(c.kinds));
    logic->copyRow(c.row, view.row(c.row));
    EXPECT_EQ(clipboard.text, c.expected) << c.row;
    EXPECT_EQ(view.statusText, "Copied");
  }
  // A row that shows "Loading…" copies that.
  openAndFill(redacting(config::RedactSet::all()));
  // A refresh returns the rows to "Loading…"; the copy takes the text it is given, and the
  // placeholder is not redacted.
  logic->refresh();
  EXPECT_EQ(view.row(kRowHost), "Loading…");
  logic->copyRow(kRowHost, view.row(kRowHost));
  EXPECT_EQ(clipboard.text, "Loading…");
}

// Save: the system's dialog names the file and its type; the file holds
// what Copy All copies (text with a byte-order mark and CR-LF) or the JSON
// document, whole or redacted, and is written on a task.
class SaveTest : public RedactedCopyTest {
 protected:
  // The bytes of the file after choosing `type` in the dialog.
  std::string saveAs(std::size_t type, const std::string& name) {
    // The type index follows the dialog's order: 0 text, 1 JSON, 2 redacted text, 3 redacted JSON.
    // The file exists only after the write task has run and its result has been posted back.
    saveDialog.answer = SaveChoice{folder.file(name), type};
    logic->save();
    tasks.runAll();
    queue.runAll();
    return vexo::testing::readFile(folder.file(name));
  }
  // Inserts a CR before every LF, for example "a\nb\n" becomes "a\r\nb\r\n".
  static std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
  vexo::testing::TempDir folder;
};

TEST_F(SaveTest, TheDialogProposesANameAndTheFourTypes) {
  openAndFill(redacting({}));
  // No answer is set for the dialog, so it is treated as cancelled; an unchanged task count shows
  // that no write was started.
  const int tasksBefore = tasks.started;
  logic->save();
  ASSERT_EQ(saveDialog.asked.size(), 1u);
  const SaveRequest& asked = saveDialog.asked[0];
  EXPECT_TRUE(asked.ProposedName.starts_with("vexo-pc-1-")) << asked.ProposedName;
  // The proposed name has the length of a prefix followed by a date and a time stamp.
  EXPECT_EQ(asked.ProposedName.size(), std::string("vexo-pc-1-yyyyMMdd-HHmmss").size());
  ASSERT_EQ(asked.Types.size(), 4u);
  const std::vector<std::string> captions{"Text (*.txt)", "JSON (*.json)", "Text, redacted (*.txt)",
                                          "JSON, redacted (*.json)"};
  for (std::size_t i = 0; i < captions.size(); ++i) {
    EXPECT_EQ(asked.Types[i].Caption, captions[i]);
    EXPECT_EQ(asked.Types[i].Extension, i % 2 == 0 ? "txt" : "json");
  }
  EXPECT_EQ(tasks.started, tasksBefore) << "cancelled: nothing written";

  openAndFill(redacting(only(config::RedactKind::ComputerName)));
  logic->save();
  ASSERT_EQ(saveDialog.asked.size(), 2u);
  // With the computer name hidden by the options, the proposed file name leaves the name out too.
  EXPECT_EQ(saveDialog.asked[1].ProposedName.find("pc-1"), std::string::npos)
      << "a hidden name leaves the file's name too";
}

TEST_F(SaveTest, EachTypeWritesItsDocument) {
  openAndFill(redacting({}));
  const std::string text = saveAs(0, "plain.txt");
  // The text file holds exactly what Copy All would copy, with CR-LF line ends and a byte-order
  // mark in front.
  EXPECT_EQ(text, "\xEF\xBB\xBF" + crlf(informationReport()));
  EXPECT_EQ(view.statusText, "Saved: " + folder.file("plain.txt"));

  const std::string json = saveAs(1, "plain.json");
  EXPECT_TRUE(json.starts_with("{\n  \"schema\": ")) << json.substr(0, 80);
  EXPECT_NE(json.find("\"computer_name\": \"pc-1\""), std::string::npos);
  EXPECT_NE(json.find("\"redacted\": []"), std::string::npos);

  for (auto [type, name] : {std::pair<std::size_t, const char*>{2, "hidden.txt"},
                            std::pair<std::size_t, const char*>{3, "hidden.json"}}) {
    // Both redacted types must contain the computer's placeholder and none of the real values.
    const std::string hidden = saveAs(type, name);
    EXPECT_FALSE(hidden.empty()) << name;
    EXPECT_NE(hidden.find("computer-1"), std::string::npos) << name;
    for (const char* secret : kSecrets)
      EXPECT_EQ(hidden.find(secret), std::string::npos) << name << ": " << secret;
  }
  EXPECT_EQ(view.row(kRowHost), "pc-1") << "the screen keeps the real values";
}

TEST_F(SaveTest, ItWaitsForARunAndSavesItsReport) {
  openAndFill(redacting({}));
  page.isRunning = true;
  logic->save();
  EXPECT_EQ(view.statusText, "Test in progress; will save when done…");
  EXPECT_TRUE(saveDialog.asked.empty());

  probe::Session session = finishedSession();
  // The answer is set before the run ends because the dialog opens only when `endRun` arrives.
  saveDialog.answer = SaveChoice{folder.file("run.txt"), 0};
  page.endRun(session);
  ASSERT_EQ(saveDialog.asked.size(), 1u);
  tasks.runAll();
  queue.runAll();
  EXPECT_EQ(vexo::testing::readFile(folder.file("run.txt")),
            "\xEF\xBB\xBF" + crlf(informationReport() + "\n" + render::report(session)));
}

TEST_F(SaveTest, FailuresStayInTheStatusLineAndWriteNothing) {
  openAndFill(redacting({}));
  const int tasksBefore = tasks.started;
  // A dialog that fails to open starts no write task and reports its error after "Cannot save: ".
  saveDialog.failure = Error::make("CoCreateInstance FileSaveDialog: Class not registered");
  logic->save();
  EXPECT_EQ(view.statusText, "Cannot save: CoCreateInstance FileSaveDialog: Class not registered");
  EXPECT_EQ(tasks.started, tasksBefore);

  saveDialog.failure = {};
  // The folder does not exist, so the write task itself fails and its error names the path, as a
  // lasting notice.
  const std::string missing = folder.file("no such folder/r.txt");
  saveDialog.answer = SaveChoice{missing, 0};
  logic->save();
  tasks.runAll();
  queue.runAll();
  EXPECT_TRUE(view.statusText.starts_with("Cannot save: ")) << view.statusText;
  EXPECT_NE(view.statusText.find("no such folder"), std::string::npos) << view.statusText;
  EXPECT_EQ(timers.pending(), 0u) << "a lasting notice";
}

}  // namespace
}  // namespace vexo::gui::testing
