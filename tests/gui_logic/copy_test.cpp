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
  s.Results[0] = {probe::Status::Pass, "192.0.2.1", connected};
  s.Finished = s.Started + std::chrono::seconds(1);
  return s;
}

class CopyAllTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
  }
  std::string informationReport() { return render::infoText(*logic->info(), view.title); }
};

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
  page.isRunning = true;
  logic->copyAll();
  EXPECT_EQ(view.statusText, "Test in progress; will copy everything when done…");
  EXPECT_EQ(clipboard.writes, 0);
  EXPECT_EQ(timers.pending(), 0u);  // A lasting notice.

  probe::Session session = finishedSession();
  page.endRun(session);
  EXPECT_EQ(clipboard.text, informationReport() + "\n" + render::report(session));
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
  EXPECT_TRUE(clipboard.text.starts_with("[Vexo 192.168.7.10] ")) << clipboard.text;
}

TEST_F(CopyAllTest, RunEndingDuringAnUpdateDoesNotCopy) {
  openAndFill();
  page.isRunning = true;
  logic->copyAll();
  logic->update(false);
  page.endRun(finishedSession());
  EXPECT_EQ(clipboard.writes, 0);
  EXPECT_EQ(view.statusText, "Still loading, please wait");
}

TEST_F(CopyAllTest, ClipboardFailureStaysInTheStatusLine) {
  openAndFill();
  clipboard.failure = Error::make("OpenClipboard: Error 5");
  logic->copyAll();
  EXPECT_EQ(view.statusText, "Copy failed: OpenClipboard: Error 5");
  EXPECT_EQ(timers.pending(), 0u);
}

}  // namespace
}  // namespace vexo::gui::testing
