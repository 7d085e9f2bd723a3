#pragma once

#include "base/cancel.h"
#include "config/profile.h"
#include "probe/echo_network.h"
#include "probe/result.h"

// Route trace: ICMP echoes with a rising time to live.
namespace vexo::probe {

Result Tracert(const CancelToken& token, const Progress& progress, const config::Check& item,
               const EchoNetwork& network = systemEchoNetwork());

}  // namespace vexo::probe
