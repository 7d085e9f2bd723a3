#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "netinfo/address.h"
#include "netinfo/info.h"

// Collection of this computer's adapters. The logic (which adapters count,
// which one is the Internet adapter, ordering, ARP side by side, errors) is
// written once here; the operating system is reached only through the
// small `LocalSystem` interface, one implementation per platform.
namespace vexo::netinfo {

// Whether an adapter can carry traffic now. Each platform maps its own
// states to these: every state but its "up" is `Down`.
enum class AdapterState { Down, Up };

// What an adapter is, as far as the collection tells them apart. Each
// platform maps its own types to these.
enum class AdapterKind { Other, Loopback, Ethernet, Ppp, Tunnel };

// One record of the system's adapter table, with the members the
// collection reads.
struct SystemAdapter {
  std::uint32_t IfIndex = 0;
  std::string FriendlyName;
  std::string Description;
  std::vector<std::uint8_t> PhysicalAddress;
  std::vector<IpAddress> Unicast;   // In the system's order.
  std::vector<IpAddress> Dns;       // In the system's order.
  std::vector<IpAddress> Gateways;  // Default gateways, in the system's order.
  AdapterKind Kind = AdapterKind::Other;
  AdapterState State = AdapterState::Down;
};

// The outcome of one ARP request.
struct ArpReply {
  Error unavailable;                          // The ARP function itself cannot be used.
  Error failure;                              // The request failed; the system's error.
  std::vector<std::uint8_t> hardwareAddress;  // Empty: no reply.
};

// The operating-system operations the collection rests on.
class LocalSystem {
 public:
  virtual ~LocalSystem() = default;
  // The whole adapter table; the error names the system call that failed.
  virtual WithError<std::vector<SystemAdapter>> readAdapters() = 0;
  // The local address of a UDP socket connected (nothing sent) to the
  // destination; none when that fails.
  virtual std::optional<IpAddress> routeSource(Ipv4 destination, std::uint16_t port) = 0;
  // The interface of the best route to the destination; none on failure.
  virtual std::optional<std::uint32_t> bestInterface(Ipv4 destination) = 0;
  // May be called from several threads at once.
  virtual ArpReply sendArp(Ipv4 address) = 0;
  // The computer's DNS host name; empty when unknown.
  virtual std::string hostName() = 0;
};

// The operations of the machine the program runs on.
std::unique_ptr<LocalSystem> NewLocalSystem();

// A public resolver's address: it only names a destination on the
// Internet to the routing table and is never contacted.
inline constexpr Ipv4 kOutsideAddress{{8, 8, 8, 8}};

// The whole collection: host name, adapters, the Internet adapter first.
Info collectLocal();
Info collectLocal(LocalSystem& system);

// The parts, exposed for tests.
void collectLocalInto(LocalSystem& system, Info& info);
Adapter toAdapter(const SystemAdapter& record);
std::optional<Ipv4> outboundIP(LocalSystem& system);
std::optional<Ipv4> firstGatewayV4(const SystemAdapter& record);
std::vector<std::string> moveToFront(const std::vector<std::string>& items,
                                     std::optional<Ipv4> address);
WithError<std::string> arpLookup(LocalSystem& system, Ipv4 address);
std::string formatMAC(const std::vector<std::uint8_t>& bytes);

}  // namespace vexo::netinfo
