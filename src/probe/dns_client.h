#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.h"
#include "base/error.h"
#include "netinfo/address.h"
#include "probe/resolve.h"

// The DNS client: asks one server directly for a name's addresses, and the
// name-lookup errors every lookup shares.
namespace vexo::probe {

// The addresses a lookup found, in the answer's order, or why it failed.
struct AddressAnswer {
  std::vector<netinfo::IpAddress> addresses;
  Error error;
};

// Looks a host up for all its addresses, IPv4 and IPv6.
class AddressResolver {
 public:
  virtual ~AddressResolver() = default;
  // Returns when the answer comes or the token ends, whichever is first;
  // the token's deadline is the lookup's whole time limit. May be called
  // from several threads at once.
  virtual AddressAnswer lookup(const CancelToken& token, std::string_view host) const = 0;
};

// The address that a server resolver sends its queries to.
struct ServerAddress {
  std::string host;  // An IPv4 address, an IPv6 address without brackets, or a name.
  std::uint16_t port = 53;

  // "host:port", with the host in brackets when it is an IPv6 address.
  std::string text() const;
  bool operator==(const ServerAddress&) const = default;
};

// Reads a DNS server's text: "host", "host:port", a bare IPv6 address, or
// "[IPv6]:port"; port 53 when none is given. A port outside 1 to 65535, an
// empty host and a host that is neither an address nor a plain host name
// (a comma, a space, a bracket out of place) are refused.
WithError<ServerAddress> parseServer(std::string_view server);

// Refuses a host name that cannot be asked for: empty, holding a space or
// a control character, longer than 253 characters or with a label (the
// part between two dots) that is empty or longer than 63 characters. The
// error is a name-lookup error that is neither "not found" nor a time-out.
Error checkHostName(std::string_view host);

// Adds the addresses of a DNS reply to an A query (`ipv6` false) or an
// AAAA query (`ipv6` true) to `out`, in the reply's order. Returns the DNS
// client library's status: success when the reply held an address, else
// why not (no data, a malformed reply).
int readAddressReply(const unsigned char* reply, int length, bool ipv6,
                     std::vector<netinfo::IpAddress>& out);

// Sets up the DNS client library, which must happen before any thread
// starts; a lookup sets it up itself when this was not called.
Error initDnsClient();

// A resolver that asks the server of the text (as `parseServer` reads it)
// for the name's A and AAAA records, and no one else: neither the system's
// resolver nor a hosts file. A server given by name is found through
// `serverNames` (the system's resolver) first, within the same token. An IP address given as
// the host is returned as it is, without a query. The answer lists the
// addresses in the order their replies came. Every error is a name-lookup
// error: a name that does not exist (or has no address) is also
// `NameNotFound`, a time-out or the token's deadline `NameLookupTimeout`,
// an ended token `Canceled`; any other failure has the server's address
// and the cause in its text.
std::unique_ptr<AddressResolver> serverResolver(
    std::string_view server, std::shared_ptr<const HostLookup> serverNames = systemHostLookup());

// The name-lookup error of a name that does not exist (or has no address);
// `server` may be empty.
Error nameNotFound(std::string_view host, std::string_view server);
// A name-lookup error that is neither "not found" nor a time-out.
Error nameLookupError(std::string_view host, std::string_view reason);

}  // namespace vexo::probe
