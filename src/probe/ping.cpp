/*
 * Runs a ping check: startEcho resolves the target and fills in the opening result, then
 * item.Count echoes go out one at a time through the given EchoNetwork, each followed by a
 * progress report and a pause that keeps their starts kPingInterval apart. A token that ends stops
 * the run as Stopped without statistics; otherwise the statistics and a Pass, Warn or Fail status
 * close it.
 */
#include "probe/ping.h"

#include <algorithm>

namespace vexo::probe {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using namespace std::chrono_literals;

namespace {

// Only error-free replies count, and the first one sets the minimum whatever its starting value.
// The sent count comes from the caller, so echoes never made still count as lost. Replies of 10,
// 20 and 25 ms give a minimum of 10, a maximum of 25 and an average of 55/3, about 18.333 ms.
PingStatistics statisticsOf(const std::vector<PingEcho>& echoes, std::int64_t sent) {
  PingStatistics stats;
  stats.sent = sent;
  milliseconds sum{0};
  for (const PingEcho& echo : echoes) {
    const EchoOutcome& outcome = echo.outcome;
    if (outcome.error || outcome.kind != EchoKind::Reply) continue;
    if (stats.received == 0 || outcome.roundTrip < stats.minimum) stats.minimum = outcome.roundTrip;
    stats.maximum = std::max(stats.maximum, outcome.roundTrip);
    sum += outcome.roundTrip;
    ++stats.received;
  }
  // Whole milliseconds in, a fraction out: the average keeps its precision
  // until the report rounds it.
  if (stats.received > 0)
    stats.average = std::chrono::duration_cast<nanoseconds>(sum) / stats.received;
  return stats;
}

std::int64_t received(const std::vector<PingEcho>& echoes) {
  return std::ranges::count_if(echoes, [](const PingEcho& echo) {
    return !echo.outcome.error && echo.outcome.kind == EchoKind::Reply;
  });
}

}  // namespace

Result Ping(const CancelToken& token, const Progress& progress, const config::Check& item,
            const EchoNetwork& network) {
  Result result;
  result.Status = Status::Running;
  PingRecord& ping = result.What.emplace<PingRecord>();
  ping.count = item.Count;
  ping.timeoutMS = item.TimeoutMS;
  Resolved target;
  if (!detail::startEcho(token, item, network, result, ping, target)) return result;
  progress(result);

  for (std::int64_t i = 0; i < item.Count; ++i) {
    if (token.done()) {
      result.Status = Status::Stopped;
      ping.stopped = true;
      return result;
    }
    auto echoStart = network.now();
    EchoOutcome echo = network.echo(token, target.address, kPingTTL, timeoutOf(item));
    const bool cutShort = token.done() && !echo.error && echo.kind == EchoKind::Timeout;
    ping.echoes.push_back({i + 1, std::move(echo)});
    // An echo that the token cut short is not a lost one: the run stops
    // with it, the last one included.
    if (cutShort) {
      result.Status = Status::Stopped;
      ping.stopped = true;
      return result;
    }
    progress(result);
    if (i + 1 < item.Count) {
      // Counted from the echo's start: a 120 ms echo is followed by a 380 ms pause, and one over
      // 500 ms by none.
      nanoseconds pause = kPingInterval - (network.now() - echoStart);
      if (pause > nanoseconds::zero()) network.wait(token, pause);
    }
  }

  ping.statistics = statisticsOf(ping.echoes, item.Count);
  const std::int64_t answered = received(ping.echoes);
  // Every echo answered gives Pass, some answered Warn, none Fail.
  if (answered == 0) {
    result.Status = Status::Fail;
  } else {
    result.Status = answered == item.Count ? Status::Pass : Status::Warn;
  }
  return result;
}

}  // namespace vexo::probe
