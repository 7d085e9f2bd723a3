#include "probe/echo_network.h"

#include <algorithm>
#include <deque>

#include "base/duration.h"
#include "probe/dns.h"
#include "probe/resolve.h"

namespace vexo::probe {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using namespace std::chrono_literals;

Resolved resolve(const CancelToken& token, std::string_view host, milliseconds limit) {
  if (auto v4 = netinfo::parseIpv4(host)) return {*v4, {}, {}};
  // Any other address in text form is IPv6 (perhaps with a zone).
  if (host.find(':') != std::string_view::npos) {
    return {{}, {}, Error::coded(say("probe.ipv4_only"))};
  }
  // A short echo time-out must not starve the name lookup.
  auto deadline = deadlineIn(std::max<nanoseconds>(saturatingNanoseconds(limit), 2s));
  CancelToken lookupToken = token.withDeadline(deadline);
  auto addresses = resolveIPv4(lookupToken, host, deadline, systemHostLookup());
  if (addresses.error) {
    if (isNoIPv4AddressError(addresses.error))
      return {{}, {}, Error::coded(say("probe.no_ipv4", host))};
    return {{}, {}, Error::coded(say("probe.resolve_fail", host, lookupFailure(addresses.error)))};
  }
  netinfo::Ipv4 first = addresses.value.front();
  return {first, NameLookup{std::string(host), first}, {}};
}

namespace {

// Echoes one at a time through the network's own echo: each one's outcome
// is known as soon as it is sent.
class SerialEchoBatch : public EchoBatch {
 public:
  SerialEchoBatch(const EchoNetwork& network, netinfo::Ipv4 address)
      : network_(network), address_(address) {}

  void send(int tag, int ttl, nanoseconds limit) override {
    done_.push_back({tag, network_.echo(CancelToken(), address_, ttl, limit)});
  }

  std::optional<Done> next(Clock::time_point until, const CancelToken* token) override {
    if (!done_.empty()) {
      Done done = std::move(done_.front());
      done_.pop_front();
      return done;
    }
    // Nothing is in flight: only the time can pass, on the network's clock.
    if (until == Clock::time_point::max()) return std::nullopt;
    const nanoseconds left = until - network_.now();
    if (left > nanoseconds::zero()) network_.wait(token ? *token : CancelToken(), left);
    return std::nullopt;
  }

 private:
  const EchoNetwork& network_;
  netinfo::Ipv4 address_;
  std::deque<Done> done_;
};

class SystemEchoNetwork : public EchoNetwork {
 public:
  Resolved resolve(const CancelToken& token, std::string_view host,
                   milliseconds limit) const override {
    return probe::resolve(token, host, limit);
  }
  EchoOutcome echo(const CancelToken& token, netinfo::Ipv4 address, int ttl,
                   nanoseconds limit) const override {
    return icmpEchoImpl(address, ttl, limit, &token);
  }
  std::unique_ptr<EchoBatch> batch(netinfo::Ipv4 address) const override {
    return icmpEchoBatch(address);
  }
  std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::now();
  }
  bool wait(const CancelToken& token, nanoseconds pause) const override {
    return token.waitFor(pause);
  }
};

}  // namespace

std::unique_ptr<EchoBatch> EchoNetwork::batch(netinfo::Ipv4 address) const {
  return std::make_unique<SerialEchoBatch>(*this, address);
}

const EchoNetwork& systemEchoNetwork() {
  // Never destroyed: an echo of a run that the program's end did not wait
  // for may still use it while the process exits.
  static const SystemEchoNetwork& network = *new SystemEchoNetwork;
  return network;
}

}  // namespace vexo::probe
