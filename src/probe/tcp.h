#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/cancel.h"
#include "config/profile.h"
#include "probe/resolve.h"
#include "probe/result.h"

namespace vexo::probe {

// Opens a TCP connection over IPv4 to the item's host and port and closes it
// at once; passes with the time it took. A name is looked up through
// `lookup`.
Result TCP(const CancelToken& token, const config::Check& item,
           std::shared_ptr<const HostLookup> lookup = systemHostLookup());

// A failed connection as the reports tell it: a failed name lookup, a
// time-out and a refusal get a message of their own; any other error stays
// as it is.
Error connectFailure(const Error& error, std::int64_t timeoutMS);

}  // namespace vexo::probe
