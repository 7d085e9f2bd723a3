#include "base/fd_linux.h"
#include "netinfo/local.h"

#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

namespace vexo::netinfo {
namespace {

// Adapter types in the numbering the collection uses.
constexpr std::uint32_t kIfTypeOther = 1;
constexpr std::uint32_t kIfTypeEthernet = 6;
constexpr std::uint32_t kIfTypePpp = 23;
constexpr std::uint32_t kIfTypeTunnel = 131;
constexpr std::uint32_t kOperStatusDown = 2;

// A Windows ARP request gives up after about this long; so do we.
constexpr auto kArpWait = std::chrono::seconds(3);
constexpr auto kArpPollInterval = std::chrono::milliseconds(50);
constexpr std::uint16_t kDiscardPort = 9;

// The kernel always answers; this only turns a lost answer into an error.
constexpr time_t kNetlinkReceiveSeconds = 5;
constexpr std::size_t kNetlinkFirstBuffer = 32 * 1024;
constexpr std::size_t kNetlinkMaxBuffer = 1024 * 1024;

constexpr const char* kResolvConf = "/etc/resolv.conf";
constexpr const char* kResolvedLinks = "/run/systemd/resolve/netif/";
constexpr const char* kSysClassNet = "/sys/class/net/";

Error systemError(int code) {
  return Error::make(std::system_category().message(code));
}

using Fd = posix::UniqueFd;

sockaddr_in socketAddress(Ipv4 address, std::uint16_t port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  std::memcpy(&out.sin_addr, address.bytes.data(), address.bytes.size());
  return out;
}

std::optional<Ipv4> ipv4From(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 4) return std::nullopt;
  return Ipv4{{bytes[0], bytes[1], bytes[2], bytes[3]}};
}

// ---- Netlink messages ----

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

// A route-netlink socket that sends one request at a time and reads its
// whole answer. One per thread: nothing in it is shared.
class Netlink {
 public:
  using Visitor = std::function<void(const nlmsghdr&)>;

  Error open() {
    fd_ = Fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd_.valid()) return systemError(errno);
    timeval limit{kNetlinkReceiveSeconds, 0};
    if (::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
      return systemError(errno);
    }
    buffer_.resize(kNetlinkFirstBuffer);
    return {};
  }

  // Sends the request and passes each message of the answer to `visit`,
  // until a dump ends or the single reply has come.
  Error exchange(Request& request, const Visitor& visit) {
    const std::uint32_t sequence = ++sequence_;
    std::span<const std::uint8_t> bytes = request.seal(sequence);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
      return systemError(errno);
    }
    for (;;) {
      auto received = receive();
      if (received.error) return received.error;
      bool finished = false;
      Error error = readMessages(received.value, sequence, visit, finished);
      if (error || finished) return error;
    }
  }

 private:
  // Reads one datagram whole, growing the buffer when the datagram needs it.
  WithError<std::size_t> receive() {
    for (;;) {
      ssize_t size = ::recv(fd_.get(), buffer_.data(), buffer_.size(), MSG_PEEK | MSG_TRUNC);
      if (size < 0 && errno == EINTR) continue;
      if (size < 0) return {0, systemError(errno)};
      if (static_cast<std::size_t>(size) > buffer_.size()) {
        if (static_cast<std::size_t>(size) > kNetlinkMaxBuffer) {
          return {0, Error::make("netlink answer too large")};
        }
        buffer_.resize(static_cast<std::size_t>(size));
        continue;
      }
      size = ::recv(fd_.get(), buffer_.data(), buffer_.size(), 0);
      if (size < 0 && errno == EINTR) continue;
      if (size < 0) return {0, systemError(errno)};
      return {static_cast<std::size_t>(size), {}};
    }
  }

  Error readMessages(std::size_t length, std::uint32_t sequence, const Visitor& visit,
                     bool& finished) {
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= length) {
      const auto* message = reinterpret_cast<const nlmsghdr*>(buffer_.data() + offset);
      if (message->nlmsg_len < sizeof(nlmsghdr) || offset + message->nlmsg_len > length) {
        return Error::make("malformed netlink answer");
      }
      offset += NLMSG_ALIGN(message->nlmsg_len);
      // A late answer to an earlier request on this socket.
      if (message->nlmsg_seq != sequence) continue;
      if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) {
        finished = true;
        return answerError(*message);
      }
      visit(*message);
      if (!(message->nlmsg_flags & NLM_F_MULTI)) {
        finished = true;
        return {};
      }
    }
    return {};
  }

  // The error code an end or error message carries; zero is success.
  static Error answerError(const nlmsghdr& message) {
    int code = 0;
    if (message.nlmsg_len >= NLMSG_LENGTH(sizeof code)) {
      std::memcpy(&code, NLMSG_DATA(&message), sizeof code);
    }
    return code < 0 ? systemError(-code) : Error{};
  }

  Fd fd_;
  std::uint32_t sequence_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// ---- What the kernel reports ----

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

WithError<std::vector<Link>> dumpLinks(Netlink& netlink) {
  ifinfomsg request{};
  request.ifi_family = AF_UNSPEC;
  Request message(RTM_GETLINK, NLM_F_DUMP, request);
  std::vector<Link> links;
  Error error = netlink.exchange(message, [&](const nlmsghdr& reply) {
    auto info = bodyOf<ifinfomsg>(reply);
    if (reply.nlmsg_type != RTM_NEWLINK || !info) return;
    Attributes attributes = Attributes::of<ifinfomsg>(reply);
    Link link;
    link.index = static_cast<std::uint32_t>(info->ifi_index);
    link.name = attributes.text(IFLA_IFNAME);
    link.flags = info->ifi_flags;
    link.hardwareType = info->ifi_type;
    link.operState = attributes.u8(IFLA_OPERSTATE).value_or(IF_OPER_UNKNOWN);
    link.address = attributes.bytes(IFLA_ADDRESS);
    if (auto linkInfo = attributes.get(IFLA_LINKINFO)) {
      link.kind = Attributes(*linkInfo).text(IFLA_INFO_KIND);
    }
    links.push_back(std::move(link));
  });
  return {std::move(links), error};
}

// The IPv4 addresses of all interfaces, in the kernel's order.
WithError<std::vector<InterfaceAddress>> dumpAddresses(Netlink& netlink) {
  ifaddrmsg request{};
  request.ifa_family = AF_INET;
  Request message(RTM_GETADDR, NLM_F_DUMP, request);
  std::vector<InterfaceAddress> addresses;
  Error error = netlink.exchange(message, [&](const nlmsghdr& reply) {
    auto info = bodyOf<ifaddrmsg>(reply);
    if (reply.nlmsg_type != RTM_NEWADDR || !info || info->ifa_family != AF_INET) return;
    Attributes attributes = Attributes::of<ifaddrmsg>(reply);
    // On a point-to-point link IFA_ADDRESS is the peer; IFA_LOCAL is ours.
    auto address = attributes.ipv4(IFA_LOCAL);
    if (!address) address = attributes.ipv4(IFA_ADDRESS);
    if (address) addresses.push_back({info->ifa_index, *address});
  });
  return {std::move(addresses), error};
}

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

// The gateways of the main table's IPv4 default routes, each with the
// interface it leaves through, in the kernel's order.
WithError<std::vector<InterfaceAddress>> dumpDefaultGateways(Netlink& netlink) {
  rtmsg request{};
  request.rtm_family = AF_INET;
  Request message(RTM_GETROUTE, NLM_F_DUMP, request);
  std::vector<InterfaceAddress> gateways;
  Error error = netlink.exchange(message, [&](const nlmsghdr& reply) {
    auto route = bodyOf<rtmsg>(reply);
    if (reply.nlmsg_type != RTM_NEWROUTE || !route) return;
    if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) {
      return;
    }
    Attributes attributes = Attributes::of<rtmsg>(reply);
    // Tables above 255 are named only by the attribute.
    if (attributes.u32(RTA_TABLE).value_or(route->rtm_table) != RT_TABLE_MAIN) return;
    auto gateway = attributes.ipv4(RTA_GATEWAY);
    auto index = attributes.u32(RTA_OIF);
    if (gateway && index) gateways.push_back({*index, *gateway});
    if (auto multipath = attributes.get(RTA_MULTIPATH)) addNexthopGateways(*multipath, gateways);
  });
  return {std::move(gateways), error};
}

// The hardware address the neighbour table holds for the address; empty
// while there is no usable entry.
WithError<std::vector<std::uint8_t>> neighbourAddress(Netlink& netlink, Ipv4 address) {
  constexpr std::uint16_t kUsable =
      NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP;
  ndmsg request{};
  request.ndm_family = AF_INET;
  Request message(RTM_GETNEIGH, NLM_F_DUMP, request);
  std::vector<std::uint8_t> found;
  Error error = netlink.exchange(message, [&](const nlmsghdr& reply) {
    auto entry = bodyOf<ndmsg>(reply);
    if (!found.empty() || reply.nlmsg_type != RTM_NEWNEIGH || !entry) return;
    if (entry->ndm_family != AF_INET || !(entry->ndm_state & kUsable)) return;
    Attributes attributes = Attributes::of<ndmsg>(reply);
    if (attributes.ipv4(NDA_DST) != address) return;
    found = attributes.bytes(NDA_LLADDR);
  });
  return {std::move(found), error};
}

// ---- Files ----

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string firstLine(const std::string& path) {
  std::string text = readFile(path).value_or("");
  return text.substr(0, text.find('\n'));
}

// A DNS server as resolver files write it: a bare address, or resolved's
// "address:port", "[v6]:port", "address%zone" and "...#server-name" forms.
std::optional<IpAddress> parseServer(std::string_view token) {
  token = token.substr(0, token.find('#'));
  if (token.starts_with('[')) {
    token = token.substr(1, token.find(']') - 1);
  } else if (std::count(token.begin(), token.end(), ':') == 1) {
    token = token.substr(0, token.find(':'));
  }
  token = token.substr(0, token.find('%'));
  if (auto v4 = parseIpv4(token)) return IpAddress::v4(*v4);
  if (auto v6 = parseIpv6(token)) return IpAddress::v6(*v6);
  return std::nullopt;
}

// The `nameserver` lines of the resolver configuration, in file order.
std::vector<IpAddress> resolvConfServers(const std::string& text) {
  std::vector<IpAddress> servers;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword, server;
    if (!(words >> keyword >> server) || keyword != "nameserver") continue;
    if (auto address = parseServer(server)) servers.push_back(*address);
  }
  return servers;
}

// The servers systemd-resolved uses for one link; none when it keeps no
// servers of its own for it.
std::optional<std::vector<IpAddress>> resolvedLinkServers(std::uint32_t index) {
  auto text = readFile(kResolvedLinks + std::to_string(index));
  if (!text) return std::nullopt;
  std::vector<IpAddress> servers;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("SERVERS=")) continue;
    std::istringstream words(line.substr(std::strlen("SERVERS=")));
    std::string word;
    while (words >> word) {
      if (auto address = parseServer(word)) servers.push_back(*address);
    }
  }
  if (servers.empty()) return std::nullopt;
  return servers;
}

// The model as sysfs tells it: the driver's name, else the bus ids, else
// the kind of a virtual device.
std::string describe(const Link& link) {
  const std::string folder = kSysClassNet + link.name;
  // sysfs shows the interfaces of the namespace it was mounted in, which
  // need not be ours: trust it only for the interface with our index.
  if (firstLine(folder + "/ifindex") == std::to_string(link.index)) {
    std::error_code error;
    auto driver = std::filesystem::read_symlink(folder + "/device/driver", error);
    if (!error && !driver.filename().empty()) return driver.filename().string();
    std::string vendor = firstLine(folder + "/device/vendor");
    std::string device = firstLine(folder + "/device/device");
    auto bare = [](std::string id) { return id.starts_with("0x") ? id.substr(2) : id; };
    if (!vendor.empty() && !device.empty()) return bare(vendor) + ":" + bare(device);
  }
  return link.kind;
}

// ---- Records ----

bool isLoopback(const Link& link) {
  return (link.flags & IFF_LOOPBACK) || link.hardwareType == ARPHRD_LOOPBACK;
}

std::uint32_t ifType(const Link& link) {
  if (isLoopback(link)) return kIfTypeSoftwareLoopback;
  switch (link.hardwareType) {
    case ARPHRD_ETHER:
      return kIfTypeEthernet;
    case ARPHRD_PPP:
      return kIfTypePpp;
    case ARPHRD_NONE:
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_IP6GRE:
      return kIfTypeTunnel;
    default:
      return kIfTypeOther;
  }
}

// Many virtual devices never report an operational state and stay
// "unknown" while they work; for them up and running is what counts.
std::uint32_t operStatus(const Link& link) {
  if (link.operState == IF_OPER_UP) return kOperStatusUp;
  const unsigned working = IFF_UP | IFF_RUNNING;
  if (link.operState == IF_OPER_UNKNOWN && (link.flags & working) == working) return kOperStatusUp;
  return kOperStatusDown;
}

std::vector<std::uint8_t> physicalAddress(const Link& link) {
  bool allZero =
      std::all_of(link.address.begin(), link.address.end(), [](auto b) { return b == 0; });
  if (isLoopback(link) && allZero) return {};
  return link.address;
}

std::vector<IpAddress> ofInterface(const std::vector<InterfaceAddress>& addresses,
                                   std::uint32_t index) {
  std::vector<IpAddress> out;
  for (const InterfaceAddress& a : addresses) {
    if (a.index == index) out.push_back(IpAddress::v4(a.address));
  }
  return out;
}

WithError<std::vector<SystemAdapter>> readAdapterTable() {
  Netlink netlink;
  if (Error error = netlink.open()) return {{}, error};
  auto links = dumpLinks(netlink);
  if (links.error) return {{}, links.error};
  auto addresses = dumpAddresses(netlink);
  if (addresses.error) return {{}, addresses.error};
  auto gateways = dumpDefaultGateways(netlink);
  if (gateways.error) return {{}, gateways.error};
  const std::vector<IpAddress> systemServers =
      resolvConfServers(readFile(kResolvConf).value_or(""));

  std::vector<SystemAdapter> records;
  for (const Link& link : links.value) {
    SystemAdapter record;
    record.IfIndex = link.index;
    record.FriendlyName = link.name;
    record.Description = describe(link);
    record.PhysicalAddress = physicalAddress(link);
    record.Unicast = ofInterface(addresses.value, link.index);
    record.Gateways = ofInterface(gateways.value, link.index);
    record.Dns = resolvedLinkServers(link.index).value_or(systemServers);
    record.IfType = ifType(link);
    record.OperStatus = operStatus(link);
    records.push_back(std::move(record));
  }
  return {std::move(records), {}};
}

// Sends one empty datagram to the discard port so that the kernel starts
// resolving the address; whether it leaves does not matter.
void provokeResolution(Ipv4 address) {
  Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return;
  sockaddr_in to = socketAddress(address, kDiscardPort);
  (void)::sendto(fd.get(), "", 0, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

class LinuxSystem : public LocalSystem {
 public:
  // Linux has no buffer to size: the table is read whole.
  AdapterTableRead readAdapters(std::size_t) override {
    auto table = readAdapterTable();
    if (table.error) return {AdapterTableRead::Status::Failed, {}, 0, table.error};
    return {AdapterTableRead::Status::Ok, std::move(table.value), 0, {}};
  }

  std::optional<IpAddress> routeSource(Ipv4 destination, std::uint16_t port) override {
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return std::nullopt;
    sockaddr_in to = socketAddress(destination, port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return std::nullopt;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET) {
      return std::nullopt;
    }
    Ipv4 address;
    std::memcpy(address.bytes.data(), &local.sin_addr, address.bytes.size());
    return IpAddress::v4(address);
  }

  // Asks the kernel which route it would take, as `ip route get` does.
  std::optional<std::uint32_t> bestInterface(Ipv4 destination) override {
    Netlink netlink;
    if (netlink.open()) return std::nullopt;
    rtmsg request{};
    request.rtm_family = AF_INET;
    request.rtm_dst_len = 32;
    Request message(RTM_GETROUTE, 0, request);
    message.addAttribute(RTA_DST, destination.bytes.data(), destination.bytes.size());
    std::optional<std::uint32_t> index;
    Error error = netlink.exchange(message, [&](const nlmsghdr& reply) {
      if (reply.nlmsg_type == RTM_NEWROUTE) index = Attributes::of<rtmsg>(reply).u32(RTA_OIF);
    });
    if (error) return std::nullopt;
    return index;
  }

  // Every call has its own sockets, so calls may run side by side.
  ArpReply sendArp(Ipv4 address) override {
    Netlink netlink;
    if (Error error = netlink.open()) return {{}, error, {}};
    auto entry = neighbourAddress(netlink, address);
    if (entry.error) return {{}, entry.error, {}};
    if (!entry.value.empty()) return {{}, {}, std::move(entry.value)};

    provokeResolution(address);
    const auto deadline = std::chrono::steady_clock::now() + kArpWait;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kArpPollInterval);
      entry = neighbourAddress(netlink, address);
      if (entry.error) return {{}, entry.error, {}};
      if (!entry.value.empty()) return {{}, {}, std::move(entry.value)};
    }
    return {};  // No reply.
  }

  std::string hostName() override {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
  }
};

}  // namespace

std::unique_ptr<LocalSystem> NewLocalSystem() {
  return std::make_unique<LinuxSystem>();
}

}  // namespace vexo::netinfo
