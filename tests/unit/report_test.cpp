/*
 * Tests how render::header, render::report and render::checklistText word a probe session built by
 * hand, in English. The item helper makes bare checks, and pinged builds a ping record whose
 * statistics are computed from the given times. Each test fills session results directly, so the
 * texts depend only on statuses and records. The tests cover a finished run, a running one, an
 * empty one and a change of language.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "i18n/i18n.h"
#include "probe/session.h"
#include "render/report.h"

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

// A ping of four echoes to the address, each answered in `rtt` or lost.
PingRecord pinged(const char* address, const std::vector<int>& rtt) {
  // A negative time stands for a lost echo. The count follows the list size, so it is not fixed at
  // four.
  PingRecord ping;
  ping.address = *netinfo::parseIpv4(address);
  ping.count = static_cast<std::int64_t>(rtt.size());
  ping.timeoutMS = 1000;
  for (int time : rtt) {
    EchoOutcome echo;
    if (time >= 0) {
      echo.kind = EchoKind::Reply;
      echo.from = ping.address;
      echo.roundTrip = std::chrono::milliseconds(time);
      echo.replyTTL = 64;
    }
    // Echoes are numbered from 1 in the order given.
    ping.echoes.push_back({static_cast<std::int64_t>(ping.echoes.size()) + 1, echo});
  }
  PingStatistics stats;
  stats.sent = ping.count;
  for (int time : rtt) {
    if (time < 0) continue;
    // The first received time sets the minimum, and later times can only lower it. For {2,-1,4,6}:
    // received 3, min 2 ms, max 6 ms, average 12/3 = 4 ms.
    stats.minimum = stats.received == 0 ? std::chrono::milliseconds(time)
                                        : std::min(stats.minimum, std::chrono::milliseconds(time));
    stats.maximum = std::max(stats.maximum, std::chrono::milliseconds(time));
    stats.average += std::chrono::milliseconds(time);
    ++stats.received;
  }
  // The division is skipped when nothing was received, so the average stays zero instead of
  // dividing by zero.
  if (stats.received > 0) stats.average /= stats.received;
  ping.statistics = stats;
  return ping;
}

class SessionReportTest : public ::testing::Test {
 protected:
  // Each test starts in English, because the language is global state.
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }
  static std::string clock(std::chrono::system_clock::time_point t) {
    return formatClock(toLocalTime(t));
  }
};

TEST_F(SessionReportTest, FinishedRun) {
  config::Check bad = item("ping", "<gateway>");
  // An item with a Problem counts as Fail in the header and shows "Config error" in the details,
  // without any result being set for it.
  bad.Problem = say("config.no_value", say("config.ph_gateway"), "<gateway>");
  Session s = NewSession("Basic",
                         {item("ping", "192.168.1.1", "Gateway"), item("dns", "example.com"), bad});
  s.Results[0] = {Status::Pass, "192.168.1.1", pinged("192.168.1.1", {2, 2, 3, 1})};
  DnsRecord dns;
  dns.host = "example.com";
  dns.elapsed = std::chrono::milliseconds(12);
  dns.addresses = {netinfo::IpAddress::v4(*netinfo::parseIpv4("93.184.216.34"))};
  s.Results[1] = {Status::Pass, "93.184.216.34", dns};
  s.Finished = std::chrono::system_clock::now();
  std::string finished = "finished " + clock(s.Finished);
  EXPECT_EQ(render::header(s), "Network test: Basic (" + finished + ", 2 Pass / 1 Fail)");
  EXPECT_EQ(render::report(s),
            "== Network test: Basic (" + finished +
                ", 2 Pass / 1 Fail) ==\n"
                "✔ Pass [Ping] Gateway (192.168.1.1): 4/4 received, avg 2 ms\n"
                "✔ Pass [DNS] example.com: 93.184.216.34\n"
                "✘ Fail [Ping] <gateway>: This computer has no gateway; cannot replace <gateway>\n"
                "\n"
                "-- Details --\n"
                "[Ping] Gateway (192.168.1.1) — ✔ Pass\n"
                "Ping 192.168.1.1 (4 times, timeout 1000 ms):\n"
                "Reply from 192.168.1.1: time=2 ms TTL=64\n"
                "Reply from 192.168.1.1: time=2 ms TTL=64\n"
                "Reply from 192.168.1.1: time=3 ms TTL=64\n"
                "Reply from 192.168.1.1: time=1 ms TTL=64\n"
                "Sent 4, received 4, lost 0 (0% loss)\n"
                "Round trip: min 1 ms, max 3 ms, avg 2 ms\n"
                "\n"
                "[DNS] example.com — ✔ Pass\n"
                "Resolved example.com via system DNS (12 ms):\n"
                "  93.184.216.34\n"
                "\n"
                "[Ping] <gateway> — ✘ Fail\n"
                "Config error: This computer has no gateway; cannot replace <gateway>\n");
}

TEST_F(SessionReportTest, RunningRunCountsTestingAndPendingLast) {
  Session s = NewSession(
      "P", {item("tcp", "a"), item("ping", "b", "b"), item("dns", "c"), item("tracert", "d")});
  // The tcp item is Running and shows as Testing, the ping item is left Pending, the dns item is
  // given a Warn ping record and shows "3/4 received, avg 4 ms", and the trace is Stopped at hop
  // 3.
  s.Results[0] = {Status::Running, "", {}};
  s.Results[2] = {Status::Warn, "", pinged("192.0.2.9", {2, -1, 4, 6})};
  TraceRecord trace;
  trace.end = TraceEnd::Stopped;
  trace.hops = {{1, {}}, {2, {}}, {3, {}}};
  trace.lastHop = 3;
  s.Results[3] = {Status::Stopped, "", trace};
  // The header lists only statuses that are present, in this order: Warning, Stopped, Testing,
  // Pending.
  EXPECT_EQ(render::header(s),
            "Network test: P (running, 1 Warning / 1 Stopped / 1 Testing / 1 Pending)");
  EXPECT_EQ(render::checklistText(s),
            "… Testing [TCP] a: Testing…\n"
            "○ Pending [Ping] b: Pending\n"
            "! Warning [DNS] c: 3/4 received, avg 4 ms\n"
            "■ Stopped [Tracert] d: Stopped (hop 3)\n");
}

TEST_F(SessionReportTest, SessionWithoutItems) {
  Session s = NewSession("Empty", {});
  // With no items the status list is empty, and the text keeps its ", " and an empty details
  // section.
  EXPECT_EQ(render::report(s), "== Network test: Empty (running, ) ==\n\n-- Details --\n");
  s.Finished = std::chrono::system_clock::now();
  EXPECT_EQ(render::header(s), "Network test: Empty (finished " + clock(s.Finished) + ", )");
}

TEST_F(SessionReportTest, FollowsTheLanguageAtTheTimeOfTheCall) {
  Session s = NewSession("P", {item("ping", "a")});
  // The header is rendered after switching to zh-TW, so the pending status reads in that language
  // and never as the English "Pending".
  ASSERT_FALSE(i18n::Use("zh-TW"));
  std::string header = render::header(s);
  EXPECT_NE(header.find(i18n::T("status.pending")), std::string::npos);
  EXPECT_EQ(header.find("Pending"), std::string::npos);
  // The language goes back to English for the tests that follow.
  EXPECT_FALSE(i18n::Use("en"));
}

}  // namespace
}  // namespace vexo::probe
