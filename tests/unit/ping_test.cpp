/*
 * Drives Ping and Tracert against ScriptedNetwork and checks their results, rendered lines,
 * summaries and the progress reported along the way. ScriptedNetwork is a fake network whose echo
 * outcomes, echo durations and clock are scripted. It records every echo sent with its TTL, limit
 * and start time, every wait, and every resolve limit, so tests check pacing and limits as well as
 * output. Cancellation is tested by having a chosen echo cancel the shared CancelToken while it
 * runs. The last test calls the real resolve instead of the script.
 */
#include <gtest/gtest.h>

#include "render/report.h"
#include "render/words.h"

#include <deque>
#include <limits>
#include <vector>

#include "base/format.h"
#include "i18n/i18n.h"
#include "probe/ping.h"
#include "probe/trace.h"

namespace vexo::probe {
namespace {

using namespace std::chrono_literals;
using netinfo::Ipv4;

Ipv4 ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {{a, b, c, d}};
}

// A reply carries TTL 64 unless given, which is the TTL the expected Reply lines show.
EchoOutcome reply(Ipv4 from, std::chrono::milliseconds rtt, int ttl = 64) {
  return {EchoKind::Reply, from, rtt, ttl, UnreachableReason::Host, {}};
}
EchoOutcome expired(Ipv4 from, std::chrono::milliseconds rtt) {
  return {EchoKind::TTLExpired, from, rtt, 250, UnreachableReason::Host, {}};
}
// A default EchoOutcome is what these tests treat as a timed-out echo; echo also returns one once
// the script runs out.
EchoOutcome timeout() {
  return {};
}
EchoOutcome unreachable(Ipv4 from) {
  return {EchoKind::Unreachable, from, 0ms, 0, UnreachableReason::Host, {}};
}
// Only error is set; the tests expect it rendered as an Error line and counted as a lost echo.
EchoOutcome failed(const char* text) {
  EchoOutcome e;
  e.error = Error::make(text);
  return e;
}

// A scripted network on a fake clock: each echo takes its scripted time,
// waits advance the clock, and the test may cancel at a chosen echo.
class ScriptedNetwork : public EchoNetwork {
 public:
  // One record per echo: destination, TTL, time limit, and the fake clock's reading when the echo
  // started.
  struct Sent {
    Ipv4 address;
    int ttl;
    std::chrono::nanoseconds limit;
    std::chrono::nanoseconds at;
  };

  // The script, used up as the test runs.
  mutable std::deque<EchoOutcome> echoes;
  // Each entry is used by one echo and advances the clock by that much; once empty, each echo
  // takes 1 ms.
  mutable std::deque<std::chrono::milliseconds> echoTimes;  // Default 1 ms each.
  Resolved resolved{ip(192, 168, 1, 1), {}, {}};
  // -1 never cancels; otherwise it is the index in sent of the echo that cancels, and token must
  // already be set.
  int cancelDuringEcho = -1;  // Cancels the token while this echo (from 0) runs.
  CancelToken* token = nullptr;

  // What the test saw.
  mutable std::vector<Sent> sent;
  mutable std::vector<std::chrono::nanoseconds> waits;
  mutable std::vector<std::chrono::milliseconds> resolveLimits;
  // Not mutable: the callback from recorder captures this and appends here.
  std::vector<Result> progress;

  // Returns the same scripted resolution whatever name is asked for, after recording the limit.
  Resolved resolve(const CancelToken&, std::string_view,
                   std::chrono::milliseconds limit) const override {
    resolveLimits.push_back(limit);
    return resolved;
  }
  EchoOutcome echo(const CancelToken&, Ipv4 address, int ttl,
                   std::chrono::nanoseconds limit) const override {
    // The echo is recorded before the clock moves, so at is its start time.
    sent.push_back({address, ttl, limit, clock_});
    // After the push, this echo's index is sent.size() - 1; with cancelDuringEcho 2 the third echo
    // cancels, and it still returns its scripted outcome.
    if (static_cast<int>(sent.size()) - 1 == cancelDuringEcho) token->cancel();
    clock_ += echoTimes.empty() ? 1ms : echoTimes.front();
    if (!echoTimes.empty()) echoTimes.pop_front();
    // Outcomes and durations are used up independently, so a script may give one without the
    // other.
    EchoOutcome e = echoes.empty() ? timeout() : echoes.front();
    if (!echoes.empty()) echoes.pop_front();
    return e;
  }
  std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::time_point(clock_);
  }
  // A cancelled token ends the wait at once without moving the clock and returns true; otherwise
  // the whole wait passes on the fake clock and false is returned.
  bool wait(const CancelToken& t, std::chrono::nanoseconds d) const override {
    waits.push_back(d);
    if (t.done()) return true;
    clock_ += d;
    return false;
  }
  // The callback holds this, so the network must outlive the Ping or Tracert call that gets it.
  Progress recorder() {
    return [this](const Result& r) { progress.push_back(r); };
  }

 private:
  // Starts one hour past the steady clock's epoch and only moves forward through echoes and waits.
  mutable std::chrono::nanoseconds clock_{1h};
};

// The 1000 ms time-out, 30 hops and stop after 5 silent hops are the values the expected trace
// lines and messages are written for.
config::Check item(std::string type, std::string host, std::int64_t count = 4) {
  config::Check c;
  c.Type = std::move(type);
  c.Kind = config::parseItemType(c.Type);
  c.Host = std::move(host);
  c.Count = count;
  c.TimeoutMS = 1000;
  c.MaxHops = 30;
  c.StopAfter = 5;
  return c;
}

class PingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EXPECT_FALSE(i18n::Use("en"));
    // echo cancels through this pointer, so it must be the same token that Ping and Tracert
    // receive.
    net_.token = &token_;
  }
  Result ping(const config::Check& c) { return Ping(token_, net_.recorder(), c, net_); }
  Result trace(const config::Check& c) { return Tracert(token_, net_.recorder(), c, net_); }
  CancelToken token_;
  ScriptedNetwork net_;
};

TEST_F(PingTest, LosesTheSecondOfFourEchoes) {
  Ipv4 gw = ip(192, 168, 1, 1);
  // The second echo times out, so 3 of 4 are received: average (1+3+2)/3 = 2 ms, loss 1/4 = 25%,
  // and the status is Warn.
  net_.echoes = {reply(gw, 1ms), timeout(), reply(gw, 3ms), reply(gw, 2ms)};
  Result r = ping(item("ping", "192.168.1.1"));
  EXPECT_EQ(r.Status, Status::Warn);
  EXPECT_EQ(render::summary(r), "3/4 received, avg 2 ms");
  EXPECT_EQ(r.Addr, "192.168.1.1");
  EXPECT_EQ(render::lines(r), (std::vector<std::string>{
                                  "Ping 192.168.1.1 (4 times, timeout 1000 ms):",
                                  "Reply from 192.168.1.1: time=1 ms TTL=64",
                                  "Request timed out.",
                                  "Reply from 192.168.1.1: time=3 ms TTL=64",
                                  "Reply from 192.168.1.1: time=2 ms TTL=64",
                                  "Sent 4, received 3, lost 1 (25% loss)",
                                  "Round trip: min 1 ms, max 3 ms, avg 2 ms",
                              }));
  // Every echo: the address, TTL 128 and the item's time-out.
  ASSERT_EQ(net_.sent.size(), 4u);
  // Ping uses TTL 128 regardless of the item and passes TimeoutMS as each echo's limit.
  for (const auto& s : net_.sent) {
    EXPECT_EQ(s.ttl, 128);
    EXPECT_EQ(s.limit, 1000ms);
    EXPECT_EQ(s.address, gw);
  }
  // Echoes start 500 ms apart; no pause after the last one.
  for (std::size_t i = 1; i < net_.sent.size(); ++i)
    EXPECT_EQ(net_.sent[i].at - net_.sent[i - 1].at, 500ms);
  // Each echo takes 1 ms, so 500 ms spacing comes from a 499 ms wait after each of the first three
  // echoes and none after the fourth.
  EXPECT_EQ(net_.waits.size(), 3u);
  // Progress: once after resolution with no summary, then after every echo.
  ASSERT_EQ(net_.progress.size(), 5u);
  // The first progress holds only the heading line; the third follows the second echo, when one of
  // two was received.
  EXPECT_EQ(render::summary(net_.progress[0]), "");
  EXPECT_EQ(render::lines(net_.progress[0]).size(), 1u);
  EXPECT_EQ(render::summary(net_.progress[2]), "Sent 2/4, received 1…");
  for (const Result& p : net_.progress)
    EXPECT_EQ(p.Status, Status::Running);
}

// Each echo takes the whole 1000 ms, past the 500 ms spacing, so no wait is made; with none
// received the status is Fail and the summary names the time-out.
TEST_F(PingTest, SlowEchoesFollowEachOtherWithoutPause) {
  net_.echoes = {timeout(), timeout()};
  net_.echoTimes = {1000ms, 1000ms};
  Result r = ping(item("ping", "10.0.0.1", 2));
  EXPECT_TRUE(net_.waits.empty());
  EXPECT_EQ(r.Status, Status::Fail);
  EXPECT_EQ(render::summary(r), "0/2 received (timed out)");
}

TEST_F(PingTest, NameGetsItsNoteLine) {
  // A lookup result with the name adds a note line first, which moves the Ping heading to the
  // second line.
  net_.resolved = {ip(93, 184, 216, 34), NameLookup{"example.com", ip(93, 184, 216, 34)}, {}};
  net_.echoes = {reply(ip(93, 184, 216, 34), 0ms, 55)};
  auto c = item("ping", "example.com", 1);
  c.TimeoutMS = 300;
  Result r = ping(c);
  EXPECT_EQ(render::lines(r).at(0), "example.com resolved to 93.184.216.34");
  EXPECT_EQ(render::lines(r).at(1), "Ping 93.184.216.34 (1 times, timeout 300 ms):");
  // A 0 ms round trip is shown as <1 ms, both in the reply line and in the statistics.
  EXPECT_EQ(render::lines(r).at(2), "Reply from 93.184.216.34: time=<1 ms TTL=55");
  EXPECT_EQ(render::lines(r).at(4), "Round trip: min <1 ms, max <1 ms, avg <1 ms");
  EXPECT_EQ(render::summary(r), "1/1 received, avg <1 ms");
  EXPECT_EQ(r.Status, Status::Pass);
  EXPECT_TRUE(net_.waits.empty());  // Count 1: no pause.
  // The resolver is given the item's time-out as its limit.
  EXPECT_EQ(net_.resolveLimits, std::vector<std::chrono::milliseconds>{300ms});
}

TEST_F(PingTest, ResolutionFailureEndsWithoutProgress) {
  // A failed resolution carries only its error: no echo is sent, no progress is reported, and the
  // error text is the summary and the only line.
  net_.resolved = {{}, {}, Error::coded(say("probe.ipv4_only"))};
  Result r = ping(item("ping", "fe80::1"));
  EXPECT_EQ(r.Status, Status::Fail);
  EXPECT_EQ(render::summary(r), "IPv4 only");
  EXPECT_EQ(render::lines(r), std::vector<std::string>{"IPv4 only"});
  EXPECT_EQ(r.Addr, "");
  EXPECT_TRUE(net_.progress.empty());
  EXPECT_TRUE(net_.sent.empty());
}

// The average (1+2)/2 = 1.5 ms is shown as 1 ms, and the loss 1/3 = 33.3% is shown as 33%.
TEST_F(PingTest, AverageTruncatesAndLossRoundsDown) {
  Ipv4 a = ip(10, 0, 0, 1);
  net_.echoes = {reply(a, 1ms), reply(a, 2ms), timeout()};
  Result r = ping(item("ping", "10.0.0.1", 3));
  EXPECT_EQ(render::summary(r), "2/3 received, avg 1 ms");
  EXPECT_EQ(render::lines(r).at(4), "Sent 3, received 2, lost 1 (33% loss)");
}

// An expired answer, an error and an unreachable answer all count as lost; the summary names the
// last reason, from the unreachable answer.
TEST_F(PingTest, FailuresCountAsLostAndNameTheLastReason) {
  Ipv4 router = ip(10, 0, 0, 254);
  net_.echoes = {expired(router, 3ms), failed("IcmpCreateFile：Access is denied."),
                 unreachable(router)};
  Result r = ping(item("ping", "10.9.9.9", 3));
  EXPECT_EQ(r.Status, Status::Fail);
  EXPECT_EQ(render::lines(r).at(1), "Reply from 10.0.0.254: TTL expired in transit");
  EXPECT_EQ(render::lines(r).at(2), "Error: IcmpCreateFile：Access is denied.");
  EXPECT_EQ(render::lines(r).at(3), "Reply from 10.0.0.254: Destination host unreachable");
  EXPECT_EQ(render::summary(r), "0/3 received (Destination host unreachable)");
  // The heading, three echo lines and the sent/received line make five.
  EXPECT_EQ(render::lines(r).size(), 5u);  // No round-trip line without replies.
}

// The cancel fires during the third echo, a timeout; that echo's line is kept, no fourth echo is
// sent, and the result is Stopped with 2 of 3.
TEST_F(PingTest, CancelDuringTheThirdEchoStopsAfterIt) {
  Ipv4 a = ip(10, 0, 0, 1);
  net_.echoes = {reply(a, 1ms), reply(a, 1ms), timeout(), reply(a, 1ms)};
  net_.cancelDuringEcho = 2;
  Result r = ping(item("ping", "10.0.0.1"));
  EXPECT_EQ(r.Status, Status::Stopped);
  EXPECT_EQ(render::summary(r), "Stopped (2/3 received)");
  EXPECT_EQ(render::lines(r).back(), "Request timed out.");
  EXPECT_EQ(net_.sent.size(), 3u);
}

// The second of two echoes cancels but replies, so both were received and the run is judged Pass
// rather than Stopped.
TEST_F(PingTest, CancelDuringTheLastEchoStillJudges) {
  Ipv4 a = ip(10, 0, 0, 1);
  net_.echoes = {reply(a, 1ms), reply(a, 1ms)};
  net_.cancelDuringEcho = 1;
  Result r = ping(item("ping", "10.0.0.1", 2));
  EXPECT_EQ(r.Status, Status::Pass);
}

// The echo that a cancel cuts short comes back without an answer: that is
// no lost echo, and the run stops with it, the last echo too.
TEST_F(PingTest, EchoCutShortByTheCancelStops) {
  const Ipv4 a = ip(10, 0, 0, 1);
  struct Case {
    std::int64_t count;
    int cancelDuring;
    const char* summary;
  } cases[] = {
      {2, 1, "Stopped (1/2 received)"},
      {1, 0, "Stopped (0/1 received)"},
  };
  // Each case gets its own token and network so that the first case's cancel cannot reach the
  // second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary + std::string(" of ") + std::to_string(c.count));
    CancelToken token;
    ScriptedNetwork net;
    net.token = &token;
    net.echoes = {reply(a, 1ms), timeout(), reply(a, 1ms), reply(a, 1ms)};
    // For count 1 the leading reply is dropped, so the only echo is the timeout that cancels.
    if (c.cancelDuring == 0) net.echoes.pop_front();
    net.cancelDuringEcho = c.cancelDuring;
    const Result r = Ping(token, net.recorder(), item("ping", "10.0.0.1", c.count), net);
    EXPECT_EQ(r.Status, Status::Stopped);
    EXPECT_EQ(render::summary(r), c.summary);
    EXPECT_EQ(render::lines(r).back(), "Request timed out.");
    // No echo is sent after the one that cancelled.
    EXPECT_EQ(net.sent.size(), static_cast<std::size_t>(c.cancelDuring + 1));
  }
}

// Hops answer expired, silent, expired, then the destination replies at hop 4; its 15 ms goes into
// the summary.
TEST_F(PingTest, TraceWithASilentRouter) {
  net_.resolved = {ip(192, 0, 2, 50), {}, {}};
  net_.echoes = {expired(ip(192, 168, 1, 1), 0ms), timeout(), expired(ip(10, 0, 0, 1), 9ms),
                 reply(ip(192, 0, 2, 50), 15ms)};
  Result r = trace(item("tracert", "192.0.2.50"));
  EXPECT_EQ(r.Status, Status::Pass);
  EXPECT_EQ(render::summary(r), "Reached at hop 4, 15 ms");
  EXPECT_EQ(render::lines(r), (std::vector<std::string>{
                                  "Tracing route to 192.0.2.50 (max 30 hops):",
                                  "  1     <1 ms  192.168.1.1",
                                  "  2         *  Request timed out.",
                                  "  3      9 ms  10.0.0.1",
                                  "  4     15 ms  192.0.2.50",
                                  "Trace complete.",
                              }));
  // Each hop's TTL is its hop number, starting at 1.
  for (std::size_t i = 0; i < net_.sent.size(); ++i)
    EXPECT_EQ(net_.sent[i].ttl, int(i) + 1);
  EXPECT_TRUE(net_.waits.empty());      // No pause between hops.
  ASSERT_EQ(net_.progress.size(), 4u);  // After resolution and hops 1 to 3.
  EXPECT_EQ(render::summary(net_.progress.back()), "Hop 3…");
}

// The heading, one hop line and the completion line make three.
TEST_F(PingTest, TraceDestinationAtHopOne) {
  net_.echoes = {reply(ip(192, 168, 1, 1), 2ms)};
  Result r = trace(item("tracert", "192.168.1.1"));
  EXPECT_EQ(render::lines(r).size(), 3u);
  EXPECT_EQ(render::summary(r), "Reached at hop 1, 2 ms");
}

TEST_F(PingTest, TraceSilentStretches) {
  // No answer at all.
  Result none = trace(item("tracert", "10.1.1.1"));
  EXPECT_EQ(none.Status, Status::Fail);
  EXPECT_EQ(render::summary(none), "No reply after hop 0");
  EXPECT_EQ(render::lines(none).back(), "No reply for 5 hops in a row; trace stopped.");
  // The heading, five silent hop lines and the stop line make seven; no hop ever answered, so the
  // summary says hop 0.
  EXPECT_EQ(render::lines(none).size(), 7u);

  // Silent 3 and 4, an answer at 5, then silent 6 to 10: the count restarts.
  ScriptedNetwork again;
  again.token = &token_;
  Ipv4 r = ip(10, 0, 0, 1);
  again.echoes = {expired(r, 1ms), expired(r, 1ms), timeout(), timeout(), expired(r, 1ms)};
  Result restarted = Tracert(token_, again.recorder(), item("tracert", "10.1.1.1"), again);
  EXPECT_EQ(render::summary(restarted), "No reply after hop 5");
  // Hop 5 answers and hops 6 to 10 are silent, which reaches StopAfter 5 again, so ten echoes are
  // sent.
  EXPECT_EQ(again.sent.size(), 10u);
}

// MaxHops 3 ends the trace after three expired hops of 1 ms each, and the closing line reports 3
// ms.
TEST_F(PingTest, TraceMaxHopsUnreachableErrorAndCancel) {
  auto c = item("tracert", "10.1.1.1");
  c.MaxHops = 3;
  Ipv4 r = ip(10, 0, 0, 1);
  net_.echoes = {expired(r, 1ms), expired(r, 1ms), expired(r, 1ms)};
  Result max = trace(c);
  EXPECT_EQ(render::summary(max), "Not reached within 3 hops");
  EXPECT_EQ(render::lines(max).back(),
            "Reached max hops 3 without reaching the destination (3 ms).");

  ScriptedNetwork u;
  u.token = &token_;
  for (int i = 0; i < 5; ++i)
    u.echoes.push_back(expired(r, 1ms));
  // Five expired hops and then an unreachable answer end the trace at hop 6, with the reason in
  // both the summary and the last line.
  u.echoes.push_back(unreachable(ip(10, 0, 0, 6)));
  Result unreach = Tracert(token_, u.recorder(), item("tracert", "10.1.1.1"), u);
  EXPECT_EQ(render::summary(unreach), "Hop 6: Destination host unreachable");
  EXPECT_EQ(render::lines(unreach).back(), "  6            10.0.0.6  Destination host unreachable");

  ScriptedNetwork e;
  e.token = &token_;
  // An echo error at hop 1 ends the trace at once with Fail, and its text becomes the summary.
  e.echoes = {failed("ICMP error 5")};
  Result error = Tracert(token_, e.recorder(), item("tracert", "10.1.1.1"), e);
  EXPECT_EQ(error.Status, Status::Fail);
  EXPECT_EQ(render::summary(error), "ICMP error 5");
  EXPECT_EQ(render::lines(error).back(), "  1  Error: ICMP error 5");

  ScriptedNetwork s;
  s.token = &token_;
  for (int i = 0; i < 10; ++i)
    s.echoes.push_back(expired(r, 1ms));
  s.cancelDuringEcho = 6;  // Hop 7.
  Result stopped = Tracert(token_, s.recorder(), item("tracert", "10.1.1.1"), s);
  EXPECT_EQ(stopped.Status, Status::Stopped);
  EXPECT_EQ(render::summary(stopped), "Stopped (hop 7)");
  // The hop during which the cancel fired is still shown as the last line.
  EXPECT_EQ(render::lines(stopped).back(), "  7      1 ms  10.0.0.1");
}

// The time to live is one byte: a trace asked for 1000 hops stops at hop
// 255, and every echo's time to live is its hop number.
TEST_F(PingTest, TraceStopsAtHop255WhateverItsMaximum) {
  auto c = item("tracert", "10.1.1.1");
  c.MaxHops = 1000;
  // 1000 answers are queued, but only the first 255 are used.
  for (int i = 0; i < 1000; ++i)
    net_.echoes.push_back(expired(ip(10, 0, 0, 1), 1ms));
  Result r = trace(c);
  EXPECT_EQ(r.Status, Status::Fail);
  EXPECT_EQ(render::summary(r), "Not reached within 255 hops");
  // The heading, 255 hop lines and the closing line make 257.
  ASSERT_EQ(render::lines(r).size(), 257u);
  EXPECT_EQ(render::lines(r).front(), "Tracing route to 192.168.1.1 (max 255 hops):");
  // lines[255] is hop 255 because lines[0] is the heading; the hop number fills the whole
  // three-wide column.
  EXPECT_EQ(render::lines(r)[255], "255      1 ms  10.0.0.1");
  EXPECT_EQ(render::lines(r).back(),
            "Reached max hops 255 without reaching the destination (255 ms).");
  ASSERT_EQ(net_.sent.size(), 255u);
  for (std::size_t i = 0; i < net_.sent.size(); ++i)
    EXPECT_EQ(net_.sent[i].ttl, int(i) + 1);
}

// Time-outs too long for the clock reach the echoes saturated, never
// wrapped around to nothing, and the lookup gets them as configured.
TEST_F(PingTest, HugeTimeOutsSaturate) {
  struct Case {
    std::int64_t timeoutMS;
    std::chrono::nanoseconds limit;
  };
  // 9,223,372,036,854 ms is 9,223,372,036,854,000,000 ns, which fits in int64; one more
  // millisecond passes 9,223,372,036,854,775,807 ns, so the echo limit is clamped to
  // nanoseconds::max().
  const Case cases[] = {
      {9'223'372'036'854, std::chrono::nanoseconds(9'223'372'036'854'000'000)},
      {9'223'372'036'855, std::chrono::nanoseconds::max()},
      {std::numeric_limits<std::int64_t>::max(), std::chrono::nanoseconds::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeoutMS);
    ScriptedNetwork n;
    n.token = &token_;
    n.echoes = {reply(ip(192, 168, 1, 1), 1ms)};
    auto p = item("ping", "192.168.1.1", 1);
    p.TimeoutMS = c.timeoutMS;
    Result r = Ping(token_, n.recorder(), p, n);
    EXPECT_EQ(r.Status, Status::Pass);
    EXPECT_EQ(render::lines(r).front(),
              textf("Ping 192.168.1.1 (1 times, timeout %d ms):", c.timeoutMS));
    ASSERT_EQ(n.sent.size(), 1u);
    EXPECT_EQ(n.sent[0].limit, c.limit);
    // The resolver gets the configured milliseconds unchanged, even at the int64 maximum.
    EXPECT_EQ(n.resolveLimits,
              std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(c.timeoutMS)});
  }
}

}  // namespace
}  // namespace vexo::probe

namespace vexo::probe {
namespace {

// Uses the real resolve, with no scripted network.
TEST(PingResolve, AddressesNamesAndOtherFamilies) {
  EXPECT_FALSE(i18n::Use("en"));
  CancelToken token;
  // An IPv4-mapped IPv6 address is taken as its IPv4 address, with no lookup recorded.
  Resolved mapped = resolve(token, "::ffff:192.168.1.1", std::chrono::milliseconds(300));
  EXPECT_FALSE(mapped.error);
  EXPECT_EQ(mapped.address.text(), "192.168.1.1");
  EXPECT_FALSE(mapped.lookup);

  // Link-local, loopback and scoped IPv6 addresses are all refused.
  for (const char* v6 : {"fe80::1", "::1", "fe80::1%eth0"}) {
    Resolved refused = resolve(token, v6, std::chrono::milliseconds(300));
    EXPECT_EQ(render::words(refused.error), "IPv4 only") << v6;
  }

  // localhost comes from the host table, so nothing leaves the machine.
  Resolved local = resolve(token, "localhost", std::chrono::milliseconds(300));
  ASSERT_FALSE(local.error) << local.error.text();
  EXPECT_EQ(local.address.text(), "127.0.0.1");
  ASSERT_TRUE(local.lookup);
  EXPECT_EQ(local.lookup->host, "localhost");
  EXPECT_EQ(local.lookup->address.text(), "127.0.0.1");
}

}  // namespace
}  // namespace vexo::probe
