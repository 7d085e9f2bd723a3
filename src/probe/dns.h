#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.h"
#include "base/error.h"
#include "config/profile.h"
#include "probe/dns_client.h"
#include "probe/resolve.h"
#include "probe/result.h"

// The dns test: looks a name up for all its addresses, through the system's
// resolver or by asking one DNS server directly.
namespace vexo::probe {

// Runs a dns item: looks `Host` up through `Server`, or through the system
// resolver when `Server` is empty, within the item's time-out, and lists
// every address found, IPv4 first. A server given by name is found through
// `serverNames`.
Result DNS(const CancelToken& token, const config::Check& item,
           const AddressResolver& systemResolver,
           std::shared_ptr<const HostLookup> serverNames = systemHostLookup());

// A failed name lookup as the reports tell it: a name that does not exist
// and a lookup that ran out of time get a message of their own; any other
// error stays as it is.
Error lookupFailure(const Error& error);

}  // namespace vexo::probe
