#include "probe/trace.h"

#include <algorithm>

#include "base/format.h"
#include "i18n/i18n.h"

namespace vexo::probe {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using namespace std::chrono_literals;

Result Tracert(const CancelToken& token, const Progress& progress, const config::Check& item,
               const EchoNetwork& network) {
  Result result{Status::Running, "", {}, ""};
  Resolved target;
  if (!detail::startEcho(token, item, network, result, target)) return result;
  // An item made by hand may ask for more hops than a time to live can reach.
  const std::int64_t maxHops = std::min(item.MaxHops, config::kMaxHops);
  result.Lines.push_back(i18n::T("trace.header", result.Addr, maxHops));
  progress(result);

  auto traceStart = network.now();
  std::int64_t silent = 0;
  for (std::int64_t hop = 1; hop <= maxHops; ++hop) {
    if (token.done()) {
      result.Status = Status::Stopped;
      result.Summary = i18n::T("trace.stopped", hop - 1);
      return result;
    }
    EchoOutcome echo = network.echo(target.address, static_cast<int>(hop), timeoutOf(item));
    if (echo.error) {
      result.Lines.push_back(textf("%3d  %s", hop, i18n::T("common.error", echo.error.text())));
      result.Status = Status::Fail;
      result.Summary = echo.error.text();
      return result;
    }
    switch (echo.kind) {
      case EchoKind::Reply:
        result.Lines.push_back(
            textf("%3d  %8s  %s", hop, ms(echo.roundTrip), detail::fromText(echo)));
        result.Lines.push_back(i18n::T("trace.done"));
        result.Status = Status::Pass;
        result.Summary = i18n::T("trace.reached", hop, ms(echo.roundTrip));
        return result;
      case EchoKind::TTLExpired:
        result.Lines.push_back(
            textf("%3d  %8s  %s", hop, ms(echo.roundTrip), detail::fromText(echo)));
        silent = 0;
        break;
      case EchoKind::Unreachable:
        result.Lines.push_back(
            textf("%3d  %8s  %s  %s", hop, "", detail::fromText(echo), echo.text));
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
  result.Lines.push_back(i18n::T("trace.max", maxHops, ms(network.now() - traceStart)));
  result.Status = Status::Fail;
  result.Summary = i18n::T("trace.max_sum", maxHops);
  return result;
}

}  // namespace vexo::probe
