#pragma once

#include "base/cancel.h"
#include "config/profile.h"
#include "probe/result.h"

namespace vexo::probe {

// Opens a TCP connection over IPv4 to the item's host and port and closes it
// at once; passes with the time it took.
Result TCP(const CancelToken& token, const config::Check& item);

// The user text for a failed connection or name lookup.
std::string tcpErrText(const Error& error, std::int64_t timeoutMS);

}  // namespace vexo::probe
