/*
 * Derives values from the options and from a collected Info: the public address, fetched under one
 * overall deadline, the placeholder values for test items, and a title with its placeholders
 * filled in.
 */
#include "app/values.h"

#include <algorithm>
#include <cstdint>

#include "base/duration.h"
#include "config/expand.h"
#include "netinfo/local.h"
#include "netinfo/publicip.h"

namespace vexo::app {

WithError<std::string> fetchPublic(const Options& opts) {
  return fetchPublic(opts, CancelToken());
}

WithError<std::string> fetchPublic(const Options& opts, const CancelToken& parent) {
  // The deadline is the per-service time-out times the number of services, with no services
  // counting as one. For example, three services at 5 s give 15 s, and an empty list gives 5 s.
  auto count = std::max<std::int64_t>(static_cast<std::int64_t>(opts.services.size()), 1);
  auto total = saturatingTimes(opts.timeout, count);
  CancelToken token = parent.withTimeout(total);
  return netinfo::PublicIP(token, opts.services, opts.timeout);
}

config::Values checkVars(const netinfo::Info& info) {
  config::Values values{{"ip", info.PrimaryIP()}, {"hostname", info.Hostname}};
  if (const netinfo::Adapter* primary = info.Primary()) {
    values["gateway"] = primary->GatewayIP;
    // Only the first DNS server is offered; with none, no "dns" value is set, and without a
    // primary adapter neither "gateway" nor "dns" is.
    if (!primary->DNS.empty()) values["dns"] = primary->DNS.front();
  }
  return values;
}

std::string expandTitle(const std::string& title, const netinfo::Info* info) {
  config::Values values;
  if (info) {
    values = {{"hostname", info->Hostname}, {"ip", info->PrimaryIP()}};
  } else if (std::string host = netinfo::NewLocalSystem()->hostName(); !host.empty()) {
    values = {{"hostname", host}};
  }
  return config::NewExpander(values)(title);
}

}  // namespace vexo::app
