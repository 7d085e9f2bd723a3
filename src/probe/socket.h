#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/cancel.h"
#include "base/error.h"
#include "base/format.h"
#include "netinfo/address.h"

// The few TCP socket calls that differ between systems.
namespace vexo::probe {

// Prepares the system's socket library, once for the whole program.
Error startSockets();

// Opens a TCP connection to the address and closes it at once. Returns the
// remote end as "a.b.c.d:port". The attempt ends at the deadline with an
// error of kind `Timeout`, and when the token ends with a `Canceled` one
// (or `Timeout` when the token's own deadline passed); a refused
// connection's error is of kind `ConnectionRefused`. Only these deadlines
// give `Timeout`: the system's own give-up is a `Network` error.
WithError<std::string> connectTcp4(const CancelToken& token, netinfo::Ipv4 address,
                                   std::uint16_t port,
                                   std::chrono::steady_clock::time_point deadline);

namespace detail {

// "dial tcp a.b.c.d:port: what", the form of every connection error.
inline Error dialError(std::string_view target, std::string_view what, ErrorKind kind,
                       Error cause = {}) {
  return Error::make(textf("dial tcp %s: %s", target, what), kind, std::move(cause));
}

inline Error dialTimedOut(std::string_view target, Error cause = {}) {
  return dialError(target, "i/o timeout", ErrorKind::Timeout, std::move(cause));
}

// The error of an attempt that the token ended.
inline Error dialEnded(std::string_view target, const Error& reason) {
  if (reason.is(ErrorKind::DeadlinePassed)) return dialTimedOut(target, reason);
  return dialError(target, "operation was canceled", ErrorKind::Canceled, reason);
}

}  // namespace detail

}  // namespace vexo::probe
