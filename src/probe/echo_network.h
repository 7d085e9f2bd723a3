#pragma once

#include <chrono>
#include <memory>
#include <optional>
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

// An item's host as one IPv4 address, with the name when one was looked
// up.
struct Resolved {
  netinfo::Ipv4 address;
  std::optional<NameLookup> lookup;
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

namespace detail {

// The start ping and trace share: the item's host turned into one address,
// kept in the record (a PingRecord or a TraceRecord) and the result; false,
// with the result failed and the reason kept, when it gave none.
template <class TestRecord>
bool startEcho(const CancelToken& token, const config::Check& item, const EchoNetwork& network,
               Result& result, TestRecord& record, Resolved& target) {
  target = network.resolve(token, item.Host, std::chrono::milliseconds(item.TimeoutMS));
  if (target.error) {
    result.Status = Status::Fail;
    record.failure = target.error;
    return false;
  }
  record.lookup = target.lookup;
  record.address = target.address;
  result.Addr = target.address.text();
  return true;
}

}  // namespace detail

// The real network and clock.
const EchoNetwork& systemEchoNetwork();

// Resolves through the system resolver, giving a name at least 2 seconds.
Resolved resolve(const CancelToken& token, std::string_view host, std::chrono::milliseconds limit);

}  // namespace vexo::probe
