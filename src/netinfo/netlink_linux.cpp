/*
 * Talks route netlink to the kernel to list links, IPv4 addresses, the main table's default
 * gateways and neighbour entries. Netlink::open creates and binds the socket. Each dump builds a
 * Request, and exchange seals it with a fresh sequence number and sends it. exchange then
 * alternates receive and readMessages until the answer ends, passing each matching message to a
 * reader that parses the fixed part with bodyOf and the rest with Attributes. receive peeks at
 * each datagram to size the shared buffer and drops datagrams not sent by the kernel. The buffer
 * is sized in open, so open must run before any exchange.
 */
#include "netinfo/netlink_linux.h"

#include <linux/if.h>
#include <linux/neighbour.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "base/format.h"

namespace vexo::netinfo::netlink {

Error systemError(int code) {
  return Error::make(std::system_category().message(code));
}

// Exactly four bytes. An attribute of any other length is rejected, not truncated.
std::optional<Ipv4> ipv4From(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 4) return std::nullopt;
  return Ipv4{{bytes[0], bytes[1], bytes[2], bytes[3]}};
}

namespace {

// The kernel's error numbers run from 1 to this one.
constexpr std::int64_t kLastErrorNumber = 4095;

// The error code an end or error message carries: zero for success, else a
// negated error number. The code is negated in a wider type, since the
// lowest int has no positive counterpart.
Error answerError(const nlmsghdr& message) {
  // A message too short to hold the code counts as success, since the code stays 0.
  int code = 0;
  if (message.nlmsg_len >= NLMSG_LENGTH(sizeof code)) {
    std::memcpy(&code, NLMSG_DATA(&message), sizeof code);
  }
  if (code >= 0) return {};
  // For example, code -2 gives number 2 and the system's text for that error. INT_MIN gives
  // 2147483648, above 4095, so it is reported as unknown.
  const std::int64_t number = -static_cast<std::int64_t>(code);
  if (number > kLastErrorNumber) {
    return Error::make(textf("netlink answer with an unknown error code %d", code));
  }
  return systemError(static_cast<int>(number));
}

// Only the kernel answers a request: a datagram another process sent to
// this socket's port is no answer, whatever it says.
bool fromKernel(const sockaddr_nl& sender, socklen_t senderSize) {
  // nl_pid 0 is the kernel's own address.
  return senderSize >= sizeof sender && sender.nl_family == AF_NETLINK && sender.nl_pid == 0;
}

}  // namespace

Error Netlink::open() {
  // SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
  fd_ = posix::UniqueFd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd_.valid()) return systemError(errno);
  // Once the limit passes, recvfrom fails with EAGAIN, and receive returns that as an error.
  timeval limit{kReceiveSeconds, 0};
  if (::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
    return systemError(errno);
  }
  // Bound now rather than at the first request, so that the port is known
  // from the start.
  sockaddr_nl local{};
  // nl_pid is left 0 so the kernel assigns the port.
  local.nl_family = AF_NETLINK;
  if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    return systemError(errno);
  }
  buffer_.resize(kFirstBuffer);
  return {};
}

// Returns 0 whenever getsockname fails.
std::uint32_t Netlink::port() const {
  sockaddr_nl local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
  return local.nl_pid;
}

Error Netlink::exchange(Request& request, const Visitor& visit) {
  // Pre-incremented, so the first request is 1. A new number for each exchange lets readMessages
  // skip leftovers of earlier exchanges.
  const std::uint32_t sequence = ++sequence_;
  std::span<const std::uint8_t> bytes = request.seal(sequence);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  // A zeroed nl_pid addresses the kernel.
  if (::sendto(fd_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
    return systemError(errno);
  }
  // A dump can span several datagrams. A datagram with no message for this sequence simply leads
  // to another receive.
  for (;;) {
    auto received = receive();
    if (received.error) return received.error;
    bool finished = false;
    Error error =
        readMessages(std::span(buffer_.data(), received.value), sequence, visit, finished);
    if (error || finished) return error;
  }
}

WithError<std::size_t> Netlink::receive() {
  for (;;) {
    sockaddr_nl sender{};
    socklen_t senderSize = sizeof sender;
    // MSG_PEEK with MSG_TRUNC returns the datagram's full length without consuming it. For
    // example, a 40000-byte datagram against the first 32768-byte buffer grows the buffer to 40000
    // and peeks again. Above kMaxBuffer the read ends with an error.
    ssize_t size = ::recvfrom(fd_.get(), buffer_.data(), buffer_.size(), MSG_PEEK | MSG_TRUNC,
                              reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (size < 0 && errno == EINTR) continue;
    if (size < 0) return {0, systemError(errno)};
    if (!fromKernel(sender, senderSize)) {
      // Dropped unread, however large it claims to be.
      (void)::recv(fd_.get(), buffer_.data(), 0, MSG_TRUNC);
      continue;
    }
    if (static_cast<std::size_t>(size) > buffer_.size()) {
      if (static_cast<std::size_t>(size) > kMaxBuffer) {
        return {0, Error::make("netlink answer too large")};
      }
      buffer_.resize(static_cast<std::size_t>(size));
      continue;
    }
    // Reset because the peek overwrote it.
    senderSize = sizeof sender;
    size = ::recvfrom(fd_.get(), buffer_.data(), buffer_.size(), 0,
                      reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (size < 0 && errno == EINTR) continue;
    if (size < 0) return {0, systemError(errno)};
    // The socket has one reader, so this is the datagram just looked at.
    if (!fromKernel(sender, senderSize)) continue;
    return {static_cast<std::size_t>(size), {}};
  }
}

// Every header is checked to lie within the datagram before its fields are used. The offset
// advances by the aligned length, so nlmsg_len 21 moves it 24 bytes. The walk stops once fewer
// bytes than a header remain.
Error readMessages(std::span<const std::uint8_t> datagram, std::uint32_t sequence,
                   const Visitor& visit, bool& finished) {
  const std::size_t length = datagram.size();
  std::size_t offset = 0;
  while (offset + sizeof(nlmsghdr) <= length) {
    const auto* message = reinterpret_cast<const nlmsghdr*>(datagram.data() + offset);
    if (message->nlmsg_len < sizeof(nlmsghdr) || offset + message->nlmsg_len > length) {
      return Error::make("malformed netlink answer");
    }
    offset += NLMSG_ALIGN(message->nlmsg_len);
    // A late answer to an earlier request on this socket.
    if (message->nlmsg_seq != sequence) continue;
    // An acknowledgement arrives as NLMSG_ERROR with code 0, so both types end the answer, and
    // answerError sorts success from failure.
    if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) {
      finished = true;
      return answerError(*message);
    }
    visit(*message);
    // A reply without NLM_F_MULTI is a single message, so it ends the answer after one visit.
    if (!(message->nlmsg_flags & NLM_F_MULTI)) {
      finished = true;
      return {};
    }
  }
  return {};
}

// Fields absent from the message keep their defaults: empty name, address and kind, and
// IF_OPER_UNKNOWN.
std::optional<Link> readLink(const nlmsghdr& message) {
  auto info = bodyOf<ifinfomsg>(message);
  if (message.nlmsg_type != RTM_NEWLINK || !info) return std::nullopt;
  Attributes attributes = Attributes::of<ifinfomsg>(message);
  Link link;
  link.index = static_cast<std::uint32_t>(info->ifi_index);
  link.name = attributes.text(IFLA_IFNAME);
  link.flags = info->ifi_flags;
  link.hardwareType = info->ifi_type;
  link.operState = attributes.u8(IFLA_OPERSTATE).value_or(IF_OPER_UNKNOWN);
  link.address = attributes.bytes(IFLA_ADDRESS);
  // IFLA_LINKINFO is nested: its payload is parsed again as attributes.
  if (auto linkInfo = attributes.get(IFLA_LINKINFO)) {
    link.kind = Attributes(*linkInfo).text(IFLA_INFO_KIND);
  }
  return link;
}

std::optional<InterfaceAddress> readAddress(const nlmsghdr& message) {
  auto info = bodyOf<ifaddrmsg>(message);
  if (message.nlmsg_type != RTM_NEWADDR || !info || info->ifa_family != AF_INET) {
    return std::nullopt;
  }
  Attributes attributes = Attributes::of<ifaddrmsg>(message);
  // On a point-to-point link IFA_ADDRESS is the peer; IFA_LOCAL is ours.
  auto address = attributes.ipv4(IFA_LOCAL);
  if (!address) address = attributes.ipv4(IFA_ADDRESS);
  if (!address) return std::nullopt;
  return InterfaceAddress{info->ifa_index, *address};
}

namespace {

// The RTA_MULTIPATH payload is a run of rtnexthop headers, each followed by its own attributes. A
// malformed hop stops the walk but keeps the gateways already added. A hop without RTA_GATEWAY
// adds nothing.
void addNexthopGateways(std::span<const std::uint8_t> multipath,
                        std::vector<InterfaceAddress>& gateways) {
  std::size_t offset = 0;
  while (offset + sizeof(rtnexthop) <= multipath.size()) {
    rtnexthop hop;
    std::memcpy(&hop, multipath.data() + offset, sizeof hop);
    if (hop.rtnh_len < sizeof hop || offset + hop.rtnh_len > multipath.size()) return;
    Attributes attributes(multipath.data() + offset + RTNH_LENGTH(0),
                          hop.rtnh_len - RTNH_LENGTH(0));
    if (auto gateway = attributes.ipv4(RTA_GATEWAY)) {
      gateways.push_back({static_cast<std::uint32_t>(hop.rtnh_ifindex), *gateway});
    }
    offset += RTNH_ALIGN(hop.rtnh_len);
  }
}

}  // namespace

void readDefaultGateways(const nlmsghdr& message, std::vector<InterfaceAddress>& gateways) {
  auto route = bodyOf<rtmsg>(message);
  if (message.nlmsg_type != RTM_NEWROUTE || !route) return;
  // rtm_dst_len 0 means a prefix of length zero, the default route. Only unicast routes count.
  if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) {
    return;
  }
  Attributes attributes = Attributes::of<rtmsg>(message);
  // Tables above 255 are named only by the attribute.
  if (attributes.u32(RTA_TABLE).value_or(route->rtm_table) != RT_TABLE_MAIN) return;
  auto gateway = attributes.ipv4(RTA_GATEWAY);
  auto index = attributes.u32(RTA_OIF);
  // A single-path route carries one gateway and RTA_OIF. A multipath route adds one entry per hop.
  if (gateway && index) gateways.push_back({*index, *gateway});
  if (auto multipath = attributes.get(RTA_MULTIPATH)) addNexthopGateways(*multipath, gateways);
}

std::optional<std::vector<std::uint8_t>> readNeighbour(const nlmsghdr& message, Ipv4 address) {
  // Incomplete and failed entries fall outside this mask, so they never yield an address.
  constexpr std::uint16_t kUsable =
      NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP;
  auto entry = bodyOf<ndmsg>(message);
  if (message.nlmsg_type != RTM_NEWNEIGH || !entry) return std::nullopt;
  if (entry->ndm_family != AF_INET || !(entry->ndm_state & kUsable)) return std::nullopt;
  Attributes attributes = Attributes::of<ndmsg>(message);
  // A message without NDA_DST compares unequal and is skipped.
  if (attributes.ipv4(NDA_DST) != address) return std::nullopt;
  // An entry without NDA_LLADDR yields an empty vector.
  return attributes.bytes(NDA_LLADDR);
}

WithError<std::vector<Link>> dumpLinks(Netlink& netlink) {
  ifinfomsg request{};
  request.ifi_family = AF_UNSPEC;
  Request message(RTM_GETLINK, NLM_F_DUMP, request);
  std::vector<Link> links;
  // The error comes back with whatever links were gathered before it, and the other dumps do the
  // same.
  Error error = netlink.exchange(message, [&](const nlmsghdr& reply) {
    if (auto link = readLink(reply)) links.push_back(std::move(*link));
  });
  return {std::move(links), error};
}

WithError<std::vector<InterfaceAddress>> dumpAddresses(Netlink& netlink) {
  ifaddrmsg request{};
  // Asks for IPv4 only. readAddress still checks the family of each message.
  request.ifa_family = AF_INET;
  Request message(RTM_GETADDR, NLM_F_DUMP, request);
  std::vector<InterfaceAddress> addresses;
  Error error = netlink.exchange(message, [&](const nlmsghdr& reply) {
    if (auto address = readAddress(reply)) addresses.push_back(*address);
  });
  return {std::move(addresses), error};
}

WithError<std::vector<InterfaceAddress>> dumpDefaultGateways(Netlink& netlink) {
  rtmsg request{};
  request.rtm_family = AF_INET;
  Request message(RTM_GETROUTE, NLM_F_DUMP, request);
  std::vector<InterfaceAddress> gateways;
  Error error = netlink.exchange(
      message, [&](const nlmsghdr& reply) { readDefaultGateways(reply, gateways); });
  return {std::move(gateways), error};
}

WithError<std::vector<std::uint8_t>> neighbourAddress(Netlink& netlink, Ipv4 address) {
  ndmsg request{};
  request.ndm_family = AF_INET;
  Request message(RTM_GETNEIGH, NLM_F_DUMP, request);
  std::vector<std::uint8_t> found;
  Error error = netlink.exchange(message, [&](const nlmsghdr& reply) {
    // The first usable match wins. Later messages are still read, because exchange drains the
    // whole dump.
    if (!found.empty()) return;
    if (auto hardware = readNeighbour(reply, address)) found = std::move(*hardware);
  });
  return {std::move(found), error};
}

}  // namespace vexo::netinfo::netlink
