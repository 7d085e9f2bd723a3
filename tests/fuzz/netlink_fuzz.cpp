// The readers of route-netlink answers (links, addresses, default routes,
// neighbours) over any datagram: every attribute they take lies inside its
// message, and a request built here reads back as it was built.

#include <linux/if_arp.h>
#include <linux/neighbour.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "netinfo/netlink_linux.h"

namespace {

using namespace vexo::netinfo;
using namespace vexo::netinfo::netlink;

const Ipv4 kGateway{{192, 0, 2, 1}};

bool inside(std::span<const std::uint8_t> part, const nlmsghdr& message) {
  const auto* begin = reinterpret_cast<const std::uint8_t*>(&message);
  return part.data() >= begin && part.data() + part.size() <= begin + message.nlmsg_len;
}

template <class Body>
void checkAttributes(const nlmsghdr& message) {
  const Attributes attributes = Attributes::of<Body>(message);
  for (std::uint16_t type = 0; type < 64; ++type) {
    if (auto data = attributes.get(type)) VEXO_FUZZ_CHECK(inside(*data, message));
  }
}

void visit(const nlmsghdr& message) {
  VEXO_FUZZ_CHECK(message.nlmsg_len >= sizeof(nlmsghdr));
  if (auto link = readLink(message)) {
    VEXO_FUZZ_CHECK(link->name.find('\0') == std::string::npos);
    VEXO_FUZZ_CHECK(link->kind.find('\0') == std::string::npos);
    VEXO_FUZZ_CHECK(link->address.size() <= message.nlmsg_len);
    checkAttributes<ifinfomsg>(message);
  }
  if (readAddress(message)) checkAttributes<ifaddrmsg>(message);
  std::vector<InterfaceAddress> gateways;
  readDefaultGateways(message, gateways);
  // Each gateway needs at least the bytes of its address.
  VEXO_FUZZ_CHECK(gateways.size() * 8 <= message.nlmsg_len);
  if (auto hardware = readNeighbour(message, kGateway)) {
    VEXO_FUZZ_CHECK(hardware->size() <= message.nlmsg_len);
    checkAttributes<ndmsg>(message);
  }
}

// A link message built the way requests are, with the name and hardware
// address the fuzzer gave, reads back with them.
void checkBuiltLink(std::span<const std::uint8_t> bytes) {
  const std::size_t split = bytes.empty() ? 0 : bytes[0] % (bytes.size());
  const std::string name(
      bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(1, split)),
      bytes.begin() + static_cast<std::ptrdiff_t>(split));
  const std::vector<std::uint8_t> hardware(bytes.begin() + static_cast<std::ptrdiff_t>(split),
                                           bytes.end());
  ifinfomsg body{};
  body.ifi_index = 7;
  body.ifi_type = ARPHRD_ETHER;
  Request request(RTM_NEWLINK, 0, body);
  request.addAttribute(IFLA_IFNAME, name.c_str(), name.size() + 1);
  request.addAttribute(IFLA_ADDRESS, hardware.data(), hardware.size());
  const auto sealed = request.seal(1);
  const std::vector<std::uint8_t> copy(sealed.begin(), sealed.end());
  const auto* message = reinterpret_cast<const nlmsghdr*>(copy.data());
  const auto link = readLink(*message);
  VEXO_FUZZ_CHECK(link.has_value());
  VEXO_FUZZ_CHECK(link->index == 7);
  VEXO_FUZZ_CHECK(link->name == name.substr(0, name.find('\0')));
  VEXO_FUZZ_CHECK(link->address == hardware);
}

}  // namespace

// The whole input is one datagram of an answer to the request numbered 1.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A vector's storage is aligned for the headers, as the socket's buffer is.
  const std::vector<std::uint8_t> datagram(data, data + size);
  bool finished = false;
  (void)readMessages(datagram, 1, visit, finished);
  if (size <= 0xf000) checkBuiltLink(datagram);
  return 0;
}
