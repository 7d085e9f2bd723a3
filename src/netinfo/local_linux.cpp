/*
 * Implements LocalSystem on Linux. readAdapterTable opens one netlink socket, dumps links, IPv4
 * addresses and default gateways, and builds one SystemAdapter per link, joining them by interface
 * index. DNS servers come from systemd-resolved's per-link file, or else from resolv.conf, and the
 * model comes from sysfs. routeSource uses a connected UDP socket and bestInterface a netlink
 * route query. sendArp reads the neighbour table, prompts the kernel with a datagram when the
 * entry is missing, and polls until a deadline. Each call opens its own sockets.
 */
#include "base/fd_linux.h"
#include "netinfo/local.h"
#include "netinfo/netlink_linux.h"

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

using netlink::Attributes;
using netlink::InterfaceAddress;
using netlink::Link;
using netlink::Netlink;
using netlink::Request;

// A Windows ARP request gives up after about this long; so do we.
constexpr auto kArpWait = std::chrono::seconds(3);
// Over the three-second wait this allows about sixty polls of the neighbour table.
constexpr auto kArpPollInterval = std::chrono::milliseconds(50);
constexpr std::uint16_t kDiscardPort = 9;

constexpr const char* kResolvConf = "/etc/resolv.conf";
// The files in this folder are named by interface index.
constexpr const char* kResolvedLinks = "/run/systemd/resolve/netif/";
constexpr const char* kSysClassNet = "/sys/class/net/";

using Fd = posix::UniqueFd;

// The Ipv4 bytes are already in network order and are copied as they are; only the port needs
// htons.
sockaddr_in socketAddress(Ipv4 address, std::uint16_t port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  std::memcpy(&out.sin_addr, address.bytes.data(), address.bytes.size());
  return out;
}

// ---- Files ----

std::optional<std::string> readFile(const std::string& path) {
  // A missing or unreadable file gives none.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Strips the newline sysfs appends, so "3\n" compares equal to "3"; a missing file gives an empty
// text.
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
    // Blank lines, comment lines and other keywords are skipped, and only the first address on a
    // nameserver line is taken.
    if (!(words >> keyword >> server) || keyword != "nameserver") continue;
    if (auto address = parseServer(server)) servers.push_back(*address);
  }
  return servers;
}

// The servers systemd-resolved uses for one link; none when it keeps no
// servers of its own for it.
std::optional<std::vector<IpAddress>> resolvedLinkServers(std::uint32_t index) {
  // A missing file, or one with no parsable servers, gives none, so the caller falls back to
  // resolv.conf.
  auto text = readFile(kResolvedLinks + std::to_string(index));
  if (!text) return std::nullopt;
  std::vector<IpAddress> servers;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    // Addresses from every SERVERS= line are gathered, in file order.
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
    // With an error_code this does not throw; the last part of the link target is the driver's
    // name.
    auto driver = std::filesystem::read_symlink(folder + "/device/driver", error);
    if (!error && !driver.filename().empty()) return driver.filename().string();
    std::string vendor = firstLine(folder + "/device/vendor");
    std::string device = firstLine(folder + "/device/device");
    // "0x1234" becomes "1234", so the ids read as vendor:device.
    auto bare = [](std::string id) { return id.starts_with("0x") ? id.substr(2) : id; };
    if (!vendor.empty() && !device.empty()) return bare(vendor) + ":" + bare(device);
  }
  return link.kind;
}

// ---- Records ----

bool isLoopback(const Link& link) {
  return (link.flags & IFF_LOOPBACK) || link.hardwareType == ARPHRD_LOOPBACK;
}

AdapterKind adapterKind(const Link& link) {
  if (isLoopback(link)) return AdapterKind::Loopback;
  switch (link.hardwareType) {
    case ARPHRD_ETHER:
      return AdapterKind::Ethernet;
    case ARPHRD_PPP:
      return AdapterKind::Ppp;
    case ARPHRD_NONE:
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_IP6GRE:
      return AdapterKind::Tunnel;
    default:
      return AdapterKind::Other;
  }
}

// Many virtual devices never report an operational state and stay
// "unknown" while they work; for them up and running is what counts.
AdapterState adapterState(const Link& link) {
  if (link.operState == IF_OPER_UP) return AdapterState::Up;
  // Both flags must be set; administratively up but not running stays Down.
  const unsigned working = IFF_UP | IFF_RUNNING;
  if (link.operState == IF_OPER_UNKNOWN && (link.flags & working) == working)
    return AdapterState::Up;
  return AdapterState::Down;
}

std::vector<std::uint8_t> physicalAddress(const Link& link) {
  bool allZero =
      std::all_of(link.address.begin(), link.address.end(), [](auto b) { return b == 0; });
  // Only the all-zero address of a loopback is dropped; other all-zero addresses are kept.
  if (isLoopback(link) && allZero) return {};
  return link.address;
}

// Serves both unicast addresses and gateways, picking those of one interface index.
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
  // The three dumps run in turn on one socket, and the first error aborts the whole table.
  if (Error error = netlink.open()) return {{}, error};
  auto links = dumpLinks(netlink);
  if (links.error) return {{}, links.error};
  auto addresses = dumpAddresses(netlink);
  if (addresses.error) return {{}, addresses.error};
  auto gateways = dumpDefaultGateways(netlink);
  if (gateways.error) return {{}, gateways.error};
  // Read once and shared by every link that has no servers of its own in resolved; a missing file
  // gives an empty list.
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
    record.Kind = adapterKind(link);
    record.State = adapterState(link);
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
  WithError<std::vector<SystemAdapter>> readAdapters() override { return readAdapterTable(); }

  // Connecting a UDP socket sends nothing, but it makes the kernel choose a route and a source
  // address, which getsockname then reads. connect fails when there is no route.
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
    // A 32-bit prefix asks about the single destination address, not a network.
    request.rtm_dst_len = 32;
    Request message(RTM_GETROUTE, 0, request);
    message.addAttribute(RTA_DST, destination.bytes.data(), destination.bytes.size());
    std::optional<std::uint32_t> index;
    Error error = netlink.exchange(message, [&](const nlmsghdr& reply) {
      // Only an RTM_NEWROUTE reply sets the index; when none arrives, the result is none.
      if (reply.nlmsg_type == RTM_NEWROUTE) index = Attributes::of<rtmsg>(reply).u32(RTA_OIF);
    });
    if (error) return std::nullopt;
    return index;
  }

  // Every call has its own sockets, so calls may run side by side.
  ArpReply sendArp(Ipv4 address) override {
    Netlink netlink;
    // Errors here are reported as failure; unavailable is never set on Linux.
    if (Error error = netlink.open()) return {{}, error, {}};
    auto entry = neighbourAddress(netlink, address);
    if (entry.error) return {{}, entry.error, {}};
    if (!entry.value.empty()) return {{}, {}, std::move(entry.value)};

    // The entry is missing, so the kernel is prompted, then the table is polled every 50 ms; each
    // poll sleeps before it reads.
    provokeResolution(address);
    const auto deadline = std::chrono::steady_clock::now() + kArpWait;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kArpPollInterval);
      entry = neighbourAddress(netlink, address);
      if (entry.error) return {{}, entry.error, {}};
      if (!entry.value.empty()) return {{}, {}, std::move(entry.value)};
    }
    // An all-empty reply makes arpLookup report that no reply came.
    return {};  // No reply.
  }

  std::string hostName() override {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer keeps a terminating zero even when gethostname
    // truncates without writing one.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
  }
};

}  // namespace

std::unique_ptr<LocalSystem> NewLocalSystem() {
  return std::make_unique<LinuxSystem>();
}

}  // namespace vexo::netinfo
