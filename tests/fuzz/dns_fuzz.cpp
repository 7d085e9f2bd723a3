// What the DNS test reads that comes from outside: the replies of a
// server to its A and AAAA queries, the server's text and the host name of
// an item. Every address taken has the family asked for, a server reads
// back as itself, and a host name that passes has the form a query needs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "netinfo/address.h"
#include "probe/dns_client.h"

namespace {

using namespace vexo;

void checkReply(std::span<const std::uint8_t> reply, bool ipv6) {
  std::vector<netinfo::IpAddress> addresses{netinfo::IpAddress::v4({{10, 0, 0, 1}})};
  const int status =
      probe::readAddressReply(reply.data(), static_cast<int>(reply.size()), ipv6, addresses);
  // What was there before stays; every new address has the family asked for.
  VEXO_FUZZ_CHECK(addresses.front().asIpv4() == netinfo::Ipv4({{10, 0, 0, 1}}));
  VEXO_FUZZ_CHECK((status == 0) == (addresses.size() > 1));
  // A record takes at least 12 bytes of name pointer, type, class, TTL and length.
  VEXO_FUZZ_CHECK((addresses.size() - 1) * 12 <= reply.size());
  for (std::size_t i = 1; i < addresses.size(); ++i)
    VEXO_FUZZ_CHECK(addresses[i].isV6 == ipv6);
}

void checkServer(std::string_view text) {
  const auto server = probe::parseServer(text);
  if (server.error) return;
  VEXO_FUZZ_CHECK(!server.value.host.empty() && server.value.port != 0);
  const auto again = probe::parseServer(server.value.text());
  VEXO_FUZZ_CHECK(!again.error);
  VEXO_FUZZ_CHECK(again.value == server.value);
}

void checkHost(std::string_view host) {
  if (probe::checkHostName(host)) return;
  VEXO_FUZZ_CHECK(!host.empty() && host.size() <= 253);
  for (unsigned char c : host)
    VEXO_FUZZ_CHECK(c > 0x20 && c != 0x7f);
}

}  // namespace

// The first byte picks what the rest is: an A reply, an AAAA reply, a
// server's text or a host name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  switch (data[0] % 4) {
    case 0:
      checkReply(rest, false);
      break;
    case 1:
      checkReply(rest, true);
      break;
    case 2:
      checkServer(text);
      break;
    default:
      checkHost(text);
      break;
  }
  return 0;
}
