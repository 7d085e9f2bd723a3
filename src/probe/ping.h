/*
 * Declares the ping check and its constants: echoes carry a time to live of 128 and start at most
 * once per 500 ms, over the system's echo network unless another is given.
 */
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/cancel.h"
#include "config/profile.h"
#include "netinfo/address.h"
#include "probe/echo_network.h"
#include "probe/result.h"

// Ping: ICMP echoes at a fixed pace.
namespace vexo::probe {

inline constexpr int kPingTTL = 128;
inline constexpr std::chrono::milliseconds kPingInterval{500};

Result Ping(const CancelToken& token, const Progress& progress, const config::Check& item,
            const EchoNetwork& network = systemEchoNetwork());
}  // namespace vexo::probe
