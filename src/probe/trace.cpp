#include "probe/trace.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vexo::probe {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The hops of one trace: which are in flight, which have their outcome, and
// how far the lines have got. Hop n's line is written only once hops 1 to n
// have theirs, so the lines come out in the order of the hop-by-hop trace whatever
// order the answers come in.
class HopWindow {
 public:
  HopWindow(std::int64_t maxHops, std::int64_t stopAfter)
      : maxHops_(maxHops),
        stopAfter_(stopAfter),
        end_(maxHops),
        outcomes_(static_cast<std::size_t>(maxHops) + 2) {}

  std::int64_t nextToSend() const { return nextHop_; }
  std::int64_t settled() const { return settled_; }
  // The lowest hop without a line; it has been sent when it is below the
  // next hop to send.
  std::int64_t lowestUnsettled() const { return settled_ + 1; }
  bool sent(std::int64_t hop) const { return hop < nextHop_; }
  int inFlight() const { return inFlight_; }

  // Whether the next hop may go: it lies within the window above the
  // lowest unsettled hop, and no hop below it has already decided how the
  // trace ends.
  bool maySend(std::int64_t window) const {
    return nextHop_ <= end_ && nextHop_ < lowestUnsettled() + window;
  }
  std::int64_t markSent() {
    ++inFlight_;
    return nextHop_++;
  }

  // Takes an echo's outcome; one for a hop not in flight (already known,
  // never sent, or settled) is dropped.
  void take(std::int64_t hop, EchoOutcome outcome) {
    if (hop <= settled_ || hop >= nextHop_) return;
    auto& slot = outcomes_[static_cast<std::size_t>(hop)];
    if (slot) return;
    slot = std::move(outcome);
    --inFlight_;
    narrowEnd(hop);
  }

  // The outcome of the lowest unsettled hop, once known; taking it settles
  // that hop.
  std::optional<EchoOutcome> settleNext() {
    auto& slot = outcomes_[static_cast<std::size_t>(lowestUnsettled())];
    if (!slot || lowestUnsettled() > maxHops_) return std::nullopt;
    ++settled_;
    return std::move(slot);
  }

 private:
  // An answer, an unreachable report or an error ends the trace at that hop
  // at the latest, and so does the last of `StopAfter` silent hops in a
  // row: no hop past the end can change the result, so none is sent.
  void narrowEnd(std::int64_t hop) {
    const EchoOutcome& outcome = *outcomes_[static_cast<std::size_t>(hop)];
    if (outcome.error || outcome.kind == EchoKind::Reply || outcome.kind == EchoKind::Unreachable) {
      end_ = std::min(end_, hop);
      return;
    }
    if (outcome.kind != EchoKind::Timeout) return;
    auto silent = [&](std::int64_t h) {
      if (h < 1 || h >= nextHop_) return false;
      const auto& o = outcomes_[static_cast<std::size_t>(h)];
      return o && !o->error && o->kind == EchoKind::Timeout;
    };
    std::int64_t first = hop;
    while (silent(first - 1))
      --first;
    std::int64_t last = hop;
    while (silent(last + 1))
      ++last;
    if (last - first + 1 >= stopAfter_) end_ = std::min(end_, first + stopAfter_ - 1);
  }

  std::int64_t maxHops_;
  std::int64_t stopAfter_;
  std::int64_t end_;                                  // No hop past this one can matter.
  std::int64_t nextHop_ = 1;                          // The next hop to send.
  std::int64_t settled_ = 0;                          // Hops 1 to this one have their lines.
  int inFlight_ = 0;                                  // Sent, and the outcome not yet known.
  std::vector<std::optional<EchoOutcome>> outcomes_;  // By hop.
};

}  // namespace

Result Tracert(const CancelToken& token, const Progress& progress, const config::Check& item,
               const EchoNetwork& network) {
  Result result;
  result.Status = Status::Running;
  TraceRecord& trace = result.What.emplace<TraceRecord>();
  Resolved target;
  if (!detail::startEcho(token, item, network, result, trace, target)) return result;
  // An item made by hand may ask for more hops than a time to live can reach.
  const std::int64_t maxHops = std::min(item.MaxHops, config::kMaxHops);
  trace.maxHops = maxHops;
  progress(result);

  const auto traceStart = network.now();
  const nanoseconds limit = timeoutOf(item);
  std::unique_ptr<EchoBatch> echoes = network.batch(target.address);
  HopWindow hops(maxHops, item.StopAfter);
  std::int64_t silent = 0;
  // Once the token has ended: the hop whose line is the last one.
  std::optional<std::int64_t> stopAt;
  std::optional<Clock::time_point> lastSend;

  auto ended = [&](Status status, TraceEnd end) {
    result.Status = status;
    trace.end = end;
    return result;
  };
  auto stopped = [&](std::int64_t lastHop) {
    trace.lastHop = lastHop;
    return ended(Status::Stopped, TraceEnd::Stopped);
  };

  for (;;) {
    // Lines for every hop whose turn has come, with the trace's stop rules.
    for (;;) {
      if (!stopAt && token.done()) {
        // No new request, and no wait: the lowest unsettled hop, when it is
        // on its way, has the outcome known by now, or none.
        const std::int64_t lowest = hops.lowestUnsettled();
        stopAt = hops.sent(lowest) ? lowest : hops.settled();
        while (auto done = echoes->next(network.now(), nullptr))
          hops.take(done->tag, std::move(done->outcome));
      }
      if (stopAt && hops.settled() >= *stopAt) return stopped(hops.settled());
      std::optional<EchoOutcome> echo = hops.settleNext();
      if (!echo) {
        if (!stopAt) break;
        // The hop still on its way when the trace was stopped: not answered.
        trace.hops.push_back({*stopAt, EchoOutcome{}});
        return stopped(*stopAt);
      }
      const std::int64_t hop = hops.settled();
      trace.hops.push_back({hop, *echo});
      if (echo->error) return ended(Status::Fail, TraceEnd::EchoFailed);
      switch (echo->kind) {
        case EchoKind::Reply:
          return ended(Status::Pass, TraceEnd::Reached);
        case EchoKind::TTLExpired:
          silent = 0;
          break;
        case EchoKind::Unreachable:
          return ended(Status::Fail, TraceEnd::Unreachable);
        case EchoKind::Timeout:
          if (++silent >= item.StopAfter) {
            trace.silentHops = silent;
            return ended(Status::Fail, TraceEnd::Silent);
          }
          break;
      }
      progress(result);
      if (hop == maxHops) {
        trace.elapsed = network.now() - traceStart;
        return ended(Status::Fail, TraceEnd::MostHops);
      }
    }

    // The next request, when the window has room and the pace allows.
    Clock::time_point waitUntil = Clock::time_point::max();
    if (!stopAt && hops.maySend(kHopsInFlight)) {
      const Clock::time_point now = network.now();
      const Clock::time_point due = lastSend ? *lastSend + kTracePace : now;
      // With nothing in flight there is no burst to spread out.
      if (hops.inFlight() == 0 || now >= due) {
        const std::int64_t hop = hops.markSent();
        lastSend = now;
        echoes->send(static_cast<int>(hop), static_cast<int>(hop), limit);
        // Whatever is known already counts before the next send.
        while (auto done = echoes->next(now, nullptr))
          hops.take(done->tag, std::move(done->outcome));
        continue;
      }
      waitUntil = due;
    }
    // Wait for an outcome, the pace, or the token.
    if (auto done = echoes->next(waitUntil, &token)) hops.take(done->tag, std::move(done->outcome));
  }
}

}  // namespace vexo::probe
