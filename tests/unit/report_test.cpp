#include <gtest/gtest.h>

#include "base/clock.h"
#include "i18n/i18n.h"
#include "probe/session.h"

namespace vexo::probe {
namespace {

config::Check item(std::string type, std::string host, std::string name = "") {
  config::Check c;
  c.Type = std::move(type);
  c.Kind = config::parseItemType(c.Type);
  c.Host = std::move(host);
  c.Name = std::move(name);
  return c;
}

class SessionReportTest : public ::testing::Test {
 protected:
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }
  static std::string clock(std::chrono::system_clock::time_point t) {
    return formatClock(toLocalTime(t));
  }
};

TEST_F(SessionReportTest, FinishedRun) {
  config::Check bad = item("ping", "<gateway>");
  bad.Err = "This computer has no gateway; cannot replace <gateway>";
  Session s = NewSession("Basic",
                         {item("ping", "192.168.1.1", "Gateway"), item("dns", "example.com"), bad});
  s.Results[0] = {Status::Pass, "4/4 received, avg 2 ms", {"Ping 192.168.1.1:", "Reply"}, "x"};
  s.Results[1] = {Status::Pass, "93.184.216.34", {"Resolved"}, "93.184.216.34"};
  s.Finished = std::chrono::system_clock::now();
  std::string finished = "finished " + clock(s.Finished);
  EXPECT_EQ(s.Header(), "Network test: Basic (" + finished + ", 2 Pass / 1 Fail)");
  EXPECT_EQ(s.Text(),
            "== Network test: Basic (" + finished +
                ", 2 Pass / 1 Fail) ==\n"
                "✔ Pass [Ping] Gateway (192.168.1.1): 4/4 received, avg 2 ms\n"
                "✔ Pass [DNS] example.com: 93.184.216.34\n"
                "✘ Fail [Ping] <gateway>: This computer has no gateway; cannot replace <gateway>\n"
                "\n"
                "-- Details --\n"
                "[Ping] Gateway (192.168.1.1) — ✔ Pass\n"
                "Ping 192.168.1.1:\n"
                "Reply\n"
                "\n"
                "[DNS] example.com — ✔ Pass\n"
                "Resolved\n"
                "\n"
                "[Ping] <gateway> — ✘ Fail\n"
                "Config error: This computer has no gateway; cannot replace <gateway>\n");
}

TEST_F(SessionReportTest, RunningRunCountsTestingAndPendingLast) {
  Session s = NewSession(
      "P", {item("tcp", "a"), item("ping", "b", "b"), item("dns", "c"), item("tracert", "d")});
  s.Results[0] = {Status::Running, "", {}, ""};
  s.Results[2] = {Status::Warn, "slow", {}, ""};
  s.Results[3] = {Status::Stopped, "Stopped (hop 3)", {}, ""};
  EXPECT_EQ(s.Header(), "Network test: P (running, 1 Warning / 1 Stopped / 1 Testing / 1 Pending)");
  EXPECT_EQ(s.ChecklistText(),
            "… Testing [TCP] a: Testing\n"
            "○ Pending [Ping] b: Pending\n"
            "! Warning [DNS] c: slow\n"
            "■ Stopped [Tracert] d: Stopped (hop 3)\n");
}

TEST_F(SessionReportTest, SessionWithoutItems) {
  Session s = NewSession("Empty", {});
  EXPECT_EQ(s.Text(), "== Network test: Empty (running, ) ==\n\n-- Details --\n");
  s.Finished = std::chrono::system_clock::now();
  EXPECT_EQ(s.Header(), "Network test: Empty (finished " + clock(s.Finished) + ", )");
}

TEST_F(SessionReportTest, FollowsTheLanguageAtTheTimeOfTheCall) {
  Session s = NewSession("P", {item("ping", "a")});
  ASSERT_FALSE(i18n::Use("zh-TW"));
  std::string header = s.Header();
  EXPECT_NE(header.find(i18n::T("status.pending")), std::string::npos);
  EXPECT_EQ(header.find("Pending"), std::string::npos);
  EXPECT_FALSE(i18n::Use("en"));
}

}  // namespace
}  // namespace vexo::probe
