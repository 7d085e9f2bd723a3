#include "probe/ping.h"

#include "base/format.h"
#include "i18n/i18n.h"

namespace vexo::probe {

namespace {
std::string reasonText(UnreachableReason reason) {
  static const char* const keys[] = {"icmp.net_unreach", "icmp.host_unreach", "icmp.prot_unreach",
                                     "icmp.port_unreach"};
  return i18n::T(keys[static_cast<int>(reason)]);
}
}  // namespace

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using namespace std::chrono_literals;

Result Ping(const CancelToken& token, const Progress& progress, const config::Check& item,
            const EchoNetwork& network) {
  Result result{Status::Running, "", {}, ""};
  Resolved target;
  if (!detail::startEcho(token, item, network, result, target)) return result;
  result.Lines.push_back(
      i18n::T("ping.header", result.Addr, item.Count, static_cast<std::int64_t>(item.TimeoutMS)));
  progress(result);

  std::int64_t received = 0;
  milliseconds sum{0}, minimum{0}, maximum{0};
  std::string lastFailure;
  for (std::int64_t i = 0; i < item.Count; ++i) {
    if (token.done()) {
      result.Status = Status::Stopped;
      result.Summary = i18n::T("ping.stopped", received, i);
      return result;
    }
    auto echoStart = network.now();
    EchoOutcome echo = network.echo(token, target.address, kPingTTL, timeoutOf(item));
    if (echo.error) {
      result.Lines.push_back(i18n::T("common.error", echo.error.text()));
      lastFailure = echo.error.text();
    } else {
      switch (echo.kind) {
        case EchoKind::Reply:
          if (received == 0 || echo.roundTrip < minimum) minimum = echo.roundTrip;
          result.Lines.push_back(
              i18n::T("ping.reply", detail::fromText(echo), ms(echo.roundTrip), echo.replyTTL));
          ++received;
          sum += echo.roundTrip;
          maximum = std::max(maximum, echo.roundTrip);
          break;
        case EchoKind::Unreachable:
          result.Lines.push_back(i18n::T("ping.reply_from", detail::fromText(echo)) + reasonText(echo.reason));
          lastFailure = reasonText(echo.reason);
          break;
        case EchoKind::TTLExpired:
          lastFailure = i18n::T("ping.ttl_expired");
          result.Lines.push_back(i18n::T("ping.reply_from", detail::fromText(echo)) + lastFailure);
          break;
        case EchoKind::Timeout:
          result.Lines.push_back(i18n::T("ping.timeout_line"));
          lastFailure = i18n::T("ping.timeout");
          break;
      }
    }
    // An echo that the token cut short is not a lost one: the run stops
    // with it, the last one included.
    if (token.done() && !echo.error && echo.kind == EchoKind::Timeout) {
      result.Status = Status::Stopped;
      result.Summary = i18n::T("ping.stopped", received, i + 1);
      return result;
    }
    result.Summary = i18n::T("ping.progress", i + 1, item.Count, received);
    progress(result);
    if (i + 1 < item.Count) {
      nanoseconds pause = kPingInterval - (network.now() - echoStart);
      if (pause > nanoseconds::zero()) network.wait(token, pause);
    }
  }

  std::int64_t lost = item.Count - received;
  result.Lines.push_back(i18n::T("ping.stat", item.Count, received, lost, lost * 100 / item.Count));
  if (received > 0) {
    // Whole milliseconds in, a fraction out: the average keeps its precision
    // until `ms` truncates it.
    nanoseconds average = std::chrono::duration_cast<nanoseconds>(sum) / received;
    result.Lines.push_back(i18n::T("ping.rtt", ms(minimum), ms(maximum), ms(average)));
    result.Status = received == item.Count ? Status::Pass : Status::Warn;
    result.Summary = i18n::T("ping.ok", received, item.Count, ms(average));
  } else {
    result.Status = Status::Fail;
    result.Summary = i18n::T("ping.fail", item.Count, lastFailure);
  }
  return result;
}

}  // namespace vexo::probe
