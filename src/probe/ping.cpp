#include "probe/ping.h"

#include "base/format.h"
#include "i18n/i18n.h"
#include "probe/resolve.h"
#include "probe/tcp.h"

namespace vexo::probe {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using namespace std::chrono_literals;

// The start every test shares: resolve, then the address, the note and the
// header line, reported once.
bool start(const CancelToken& token, const config::Check& item, const EchoNetwork& network,
           Result& result, Resolved& target) {
  target = network.resolve(token, item.Host, timeoutOf(item));
  if (target.error) {
    result = {Status::Fail, target.error.text(), {target.error.text()}, ""};
    return false;
  }
  result.Addr = target.address.text();
  if (!target.note.empty()) result.Lines.push_back(target.note);
  return true;
}

std::string fromText(const EchoOutcome& echo) {
  return echo.from ? echo.from->text() : "";
}

}  // namespace

Resolved resolve(const CancelToken& token, std::string_view host, milliseconds limit) {
  if (auto v4 = netinfo::parseIpv4(host)) return {*v4, "", {}};
  // Any other address in text form is IPv6 (perhaps with a zone).
  if (host.find(':') != std::string_view::npos) {
    return {{}, "", Error::make(i18n::T("probe.ipv4_only"))};
  }
  // A short echo time-out must not starve the name lookup.
  auto deadline = std::chrono::steady_clock::now() + std::max<milliseconds>(limit, 2s);
  CancelToken lookupToken = token.withDeadline(deadline);
  auto addresses = resolveIPv4(lookupToken, host, deadline);
  if (addresses.error) {
    if (isNoIPv4AddressError(addresses.error))
      return {{}, "", Error::make(i18n::T("probe.no_ipv4", host))};
    return {{}, "", Error::make(i18n::T("probe.resolve_fail", host, dnsErrText(addresses.error)))};
  }
  netinfo::Ipv4 first = addresses.value.front();
  return {first, i18n::T("probe.resolved", host, first.text()), {}};
}

const EchoNetwork& systemEchoNetwork() {
  static const EchoNetwork network{
      resolve,
      icmpEchoImpl,
      [] { return std::chrono::steady_clock::now(); },
      [](const CancelToken& token, nanoseconds pause) { return token.waitFor(pause); },
  };
  return network;
}

Result Ping(const CancelToken& token, const Progress& progress, const config::Check& item,
            const EchoNetwork& network) {
  Result result{Status::Running, "", {}, ""};
  Resolved target;
  if (!start(token, item, network, result, target)) return result;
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
    EchoOutcome echo = network.echo(target.address, kPingTTL, timeoutOf(item));
    if (echo.error) {
      result.Lines.push_back(i18n::T("common.error", echo.error.text()));
      lastFailure = echo.error.text();
    } else {
      switch (echo.kind) {
        case EchoKind::Reply:
          if (received == 0 || echo.roundTrip < minimum) minimum = echo.roundTrip;
          result.Lines.push_back(
              i18n::T("ping.reply", fromText(echo), ms(echo.roundTrip), echo.replyTTL));
          ++received;
          sum += echo.roundTrip;
          maximum = std::max(maximum, echo.roundTrip);
          break;
        case EchoKind::Unreachable:
          result.Lines.push_back(i18n::T("ping.reply_from", fromText(echo)) + echo.text);
          lastFailure = echo.text;
          break;
        case EchoKind::TTLExpired:
          lastFailure = i18n::T("ping.ttl_expired");
          result.Lines.push_back(i18n::T("ping.reply_from", fromText(echo)) + lastFailure);
          break;
        case EchoKind::Timeout:
          result.Lines.push_back(i18n::T("ping.timeout_line"));
          lastFailure = i18n::T("ping.timeout");
          break;
      }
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

Result Tracert(const CancelToken& token, const Progress& progress, const config::Check& item,
               const EchoNetwork& network) {
  Result result{Status::Running, "", {}, ""};
  Resolved target;
  if (!start(token, item, network, result, target)) return result;
  result.Lines.push_back(i18n::T("trace.header", result.Addr, item.MaxHops));
  progress(result);

  auto traceStart = network.now();
  std::int64_t silent = 0;
  for (std::int64_t hop = 1; hop <= item.MaxHops; ++hop) {
    if (token.done()) {
      result.Status = Status::Stopped;
      result.Summary = i18n::T("trace.stopped", hop - 1);
      return result;
    }
    // The time to live is a byte; hops beyond 255 never get further.
    int ttl = static_cast<int>(std::min<std::int64_t>(hop, 255));
    EchoOutcome echo = network.echo(target.address, ttl, timeoutOf(item));
    if (echo.error) {
      result.Lines.push_back(textf("%3d  %s", hop, i18n::T("common.error", echo.error.text())));
      result.Status = Status::Fail;
      result.Summary = echo.error.text();
      return result;
    }
    switch (echo.kind) {
      case EchoKind::Reply:
        result.Lines.push_back(textf("%3d  %8s  %s", hop, ms(echo.roundTrip), fromText(echo)));
        result.Lines.push_back(i18n::T("trace.done"));
        result.Status = Status::Pass;
        result.Summary = i18n::T("trace.reached", hop, ms(echo.roundTrip));
        return result;
      case EchoKind::TTLExpired:
        result.Lines.push_back(textf("%3d  %8s  %s", hop, ms(echo.roundTrip), fromText(echo)));
        silent = 0;
        break;
      case EchoKind::Unreachable:
        result.Lines.push_back(textf("%3d  %8s  %s  %s", hop, "", fromText(echo), echo.text));
        result.Status = Status::Fail;
        result.Summary = i18n::T("trace.unreachable", hop, echo.text);
        return result;
      case EchoKind::Timeout:
        result.Lines.push_back(textf("%3d  %8s  %s", hop, "*", i18n::T("ping.timeout_line")));
        if (++silent >= item.StopAfter) {
          result.Lines.push_back(i18n::T("trace.silent", silent));
          result.Status = Status::Fail;
          result.Summary = i18n::T("trace.silent_sum", hop - silent);
          return result;
        }
        break;
    }
    result.Summary = i18n::T("trace.progress", hop);
    progress(result);
  }
  result.Lines.push_back(i18n::T("trace.max", item.MaxHops, ms(network.now() - traceStart)));
  result.Status = Status::Fail;
  result.Summary = i18n::T("trace.max_sum", item.MaxHops);
  return result;
}

}  // namespace vexo::probe
