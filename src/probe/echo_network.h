#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/cancel.h"
#include "config/profile.h"
#include "netinfo/address.h"
#include "probe/icmp.h"
#include "probe/result.h"

// What ping and route trace share: the host turned into one IPv4 address,
// and the echoes, clock and pauses they run on.
namespace vexo::probe {

// An item's host as one IPv4 address, with a note when a name was looked
// up ("example.com resolved to 192.0.2.1").
struct Resolved {
  netinfo::Ipv4 address;
  std::string note;
  Error error;
};

// The narrow operations that touch the network or the clock, so that the
// tests' logic can run on scripted outcomes. The system's may be used by
// several items at once.
class EchoNetwork {
 public:
  virtual ~EchoNetwork() = default;
  // The host as one IPv4 address, giving a name at least 2 seconds.
  virtual Resolved resolve(const CancelToken& token, std::string_view host,
                           std::chrono::milliseconds limit) const = 0;
  // Sends one echo with the given time to live and waits for its outcome
  // at most `limit`, and not past the token's end: an echo cut short by
  // the token has no answer (a time-out).
  virtual EchoOutcome echo(const CancelToken& token, netinfo::Ipv4 address, int ttl,
                           std::chrono::nanoseconds limit) const = 0;
  // Echoes to the address that may be in flight together. The default
  // makes each echo through `echo` as it is sent, so that every echo is
  // over before the next one starts.
  virtual std::unique_ptr<EchoBatch> batch(netinfo::Ipv4 address) const;
  virtual std::chrono::steady_clock::time_point now() const = 0;
  // Waits for the time or the token's end; true when the token ended.
  virtual bool wait(const CancelToken& token, std::chrono::nanoseconds pause) const = 0;
};

// The real network and clock.
const EchoNetwork& systemEchoNetwork();

// Resolves through the system resolver, giving a name at least 2 seconds.
Resolved resolve(const CancelToken& token, std::string_view host, std::chrono::milliseconds limit);

namespace detail {

// The start ping and trace share: resolve, then the address, the note and
// the header line, reported once. False (with a failed result) when the
// host could not be resolved.
bool startEcho(const CancelToken& token, const config::Check& item, const EchoNetwork& network,
               Result& result, Resolved& target);

// The echo's sender as text; empty when there was none.
std::string fromText(const EchoOutcome& echo);

}  // namespace detail

}  // namespace vexo::probe
