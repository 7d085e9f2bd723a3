#pragma once

#include <chrono>

#include "base/cancel.h"
#include "config/profile.h"
#include "probe/echo_network.h"
#include "probe/result.h"

// Route trace: ICMP echoes with a rising time to live.
namespace vexo::probe {

// How many hops may be on their way at once: hop n is sent only while hop
// n - kHopsInFlight has its line. Enough for a silent stretch of the default
// `StopAfter` (5) and the hops after it to share one time-out.
inline constexpr int kHopsInFlight = 16;
// The least time between two requests while an earlier one is in flight,
// so that a burst cannot trip the routers' limits on ICMP reports.
inline constexpr std::chrono::milliseconds kTracePace{5};

// Sends the echoes of several hops without waiting for the earlier ones,
// each with its own time-out from its own send, and settles the hops in
// order with the trace's stop rules: the lines, summary, status and address
// are those of the hop-by-hop trace, only sooner.
Result Tracert(const CancelToken& token, const Progress& progress, const config::Check& item,
               const EchoNetwork& network = systemEchoNetwork());

}  // namespace vexo::probe
