#include "probe/echo_network.h"

#include <algorithm>

#include "base/duration.h"
#include "i18n/i18n.h"
#include "probe/dns.h"
#include "probe/resolve.h"

namespace vexo::probe {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using namespace std::chrono_literals;

Resolved resolve(const CancelToken& token, std::string_view host, milliseconds limit) {
  if (auto v4 = netinfo::parseIpv4(host)) return {*v4, "", {}};
  // Any other address in text form is IPv6 (perhaps with a zone).
  if (host.find(':') != std::string_view::npos) {
    return {{}, "", Error::make(i18n::T("probe.ipv4_only"))};
  }
  // A short echo time-out must not starve the name lookup.
  auto deadline = deadlineIn(std::max<nanoseconds>(saturatingNanoseconds(limit), 2s));
  CancelToken lookupToken = token.withDeadline(deadline);
  auto addresses = resolveIPv4(lookupToken, host, deadline, systemHostLookup());
  if (addresses.error) {
    if (isNoIPv4AddressError(addresses.error))
      return {{}, "", Error::make(i18n::T("probe.no_ipv4", host))};
    return {{}, "", Error::make(i18n::T("probe.resolve_fail", host, dnsErrText(addresses.error)))};
  }
  netinfo::Ipv4 first = addresses.value.front();
  return {first, i18n::T("probe.resolved", host, first.text()), {}};
}

namespace {

class SystemEchoNetwork : public EchoNetwork {
 public:
  Resolved resolve(const CancelToken& token, std::string_view host,
                   milliseconds limit) const override {
    return probe::resolve(token, host, limit);
  }
  EchoOutcome echo(netinfo::Ipv4 address, int ttl, nanoseconds limit) const override {
    return icmpEchoImpl(address, ttl, limit);
  }
  std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::now();
  }
  bool wait(const CancelToken& token, nanoseconds pause) const override {
    return token.waitFor(pause);
  }
};

}  // namespace

const EchoNetwork& systemEchoNetwork() {
  static const SystemEchoNetwork network;
  return network;
}

namespace detail {

// The start every test shares: resolve, then the address, the note and the
// header line, reported once.
bool startEcho(const CancelToken& token, const config::Check& item, const EchoNetwork& network,
               Result& result, Resolved& target) {
  target = network.resolve(token, item.Host, milliseconds(item.TimeoutMS));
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

}  // namespace detail

}  // namespace vexo::probe
