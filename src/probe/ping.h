#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/cancel.h"
#include "config/profile.h"
#include "netinfo/address.h"
#include "probe/icmp.h"
#include "probe/result.h"

// Ping and route trace: ICMP echoes at a fixed pace, or with a rising time
// to live.
namespace vexo::probe {

// An item's host as one IPv4 address, with a note when a name was looked
// up ("example.com resolved to 192.0.2.1").
struct Resolved {
  netinfo::Ipv4 address;
  std::string note;
  Error error;
};

// The narrow operations that touch the network or the clock, so that the
// tests' logic can run on scripted outcomes.
struct EchoNetwork {
  std::function<Resolved(const CancelToken&, std::string_view host, std::chrono::milliseconds)>
      resolve;
  EchoFunction echo;
  std::function<std::chrono::steady_clock::time_point()> now;
  // Waits for the time or the token's end; true when the token ended.
  std::function<bool(const CancelToken&, std::chrono::nanoseconds)> wait;
};

// The real network and clock.
const EchoNetwork& systemEchoNetwork();

// Resolves through the system resolver, giving a name at least 2 seconds.
Resolved resolve(const CancelToken& token, std::string_view host, std::chrono::milliseconds limit);

inline constexpr int kPingTTL = 128;
inline constexpr std::chrono::milliseconds kPingInterval{500};

Result Ping(const CancelToken& token, const Progress& progress, const config::Check& item,
            const EchoNetwork& network = systemEchoNetwork());
Result Tracert(const CancelToken& token, const Progress& progress, const config::Check& item,
               const EchoNetwork& network = systemEchoNetwork());

}  // namespace vexo::probe
