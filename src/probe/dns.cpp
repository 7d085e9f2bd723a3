#include "probe/dns.h"

#include <chrono>
#include <string>
#include <vector>

#include "i18n/i18n.h"

namespace vexo::probe {

using Clock = std::chrono::steady_clock;
using netinfo::IpAddress;

Result DNS(const CancelToken& token, const config::Check& item,
           const AddressResolver& systemResolver, std::shared_ptr<const HostLookup> serverNames) {
  const CancelToken lookupToken = token.withTimeout(timeoutOf(item));
  const Clock::time_point start = Clock::now();
  const bool viaServer = !item.Server.empty();
  const std::string resolver = viaServer ? item.Server : i18n::T("dns.system");

  AddressAnswer answer =
      viaServer
          ? serverResolver(item.Server, std::move(serverNames))->lookup(lookupToken, item.Host)
          : systemResolver.lookup(lookupToken, item.Host);
  if (!answer.error && answer.addresses.empty()) answer.error = nameNotFound(item.Host, {});
  if (answer.error) {
    std::string reason = dnsErrText(answer.error);
    return {Status::Fail, reason, {i18n::T("dns.fail", resolver, item.Host, reason)}, {}};
  }

  std::vector<std::string> list;
  std::string firstIpv4;
  for (const IpAddress& address : answer.addresses) {
    if (auto v4 = address.asIpv4()) {
      list.push_back(v4->text());
      if (firstIpv4.empty()) firstIpv4 = list.back();
    }
  }
  for (const IpAddress& address : answer.addresses) {
    if (!address.asIpv4()) list.push_back(netinfo::addressText(address));
  }
  const Clock::duration elapsed = Clock::now() - start;

  Result result{Status::Pass, {}, {i18n::T("dns.ok", resolver, item.Host, ms(elapsed))}, firstIpv4};
  for (const std::string& address : list) {
    if (!result.Summary.empty()) result.Summary += ", ";
    result.Summary += address;
    result.Lines.push_back("  " + address);
  }
  return result;
}

std::string dnsErrText(const Error& error) {
  if (error.is(ErrorKind::NameNotFound)) return i18n::T("probe.nxdomain");
  if (error.is(ErrorKind::NameLookupTimeout) || error.is(ErrorKind::DeadlinePassed)) {
    return i18n::T("probe.dns_timeout");
  }
  return error.text();
}

}  // namespace vexo::probe
