#pragma once

#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/fd_linux.h"
#include "netinfo/address.h"

// A small route-netlink client: requests, the attributes of answers, one
// socket, and the few dumps the adapter collection needs.
namespace vexo::netinfo::netlink {

// The kernel always answers; this only turns a lost answer into an error.
inline constexpr time_t kReceiveSeconds = 5;
inline constexpr std::size_t kFirstBuffer = 32 * 1024;
inline constexpr std::size_t kMaxBuffer = 1024 * 1024;

Error systemError(int code);
std::optional<Ipv4> ipv4From(std::span<const std::uint8_t> bytes);

// A request: the header, the family's fixed part, then attributes.
class Request {
 public:
  template <class Body>
  Request(std::uint16_t type, std::uint16_t flags, const Body& body) : type_(type), flags_(flags) {
    bytes_.resize(NLMSG_HDRLEN);
    append(&body, sizeof body);
  }

  void addAttribute(std::uint16_t type, const void* data, std::size_t size) {
    rtattr header{static_cast<unsigned short>(RTA_LENGTH(size)), type};
    append(&header, sizeof header);
    append(data, size);
  }

  // The message with its header filled in for one sending.
  std::span<const std::uint8_t> seal(std::uint32_t sequence) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(bytes_.size());
    header.nlmsg_type = type_;
    header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags_);
    header.nlmsg_seq = sequence;
    std::memcpy(bytes_.data(), &header, sizeof header);
    return bytes_;
  }

 private:
  void append(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    bytes_.resize(NLMSG_ALIGN(bytes_.size()));
  }

  std::uint16_t type_;
  std::uint16_t flags_;
  std::vector<std::uint8_t> bytes_;
};

// The attributes in a range of bytes; a type that repeats keeps its first.
class Attributes {
 public:
  Attributes(const std::uint8_t* data, std::size_t size) {
    std::size_t offset = 0;
    while (offset + sizeof(rtattr) <= size) {
      rtattr header;
      std::memcpy(&header, data + offset, sizeof header);
      if (header.rta_len < sizeof header || offset + header.rta_len > size) break;
      std::uint16_t type = header.rta_type & NLA_TYPE_MASK;
      if (!get(type)) {
        items_.emplace_back(
            type, std::span(data + offset + RTA_LENGTH(0), header.rta_len - RTA_LENGTH(0)));
      }
      offset += RTA_ALIGN(header.rta_len);
    }
  }
  explicit Attributes(std::span<const std::uint8_t> bytes)
      : Attributes(bytes.data(), bytes.size()) {}

  // The attributes after a message's fixed part.
  template <class Body>
  static Attributes of(const nlmsghdr& message) {
    const std::size_t start = NLMSG_LENGTH(NLMSG_ALIGN(sizeof(Body)));
    const auto* base = reinterpret_cast<const std::uint8_t*>(&message);
    if (message.nlmsg_len < start) return Attributes(base, 0);
    return Attributes(base + start, message.nlmsg_len - start);
  }

  std::optional<std::span<const std::uint8_t>> get(std::uint16_t type) const {
    for (const auto& [t, data] : items_) {
      if (t == type) return data;
    }
    return std::nullopt;
  }

  std::optional<std::uint32_t> u32(std::uint16_t type) const {
    auto data = get(type);
    if (!data || data->size() < sizeof(std::uint32_t)) return std::nullopt;
    std::uint32_t value;
    std::memcpy(&value, data->data(), sizeof value);
    return value;
  }

  std::optional<std::uint8_t> u8(std::uint16_t type) const {
    auto data = get(type);
    if (!data || data->empty()) return std::nullopt;
    return (*data)[0];
  }

  std::optional<Ipv4> ipv4(std::uint16_t type) const {
    auto data = get(type);
    return data ? ipv4From(*data) : std::nullopt;
  }

  // A string attribute, without its terminating zero.
  std::string text(std::uint16_t type) const {
    auto data = get(type);
    if (!data) return {};
    std::string out(data->begin(), data->end());
    return out.substr(0, out.find('\0'));
  }

  std::vector<std::uint8_t> bytes(std::uint16_t type) const {
    auto data = get(type);
    if (!data) return {};
    return {data->begin(), data->end()};
  }

 private:
  std::vector<std::pair<std::uint16_t, std::span<const std::uint8_t>>> items_;
};

// The fixed part of a message, when the message is long enough to hold it.
template <class Body>
std::optional<Body> bodyOf(const nlmsghdr& message) {
  if (message.nlmsg_len < NLMSG_LENGTH(sizeof(Body))) return std::nullopt;
  Body body;
  std::memcpy(&body, NLMSG_DATA(&message), sizeof body);
  return body;
}

using Visitor = std::function<void(const nlmsghdr&)>;

// Passes each message of one received datagram that answers the request
// numbered `sequence` to `visit`; sets `finished` when the answer ends in
// it. A message whose length runs past the datagram is an error. The bytes
// must be aligned for nlmsghdr.
Error readMessages(std::span<const std::uint8_t> datagram, std::uint32_t sequence,
                   const Visitor& visit, bool& finished);

// A route-netlink socket that sends one request at a time and reads its
// whole answer, taking datagrams from the kernel alone. One per thread:
// nothing in it is shared.
class Netlink {
 public:
  using Visitor = netlink::Visitor;

  Error open();

  // The port the kernel gave this socket; 0 before `open`.
  std::uint32_t port() const;

  // Sends the request and passes each message of the answer to `visit`,
  // until a dump ends or the single reply has come.
  Error exchange(Request& request, const Visitor& visit);

 private:
  // Reads one datagram whole, growing the buffer when the datagram needs it.
  WithError<std::size_t> receive();

  posix::UniqueFd fd_;
  std::uint32_t sequence_ = 0;
  std::vector<std::uint8_t> buffer_;
};

struct Link {
  std::uint32_t index = 0;
  std::string name;
  unsigned flags = 0;
  unsigned short hardwareType = 0;  // ARPHRD_*
  std::uint8_t operState = IF_OPER_UNKNOWN;
  std::vector<std::uint8_t> address;
  std::string kind;  // The kind of a virtual device, such as "veth".
};

// An IPv4 address or gateway of one interface.
struct InterfaceAddress {
  std::uint32_t index = 0;
  Ipv4 address;
};

// Readers of one answer message each, apart from the socket so that canned
// messages can go through them.
std::optional<Link> readLink(const nlmsghdr& message);
std::optional<InterfaceAddress> readAddress(const nlmsghdr& message);
// Adds the gateways of an IPv4 default route of the main table.
void readDefaultGateways(const nlmsghdr& message, std::vector<InterfaceAddress>& gateways);
// The hardware address of a usable neighbour entry for the address.
std::optional<std::vector<std::uint8_t>> readNeighbour(const nlmsghdr& message, Ipv4 address);

WithError<std::vector<Link>> dumpLinks(Netlink& netlink);
// The IPv4 addresses of all interfaces, in the kernel's order.
WithError<std::vector<InterfaceAddress>> dumpAddresses(Netlink& netlink);
// The gateways of the main table's IPv4 default routes, each with the
// interface it leaves through, in the kernel's order.
WithError<std::vector<InterfaceAddress>> dumpDefaultGateways(Netlink& netlink);
// The hardware address the neighbour table holds for the address; empty
// while there is no usable entry.
WithError<std::vector<std::uint8_t>> neighbourAddress(Netlink& netlink, Ipv4 address);

}  // namespace vexo::netinfo::netlink
