/*
 * Runs one dns check: it asks a server resolver when the item names a server, else the system
 * resolver, under a token limited by the item's time-out. The answer becomes a Result that carries
 * a DnsRecord whether the check passes or fails. lookupFailure separately maps lookup errors to
 * the messages the reports show.
 */
#include "probe/dns.h"

#include <chrono>
#include <string>
#include <vector>

namespace vexo::probe {

using Clock = std::chrono::steady_clock;
using netinfo::IpAddress;

Result DNS(const CancelToken& token, const config::Check& item,
           const AddressResolver& systemResolver, std::shared_ptr<const HostLookup> serverNames) {
  const CancelToken lookupToken = token.withTimeout(timeoutOf(item));
  const Clock::time_point start = Clock::now();
  const bool viaServer = !item.Server.empty();

  AddressAnswer answer =
      viaServer
          ? serverResolver(item.Server, std::move(serverNames))->lookup(lookupToken, item.Host)
          : systemResolver.lookup(lookupToken, item.Host);
  // A lookup with neither an address nor an error counts as a name that does not exist, so the
  // check fails instead of passing with an empty list.
  if (!answer.error && answer.addresses.empty()) answer.error = nameNotFound(item.Host, {});

  Result result;
  DnsRecord& dns = result.What.emplace<DnsRecord>();
  dns.server = item.Server;
  dns.host = item.Host;
  if (answer.error) {
    result.Status = Status::Fail;
    dns.failure = answer.error;
    return result;
  }
  // IPv4 first, each family in the resolver's order.
  for (const IpAddress& address : answer.addresses) {
    if (auto v4 = address.asIpv4()) {
      dns.addresses.push_back(IpAddress::v4(*v4));
      // Addr gets the first IPv4 address in resolver order, and stays empty when only IPv6 came
      // back.
      if (result.Addr.empty()) result.Addr = v4->text();
    }
  }
  // The second pass appends the rest, so an answer of v6a, v4b, v4c is stored as v4b, v4c, v6a.
  for (const IpAddress& address : answer.addresses) {
    if (!address.asIpv4()) dns.addresses.push_back(address);
  }
  // Elapsed time is set only here; a failed lookup returns earlier without it.
  dns.elapsed = Clock::now() - start;
  result.Status = Status::Pass;
  return result;
}

Error lookupFailure(const Error& error) {
  if (error.is(ErrorKind::NameNotFound))
    return Error::coded(say("probe.nxdomain"), ErrorKind::NameNotFound, error);
  // A passed token deadline is reported as a lookup time-out too, with the given error passed
  // along to Error::coded.
  if (error.is(ErrorKind::NameLookupTimeout) || error.is(ErrorKind::DeadlinePassed)) {
    return Error::coded(say("probe.dns_timeout"), ErrorKind::NameLookupTimeout, error);
  }
  return error;
}

}  // namespace vexo::probe
