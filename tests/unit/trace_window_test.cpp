// The route trace with several hops in flight, on scripted echoes that
// arrive when their script says, on a fake clock: whatever order the
// answers come in, the lines, summary, status, address and progress must be
// those of the hop-by-hop algorithm, which a copy of it below
// gives for the same outcomes.

#include <gtest/gtest.h>

#include "render/report.h"
#include "render/words.h"
#include "support/shown_result.h"

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/format.h"
#include "i18n/i18n.h"
#include "probe/trace.h"

namespace vexo::probe {

using Shown = testing::ShownResult;
using testing::shown;

namespace {

using namespace std::chrono_literals;
using netinfo::Ipv4;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

Ipv4 ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {{a, b, c, d}};
}

const Ipv4 kTarget = ip(192, 0, 2, 50);

EchoOutcome reply(milliseconds rtt) {
  return {EchoKind::Reply, kTarget, rtt, 60, UnreachableReason::Host, {}};
}
EchoOutcome expired(int hop, milliseconds rtt) {
  return {EchoKind::TTLExpired,
          ip(10, 0, 0, static_cast<std::uint8_t>(hop)),
          rtt,
          250,
          UnreachableReason::Host,
          {}};
}
EchoOutcome silent() {
  return {};
}
EchoOutcome unreachable(int hop) {
  return {EchoKind::Unreachable,
          ip(10, 0, 0, static_cast<std::uint8_t>(hop)),
          0ms,
          0,
          UnreachableReason::Host,
          {}};
}
EchoOutcome failed(const char* text) {
  EchoOutcome e;
  e.error = Error::make(text);
  return e;
}

// What one hop's echo gets, and how long after its send. A silent hop's
// time-out comes at the echo's limit; an answer scripted later than the
// limit comes as a time-out at the limit, and then once more, too late, as
// the answer, which the trace must drop.
struct Hop {
  EchoOutcome outcome;
  milliseconds after{40};
};

// ---- The scripted network ----

class ScriptedPath : public EchoNetwork {
 public:
  // By time to live; a hop not in the script is silent.
  std::map<int, Hop> script;
  // When given: the token is cancelled at this time since the trace began.
  std::optional<nanoseconds> cancelAfter;
  CancelToken* token = nullptr;
  // Every outcome is given out a second time this long after the first,
  // as a late copy that the trace must drop.
  std::optional<milliseconds> repeatAfter;

  // What the trace did, in order: sends and deliveries, numbered.
  struct Sent {
    int tag;
    int ttl;
    nanoseconds limit;
    nanoseconds at;  // Since the trace's start.
    std::uint64_t order;
  };
  struct Delivered {
    int tag;
    EchoOutcome outcome;
    nanoseconds at;
    std::uint64_t order;
  };
  std::vector<Sent> sent;
  std::vector<Delivered> delivered;
  std::optional<std::uint64_t> cancelOrder;
  std::size_t mostInFlight = 0;
  int batches = 0;

  Resolved resolve(const CancelToken&, std::string_view, milliseconds) const override {
    return {kTarget, {}, {}};
  }
  EchoOutcome echo(const CancelToken&, Ipv4, int, nanoseconds) const override {
    ADD_FAILURE() << "the trace waited for a single echo";
    return silent();
  }
  std::unique_ptr<EchoBatch> batch(Ipv4 address) const override;
  Clock::time_point now() const override { return Clock::time_point(clock); }
  bool wait(const CancelToken& t, nanoseconds d) const override {
    ADD_FAILURE() << "the trace paused outside its batch";
    if (!t.done()) clock += d;
    return t.done();
  }

  nanoseconds since() const { return clock - start; }

  mutable nanoseconds clock{1h};
  const nanoseconds start{1h};
  std::uint64_t order = 0;
};

class ScriptedBatch : public EchoBatch {
 public:
  explicit ScriptedBatch(ScriptedPath& path) : path_(path) {}

  void send(int tag, int ttl, nanoseconds limit) override {
    path_.sent.push_back({tag, ttl, limit, path_.since(), ++path_.order});
    const auto it = path_.script.find(ttl);
    const Hop hop = it == path_.script.end() ? Hop{silent(), 0ms} : it->second;
    const bool answered = !hop.outcome.error && hop.outcome.kind != EchoKind::Timeout;
    if (answered && hop.after <= limit) {
      schedule(path_.clock + hop.after, tag, hop.outcome);
    } else if (hop.outcome.error) {
      schedule(path_.clock + hop.after, tag, hop.outcome);
    } else {
      schedule(path_.clock + limit, tag, silent());
      if (answered) late_.push_back({path_.clock + hop.after, 0, tag, hop.outcome});
    }
    inFlight_.push_back(tag);
    path_.mostInFlight = std::max(path_.mostInFlight, inFlight_.size());
  }

  std::optional<Done> next(Clock::time_point until, const CancelToken* token) override {
    if (token && token->done()) return std::nullopt;
    const nanoseconds limit = until.time_since_epoch();
    auto first = std::min_element(events_.begin(), events_.end());
    const nanoseconds due = first == events_.end() ? nanoseconds::max() : first->at;
    if (path_.cancelAfter && !path_.token->done()) {
      const nanoseconds cancelAt = path_.start + *path_.cancelAfter;
      if (cancelAt <= std::min(due, limit)) {
        path_.clock = std::max(path_.clock, cancelAt);
        path_.token->cancel();
        path_.cancelOrder = ++path_.order;
        if (token) return std::nullopt;
      }
    }
    if (first == events_.end() || due > limit) {
      if (until == Clock::time_point::max())
        throw std::runtime_error("the trace waits for ever with nothing on its way");
      path_.clock = std::max(path_.clock, limit);
      return std::nullopt;
    }
    Event event = *first;
    events_.erase(first);
    path_.clock = std::max(path_.clock, event.at);
    path_.delivered.push_back({event.tag, event.outcome, path_.since(), ++path_.order});
    const auto flying = std::find(inFlight_.begin(), inFlight_.end(), event.tag);
    if (flying != inFlight_.end()) {
      inFlight_.erase(flying);
      // The late answer comes after its time-out, and a repeat after the
      // outcome itself.
      for (const Event& late : late_)
        if (late.tag == event.tag) schedule(late.at, late.tag, late.outcome);
      if (path_.repeatAfter) schedule(event.at + *path_.repeatAfter, event.tag, reply(1ms));
    }
    return Done{event.tag, event.outcome};
  }

 private:
  struct Event {
    nanoseconds at;
    std::uint64_t sequence;
    int tag;
    EchoOutcome outcome;
    bool operator<(const Event& other) const {
      return std::tie(at, sequence) < std::tie(other.at, other.sequence);
    }
  };
  void schedule(nanoseconds at, int tag, EchoOutcome outcome) {
    events_.push_back({at, ++sequence_, tag, std::move(outcome)});
  }

  ScriptedPath& path_;
  std::vector<Event> events_;
  std::vector<Event> late_;
  std::vector<int> inFlight_;
  std::uint64_t sequence_ = 0;
};

std::unique_ptr<EchoBatch> ScriptedPath::batch(Ipv4) const {
  auto& self = const_cast<ScriptedPath&>(*this);
  ++self.batches;
  return std::make_unique<ScriptedBatch>(self);
}

// ---- Hop by hop, for the same outcomes ----

struct Traced {
  Shown result;
  std::vector<Shown> progress;
  nanoseconds took{0};  // Hop by hop: the echoes' times one after another.
};

Traced hopByHop(const std::map<int, Hop>& script, const config::Check& item) {
  Traced traced;
  Shown& result = traced.result;
  result = {Status::Running, "", {}, kTarget.text()};
  const std::int64_t maxHops = std::min(item.MaxHops, config::kMaxHops);
  result.Lines.push_back(i18n::T("trace.header", result.Addr, maxHops));
  traced.progress.push_back(result);
  std::int64_t silentHops = 0;
  for (std::int64_t hop = 1; hop <= maxHops; ++hop) {
    const auto it = script.find(static_cast<int>(hop));
    Hop scripted = it == script.end() ? Hop{silent(), 0ms} : it->second;
    const nanoseconds limit = milliseconds(item.TimeoutMS);
    const bool answered = !scripted.outcome.error && scripted.outcome.kind != EchoKind::Timeout;
    if (!scripted.outcome.error && (!answered || scripted.after > limit)) {
      scripted.outcome = silent();
      traced.took += limit;
    } else {
      traced.took += scripted.after;
    }
    const EchoOutcome& echo = scripted.outcome;
    if (echo.error) {
      result.Lines.push_back(
          textf("%3d  %s", hop, i18n::T("common.error", render::words(echo.error))));
      result.Status = Status::Fail;
      result.Summary = render::words(echo.error);
      return traced;
    }
    switch (echo.kind) {
      case EchoKind::Reply:
        result.Lines.push_back(
            textf("%3d  %8s  %s", hop, render::ms(echo.roundTrip), echo.from->text()));
        result.Lines.push_back(i18n::T("trace.done"));
        result.Status = Status::Pass;
        result.Summary = i18n::T("trace.reached", hop, render::ms(echo.roundTrip));
        return traced;
      case EchoKind::TTLExpired:
        result.Lines.push_back(
            textf("%3d  %8s  %s", hop, render::ms(echo.roundTrip), echo.from->text()));
        silentHops = 0;
        break;
      case EchoKind::Unreachable:
        result.Lines.push_back(
            textf("%3d  %8s  %s  %s", hop, "", echo.from->text(), i18n::T("icmp.host_unreach")));
        result.Status = Status::Fail;
        result.Summary = i18n::T("trace.unreachable", hop, i18n::T("icmp.host_unreach"));
        return traced;
      case EchoKind::Timeout:
        result.Lines.push_back(textf("%3d  %8s  %s", hop, "*", i18n::T("ping.timeout_line")));
        if (++silentHops >= item.StopAfter) {
          result.Lines.push_back(i18n::T("trace.silent", silentHops));
          result.Status = Status::Fail;
          result.Summary = i18n::T("trace.silent_sum", hop - silentHops);
          return traced;
        }
        break;
    }
    result.Summary = i18n::T("trace.progress", hop);
    traced.progress.push_back(result);
  }
  result.Lines.push_back(i18n::T("trace.max", maxHops, render::ms(traced.took)));
  result.Status = Status::Fail;
  result.Summary = i18n::T("trace.max_sum", maxHops);
  return traced;
}

// The line of the hop limit with its time left out: only the time differs.
std::vector<std::string> withoutTime(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    if (line.starts_with("Reached max hops ")) line = line.substr(0, line.find('('));
  }
  return lines;
}

config::Check traceItem(std::int64_t timeoutMs = 1000, std::int64_t maxHops = 30,
                        std::int64_t stopAfter = 5) {
  config::Check c;
  c.Type = "tracert";
  c.Kind = config::ItemType::Tracert;
  c.Host = kTarget.text();
  c.TimeoutMS = timeoutMs;
  c.MaxHops = maxHops;
  c.StopAfter = stopAfter;
  return c;
}

// The hop whose line is the last one of a finished trace.
int lastHop(const Shown& result) {
  int last = 0;
  for (const std::string& line : result.Lines)
    if (line.size() > 3 && line[3] == ' ' && line.find_first_not_of(' ') < 3)
      last = std::stoi(line.substr(0, 3));
  return last;
}

class TraceWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    EXPECT_FALSE(i18n::Use("en"));
    path_.token = &token_;
  }

  Traced run(const config::Check& item) {
    Traced traced;
    traced.result = shown(Tracert(
        token_, [&](const Result& r) { traced.progress.push_back(shown(r)); }, item, path_));
    traced.took = path_.since();
    return traced;
  }

  // The trace against hop by hop for the same script, and the rules of the
  // window: the time to live is the hop, no hop twice or past the limit,
  // never more than the window in flight, the pace between sends while
  // others are in flight, and nothing sent once the outcome is decided.
  Traced expectSameAsHopByHop(const config::Check& item) {
    const Traced expected = hopByHop(path_.script, item);
    const Traced seen = run(item);
    EXPECT_EQ(seen.result.Status, expected.result.Status);
    EXPECT_EQ(seen.result.Summary, expected.result.Summary);
    EXPECT_EQ(seen.result.Addr, expected.result.Addr);
    EXPECT_EQ(withoutTime(seen.result.Lines), withoutTime(expected.result.Lines));
    EXPECT_EQ(seen.progress, expected.progress);
    expectWindowRules(item, expected.result);
    return seen;
  }

  void expectWindowRules(const config::Check& item, const Shown& expected) {
    const std::int64_t maxHops = std::min(item.MaxHops, config::kMaxHops);
    std::vector<bool> seenHop(static_cast<std::size_t>(maxHops) + 1);
    for (std::size_t i = 0; i < path_.sent.size(); ++i) {
      const auto& s = path_.sent[i];
      EXPECT_EQ(s.ttl, s.tag);
      EXPECT_EQ(s.ttl, static_cast<int>(i) + 1) << "hops go out in order, each once";
      ASSERT_TRUE(s.ttl >= 1 && s.ttl <= maxHops) << s.ttl;
      EXPECT_FALSE(seenHop[static_cast<std::size_t>(s.ttl)]) << "hop " << s.ttl << " sent twice";
      seenHop[static_cast<std::size_t>(s.ttl)] = true;
      EXPECT_EQ(s.limit, timeoutOf(item));
      if (i > 0 && inFlightAt(s.order) > 0) {
        EXPECT_GE(s.at - path_.sent[i - 1].at, kTracePace) << "hop " << s.ttl;
      }
    }
    EXPECT_LE(path_.mostInFlight, static_cast<std::size_t>(kHopsInFlight));
    EXPECT_EQ(path_.batches, 1);
    // Once the outcomes known say where the trace ends, nothing more is
    // sent, and nothing past the end after it.
    if (expected.Status == Status::Running || expected.Status == Status::Stopped) return;
    const int last = lastHop(expected);
    std::uint64_t decided = 0;
    auto deliveredAt = [&](int hop) -> std::uint64_t {
      for (const auto& d : path_.delivered)
        if (d.tag == hop) return d.order;
      return 0;
    };
    if (expected.Summary.starts_with("No reply after hop")) {
      for (int hop = last - static_cast<int>(item.StopAfter) + 1; hop <= last; ++hop)
        decided = std::max(decided, deliveredAt(hop));
    } else if (expected.Summary.starts_with("Not reached within")) {
      decided = ~std::uint64_t{0};
    } else {
      decided = deliveredAt(last);
    }
    ASSERT_NE(decided, 0u);
    for (const auto& s : path_.sent)
      EXPECT_LT(s.order, decided) << "hop " << s.ttl << " sent after the outcome was decided";
  }

  // How many echoes were on their way just before the send numbered `order`.
  std::size_t inFlightAt(std::uint64_t order) const {
    std::size_t flying = 0;
    for (const auto& s : path_.sent) {
      if (s.order >= order) continue;
      const bool done =
          std::any_of(path_.delivered.begin(), path_.delivered.end(),
                      [&](const auto& d) { return d.tag == s.tag && d.order < order; });
      if (!done) ++flying;
    }
    return flying;
  }

  CancelToken token_;
  ScriptedPath path_;
};

// ---- The trace's edge cases with the answers out of order ----

TEST_F(TraceWindow, PartExampleWithLaterHopsAnsweringFirst) {
  path_.script = {
      {1, {expired(1, 0ms), 60ms}},
      {2, {silent(), 0ms}},
      {3, {expired(3, 9ms), 20ms}},
      {4, {reply(15ms), 5ms}},
  };
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Lines, (std::vector<std::string>{
                                   "Tracing route to 192.0.2.50 (max 30 hops):",
                                   "  1     <1 ms  10.0.0.1",
                                   "  2         *  Request timed out.",
                                   "  3      9 ms  10.0.0.3",
                                   "  4     15 ms  192.0.2.50",
                                   "Trace complete.",
                               }));
  EXPECT_EQ(seen.result.Summary, "Reached at hop 4, 15 ms");
  ASSERT_EQ(seen.progress.size(), 4u);
  EXPECT_EQ(seen.progress.back().Summary, "Hop 3…");
  // The silent hop costs one time-out; the rest of the path shares it.
  EXPECT_LT(seen.took, 1100ms);
}

TEST_F(TraceWindow, DestinationAtHopOne) {
  path_.script = {{1, {reply(2ms), 2ms}}};
  for (int hop = 2; hop <= 30; ++hop)
    path_.script[hop] = {reply(1ms), 1ms};
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Lines.size(), 3u);
  EXPECT_EQ(seen.result.Summary, "Reached at hop 1, 2 ms");
}

TEST_F(TraceWindow, NoHopAnswers) {
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Summary, "No reply after hop 0");
  EXPECT_EQ(seen.result.Lines.back(), "No reply for 5 hops in a row; trace stopped.");
  // Five silent hops, one time-out and the pace between their sends.
  EXPECT_LT(seen.took, 1000ms + 5 * kTracePace);
}

TEST_F(TraceWindow, SilentStretchesRestartTheCount) {
  for (int hop : {1, 2, 5})
    path_.script[hop] = {expired(hop, 1ms), 50ms - milliseconds(hop * 5)};
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Summary, "No reply after hop 5");
}

TEST_F(TraceWindow, MaxHopsBeforeTheDestination) {
  for (int hop = 1; hop <= 3; ++hop)
    path_.script[hop] = {expired(hop, 1ms), milliseconds(30 - hop)};
  path_.script[4] = {reply(1ms), 1ms};
  const Traced seen = expectSameAsHopByHop(traceItem(1000, 3));
  EXPECT_EQ(seen.result.Summary, "Not reached within 3 hops");
  EXPECT_TRUE(seen.result.Lines.back().starts_with(
      "Reached max hops 3 without reaching the destination ("));
  // Hop 4 is past the limit: never sent.
  EXPECT_EQ(path_.sent.size(), 3u);
}

TEST_F(TraceWindow, UnreachableAtHopSixWhileLaterHopsAnswer) {
  for (int hop = 1; hop <= 5; ++hop)
    path_.script[hop] = {expired(hop, 3ms), 200ms};
  path_.script[6] = {unreachable(6), 10ms};
  for (int hop = 7; hop <= 30; ++hop)
    path_.script[hop] = {reply(1ms), 1ms};
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Summary, "Hop 6: Destination host unreachable");
  EXPECT_EQ(seen.result.Lines.back(), "  6            10.0.0.6  Destination host unreachable");
}

TEST_F(TraceWindow, ErrorEndsTheTraceAtItsHop) {
  path_.script[1] = {expired(1, 1ms), 30ms};
  path_.script[2] = {failed("ICMP error 5"), 0ms};
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Status, Status::Fail);
  EXPECT_EQ(seen.result.Summary, "ICMP error 5");
  EXPECT_EQ(seen.result.Lines.back(), "  2  Error: ICMP error 5");
}

TEST_F(TraceWindow, StopsAtHop255WithoutSendingPastIt) {
  for (int hop = 1; hop <= 255; ++hop)
    path_.script[hop] = {expired(hop % 200 + 1, 1ms), milliseconds(1 + (255 - hop) % 7)};
  const Traced seen = expectSameAsHopByHop(traceItem(1000, 1000));
  EXPECT_EQ(seen.result.Summary, "Not reached within 255 hops");
  EXPECT_EQ(seen.result.Lines.size(), 257u);
  EXPECT_EQ(path_.sent.size(), 255u);
}

// ---- Answers that come too late or after the end ----

TEST_F(TraceWindow, AnswersAfterTheOutcomeIsDecidedAreDropped) {
  // Hop 3 is the destination, but hop 1 is slow: hops 4 and up answer
  // (and one reports unreachable) before the trace can end.
  path_.script = {
      {1, {expired(1, 1ms), 300ms}}, {2, {expired(2, 1ms), 10ms}},       {3, {reply(7ms), 10ms}},
      {4, {unreachable(4), 1ms}},    {5, {failed("ICMP error 9"), 0ms}},
  };
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Summary, "Reached at hop 3, 7 ms");
  // Nothing past the destination goes out once its answer is in.
  for (const auto& s : path_.sent)
    EXPECT_LE(s.ttl, 5);
}

TEST_F(TraceWindow, LateAnswersForSettledHopsAreDropped) {
  // Hop 2's answer comes after its time-out, once that has been settled,
  // claiming to be the destination; and every outcome comes twice.
  path_.script = {
      {1, {expired(1, 1ms), 20ms}},
      {2, {reply(1500ms), 1500ms}},
      {3, {expired(3, 2ms), 30ms}},
      {4, {reply(4ms), 40ms}},
  };
  path_.repeatAfter = 5ms;
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Lines[2], "  2         *  Request timed out.");
  EXPECT_EQ(seen.result.Summary, "Reached at hop 4, 4 ms");
}

// ---- Cancellation with hops in flight ----

TEST_F(TraceWindow, CancelEndsTheLowestHopInFlightUnansweredAndDropsTheRest) {
  for (int hop = 1; hop <= 30; ++hop)
    path_.script[hop] = {expired(hop, 1ms), 20ms};
  path_.script[7] = {expired(7, 900ms), 900ms};
  path_.cancelAfter = 200ms;
  const Traced seen = run(traceItem());
  EXPECT_EQ(seen.result.Status, Status::Stopped);
  EXPECT_EQ(seen.result.Summary, "Stopped (hop 7)");
  EXPECT_EQ(seen.result.Lines.back(), "  7         *  Request timed out.");
  EXPECT_EQ(seen.result.Lines.size(), 8u);
  // Hop 7 was not waited for.
  EXPECT_EQ(seen.took, 200ms);
  // No request after the cancel, and never more than the window.
  ASSERT_TRUE(path_.cancelOrder);
  for (const auto& s : path_.sent)
    EXPECT_LT(s.order, *path_.cancelOrder);
  EXPECT_EQ(path_.sent.size(), 6u + kHopsInFlight);
  // Progress as hop by hop: after every hop that did not end the trace.
  ASSERT_EQ(seen.progress.size(), 7u);
  EXPECT_EQ(seen.progress.back().Summary, "Hop 6…");
}

TEST_F(TraceWindow, CancelWhileTheLowestHopWaitsForItsTimeOut) {
  path_.script[1] = {expired(1, 1ms), 10ms};
  path_.cancelAfter = 500ms;
  const Traced seen = run(traceItem());
  EXPECT_EQ(seen.result.Status, Status::Stopped);
  EXPECT_EQ(seen.result.Summary, "Stopped (hop 2)");
  EXPECT_EQ(seen.result.Lines.back(), "  2         *  Request timed out.");
  EXPECT_EQ(seen.took, 500ms);
}

// What had come in by the cancel counts: the lowest hop's answer, known
// when the token ends, is its line.
TEST_F(TraceWindow, CancelKeepsTheAnswerAlreadyIn) {
  for (int hop = 1; hop <= 30; ++hop)
    path_.script[hop] = {expired(hop, 1ms), 20ms};
  path_.script[3] = {expired(3, 190ms), 190ms};  // Sent at 10 ms.
  path_.cancelAfter = 200ms;
  const Traced seen = run(traceItem());
  EXPECT_EQ(seen.result.Summary, "Stopped (hop 3)");
  EXPECT_EQ(seen.result.Lines.back(), "  3    190 ms  10.0.0.3");
}

TEST_F(TraceWindow, CancelBeforeAnyHopSendsNothing) {
  token_.cancel();
  const Traced seen = run(traceItem());
  EXPECT_EQ(seen.result.Status, Status::Stopped);
  EXPECT_EQ(seen.result.Summary, "Stopped (hop 0)");
  EXPECT_TRUE(path_.sent.empty());
}

// ---- Any outcomes, any order ----

// Random paths, random delays (some past the time-out), random cancels:
// always the hop-by-hop result, or for a cancel a prefix of it that ends
// with the lowest hop that was on its way.
TEST_F(TraceWindow, RandomPathsGiveTheHopByHopResult) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    ScriptedPath path;
    CancelToken token;
    path.token = &token;
    const config::Check item = traceItem(std::uniform_int_distribution<int>(50, 1000)(random),
                                         std::uniform_int_distribution<int>(1, 40)(random),
                                         std::uniform_int_distribution<int>(1, 6)(random));
    const int length = std::uniform_int_distribution<int>(1, 45)(random);
    for (int hop = 1; hop <= 45; ++hop) {
      const auto after = milliseconds(std::uniform_int_distribution<int>(0, 1200)(random));
      const int kind = std::uniform_int_distribution<int>(0, 99)(random);
      Hop h{silent(), after};
      if (hop >= length) {
        h.outcome = reply(milliseconds(after));
      } else if (kind < 55) {
        h.outcome = expired(hop, after);
      } else if (kind < 90) {
        h.outcome = silent();
      } else if (kind < 96) {
        h.outcome = unreachable(hop);
      } else {
        h.outcome = failed("ICMP error 22");
      }
      path.script[hop] = h;
    }
    const bool cancel = round % 4 == 3;
    if (cancel)
      path.cancelAfter = milliseconds(std::uniform_int_distribution<int>(0, 2000)(random));
    if (round % 5 == 1)
      path.repeatAfter = milliseconds(std::uniform_int_distribution<int>(0, 50)(random));

    const Traced expected = hopByHop(path.script, item);
    Traced seen;
    std::vector<std::uint64_t> progressOrders;
    seen.result = shown(Tracert(
        token,
        [&](const Result& r) {
          seen.progress.push_back(shown(r));
          progressOrders.push_back(++path.order);
        },
        item, path));
    if (seen.result.Status != Status::Stopped) {
      EXPECT_EQ(seen.result.Status, expected.result.Status);
      EXPECT_EQ(seen.result.Summary, expected.result.Summary);
      EXPECT_EQ(withoutTime(seen.result.Lines), withoutTime(expected.result.Lines));
      EXPECT_EQ(seen.progress, expected.progress);
      if (cancel && path.cancelOrder) {
        for (const auto& s : path.sent)
          EXPECT_LT(s.order, *path.cancelOrder);
      }
    } else {
      ASSERT_TRUE(cancel);
      ASSERT_TRUE(path.cancelOrder);
      // Every line is the hop-by-hop line, but for the last one, which may
      // be that of a hop on its way, not answered; and every progress
      // report is one of its reports.
      const int last = lastHop(seen.result);
      ASSERT_LE(static_cast<std::size_t>(last) + 1, expected.result.Lines.size());
      std::vector<std::string> prefix(expected.result.Lines.begin(),
                                      expected.result.Lines.begin() + last + 1);
      if (last > 0 && seen.result.Lines.back() != prefix.back())
        prefix.back() = textf("%3d         *  Request timed out.", last);
      EXPECT_EQ(seen.result.Lines, prefix);
      EXPECT_EQ(seen.result.Summary, textf("Stopped (hop %d)", last));
      ASSERT_LE(seen.progress.size(), expected.progress.size());
      EXPECT_EQ(seen.progress,
                std::vector<Shown>(
                    expected.progress.begin(),
                    expected.progress.begin() + static_cast<std::ptrdiff_t>(seen.progress.size())));
      // The last line is that of the lowest hop on its way at the cancel,
      // or of the last settled one when none was; nothing is sent after it.
      const auto settledAtCancel =
          std::count_if(progressOrders.begin() + 1, progressOrders.end(),
                        [&](std::uint64_t order) { return order < *path.cancelOrder; });
      const bool lowestSent = std::any_of(path.sent.begin(), path.sent.end(), [&](const auto& s) {
        return s.ttl == settledAtCancel + 1 && s.order < *path.cancelOrder;
      });
      EXPECT_EQ(last, settledAtCancel + (lowestSent ? 1 : 0));
      for (const auto& s : path.sent)
        EXPECT_LT(s.order, *path.cancelOrder);
    }
    EXPECT_LE(path.mostInFlight, static_cast<std::size_t>(kHopsInFlight));
  }
}

// ---- The cost a trace may take ----

// Hop by hop, each silent hop costs a whole time-out; with hops in flight a
// silent stretch costs about one.
TEST_F(TraceWindow, SilentMiddleCostsAboutOneTimeOut) {
  for (int hop = 1; hop <= 8; ++hop)
    path_.script[hop] = {expired(hop, 40ms), 40ms};
  for (int hop : {3, 4, 5})
    path_.script[hop] = {silent(), 0ms};
  for (int hop = 9; hop <= 30; ++hop)
    path_.script[hop] = {reply(40ms), 40ms};
  const Traced expected = hopByHop(path_.script, traceItem());
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Summary, "Reached at hop 9, 40 ms");
  EXPECT_LE(seen.took * 10, expected.took * 4)
      << seen.took.count() << " against " << expected.took.count();
}

TEST_F(TraceWindow, SilentTailCostsAboutOneTimeOut) {
  path_.script = {{1, {expired(1, 40ms), 40ms}}, {2, {expired(2, 40ms), 40ms}}};
  const Traced expected = hopByHop(path_.script, traceItem());
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Summary, "No reply after hop 2");
  EXPECT_LE(seen.took * 4, expected.took)
      << seen.took.count() << " against " << expected.took.count();
}

TEST_F(TraceWindow, PathWithoutSilenceIsNoSlower) {
  for (int hop = 1; hop < 30; ++hop)
    path_.script[hop] = {expired(hop, 40ms), 40ms};
  path_.script[30] = {reply(40ms), 40ms};
  const Traced expected = hopByHop(path_.script, traceItem());
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.result.Summary, "Reached at hop 30, 40 ms");
  EXPECT_LE(seen.took, expected.took);
}

// Answers faster than the pace: every hop is over before the next is due,
// so the trace goes hop by hop without waiting for the pace.
TEST_F(TraceWindow, FastAnswersNeedNoPace) {
  for (int hop = 1; hop < 10; ++hop)
    path_.script[hop] = {expired(hop, 0ms), 0ms};
  path_.script[10] = {reply(0ms), 0ms};
  const Traced seen = expectSameAsHopByHop(traceItem());
  EXPECT_EQ(seen.took, 0ns);
}

}  // namespace
}  // namespace vexo::probe
