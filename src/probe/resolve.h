#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.h"
#include "base/error.h"
#include "netinfo/address.h"

// Turns a host into its IPv4 addresses through the system's resolver,
// within a deadline and a cancellation token.
namespace vexo::probe {

// How one blocking lookup of the system's resolver ended.
enum class LookupStatus {
  Found,       // At least one IPv4 address.
  NoSuchHost,  // The name does not exist.
  NoAddress,   // The name exists but has no IPv4 address.
  Failed,      // Anything else; `detail` holds the system's text.
};

struct LookupAnswer {
  LookupStatus status = LookupStatus::Failed;
  std::vector<netinfo::IpAddress> addresses;  // IPv4 and IPv6, in the resolver's order.
  std::string detail;
};

// A lookup that blocks until the resolver answers; it may take as long as
// the system's own time limits allow. Callers hold it by shared pointer: a
// lookup left behind at its caller's deadline still runs on it.
class HostLookup {
 public:
  virtual ~HostLookup() = default;
  // May be called from several threads at once.
  virtual LookupAnswer lookup(const std::string& host) const = 0;
};

// The system resolver's lookup of all of a name's addresses.
std::shared_ptr<const HostLookup> systemHostLookup();

namespace detail {
// One lookup through the system resolver; one implementation per platform.
LookupAnswer systemLookup(const std::string& host);
}  // namespace detail

// The IPv4 addresses of a host, in the resolver's order and without
// repeats. An IPv4 address in text form (also ::ffff:a.b.c.d) is returned
// as it is; any other IPv6 text is refused with an error that is not a
// name-lookup error. A name is looked up through `lookup` on a worker
// thread, which keeps the lookup for as long as it runs; the call
// returns when the answer comes, the deadline passes or the token ends,
// and a lookup left behind finishes on its own. Every error of a lookup is
// a name-lookup error (`isNameLookupError`): a name that does not exist is
// also `NameNotFound`, a lookup past the deadline or the token's deadline
// `NameLookupTimeout`, a cancelled one `Canceled`.
WithError<std::vector<netinfo::Ipv4>> resolveIPv4(const CancelToken& token, std::string_view host,
                                                  std::chrono::steady_clock::time_point deadline,
                                                  std::shared_ptr<const HostLookup> lookup);

// All addresses of a host, IPv4 and IPv6, in the resolver's order and
// without repeats; an address in text form is returned as it is. Errors as
// for `resolveIPv4`.
WithError<std::vector<netinfo::IpAddress>> resolveAll(
    const CancelToken& token, std::string_view host, std::chrono::steady_clock::time_point deadline,
    std::shared_ptr<const HostLookup> lookup);

// Whether the error is or wraps a failed name lookup.
bool isNameLookupError(const Error& error);
// The outermost name-lookup error in the error's chain; empty when none.
Error findNameLookupError(const Error& error);
// Whether the error is or wraps the lookup error of a name that exists but
// has no IPv4 address.
bool isNoIPv4AddressError(const Error& error);

}  // namespace vexo::probe
