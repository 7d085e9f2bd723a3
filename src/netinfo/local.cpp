/*
 * Builds the Info for this computer through a LocalSystem. The adapter table is read, the record
 * carrying the default route is picked, and each up, non-loopback record becomes an Adapter with
 * its IPv4 addresses, first gateway and DNS servers. Then each gateway's MAC is looked up by ARP,
 * one thread per gateway. collectLocal stamps the time and host name before collectLocalInto fills
 * in adapters and errors. A failed table read leaves no adapters and only a "local" error.
 */
#include "netinfo/local.h"

#include <system_error>
#include <thread>

#include "base/format.h"

namespace vexo::netinfo {
namespace {

// Matches plain and IPv4-mapped addresses alike; the first record in table order wins.
std::optional<std::size_t> findByIP(const std::vector<SystemAdapter>& records, Ipv4 address) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (const IpAddress& a : records[i].Unicast) {
      if (a.asIpv4() == address) return i;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> findByIndex(const std::vector<SystemAdapter>& records,
                                       std::uint32_t index) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].IfIndex == index) return i;
  }
  return std::nullopt;
}

// IPv6 addresses other than the mapped form are dropped.
std::vector<std::string> ipv4Texts(const std::vector<IpAddress>& addresses) {
  std::vector<std::string> texts;
  for (const IpAddress& a : addresses) {
    if (auto v4 = a.asIpv4()) texts.push_back(v4->text());
  }
  return texts;
}

}  // namespace

// Uppercase hex pairs joined by '-': {0x00,0x1A,0xFF} gives "00-1A-FF", and no bytes gives an
// empty text.
std::string formatMAC(const std::vector<std::uint8_t>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += '-';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

std::vector<std::string> moveToFront(const std::vector<std::string>& items,
                                     std::optional<Ipv4> address) {
  if (!address) return items;
  std::string wanted = address->text();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] != wanted) continue;
    std::vector<std::string> out{items[i]};
    for (std::size_t k = 0; k < items.size(); ++k)
      if (k != i) out.push_back(items[k]);
    return out;
  }
  return items;
}

std::optional<Ipv4> firstGatewayV4(const SystemAdapter& record) {
  for (const IpAddress& a : record.Gateways) {
    auto v4 = a.asIpv4();
    if (v4 && !v4->isUnspecified()) return v4;
  }
  return std::nullopt;
}

// The hardware address is cut to at most eight bytes before formatting. GatewayIP stays empty when
// no usable IPv4 gateway exists.
Adapter toAdapter(const SystemAdapter& record) {
  Adapter a;
  a.IfIndex = record.IfIndex;
  a.Name = record.FriendlyName;
  a.Desc = record.Description;
  std::vector<std::uint8_t> mac = record.PhysicalAddress;
  if (mac.size() > 8) mac.resize(8);
  a.MAC = formatMAC(mac);
  a.IPs = ipv4Texts(record.Unicast);
  if (auto gateway = firstGatewayV4(record)) a.GatewayIP = gateway->text();
  a.DNS = ipv4Texts(record.Dns);
  return a;
}

std::optional<Ipv4> outboundIP(LocalSystem& system) {
  auto source = system.routeSource(kOutsideAddress, 53);
  if (!source) return std::nullopt;
  auto v4 = source->asIpv4();
  if (!v4 || v4->isUnspecified()) return std::nullopt;
  return v4;
}

// Checks run in order: unavailable is passed on as is, a failure is wrapped with a message, and an
// empty reply becomes the "no reply" error.
WithError<std::string> arpLookup(LocalSystem& system, Ipv4 address) {
  ArpReply reply = system.sendArp(address);
  if (reply.unavailable) return {{}, reply.unavailable};
  if (reply.failure) {
    return {{},
            Error::coded(say("net.arp_fail", reply.failure), ErrorKind::Generic, reply.failure)};
  }
  if (reply.hardwareAddress.empty()) return {{}, Error::coded(say("net.arp_none"))};
  std::vector<std::uint8_t> bytes = reply.hardwareAddress;
  if (bytes.size() > 8) bytes.resize(8);
  return {formatMAC(bytes), {}};
}

void collectLocalInto(LocalSystem& system, Info& info) {
  auto table = system.readAdapters();
  if (table.error) {
    info.setErr(kFieldLocal, table.error);
    return;
  }
  const std::vector<SystemAdapter>& records = table.value;

  // The record of the default route: the one holding the address a
  // connected UDP socket would send from, else the best route's interface.
  std::optional<Ipv4> outbound = outboundIP(system);
  std::optional<std::size_t> routeRecord;
  if (outbound) routeRecord = findByIP(records, *outbound);
  if (!routeRecord) {
    if (auto index = system.bestInterface(kOutsideAddress))
      routeRecord = findByIndex(records, *index);
  }
  // Without a route record the adapters are still collected, just with none marked primary.
  if (!routeRecord) info.setErr(kFieldLocal, Error::coded(say("net.no_route")));

  std::vector<Adapter> adapters;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const SystemAdapter& record = records[i];
    if (record.State != AdapterState::Up || record.Kind == AdapterKind::Loopback) continue;
    Adapter a = toAdapter(record);
    // An empty routeRecord compares unequal to every index, so at most one adapter becomes primary
    // and goes to the front.
    if (routeRecord == i) {
      a.Primary = true;
      // Puts the outbound source address first so that PrimaryIP returns it. When the record came
      // from bestInterface, that address may be absent and the order stays as it was.
      a.IPs = moveToFront(a.IPs, outbound);
      adapters.insert(adapters.begin(), std::move(a));
    } else {
      adapters.push_back(std::move(a));
    }
  }

  // One lookup per gateway, side by side; each task writes only its own
  // adapter, and the list is not touched until all have ended.
  std::vector<std::thread> lookups;
  for (Adapter& a : adapters) {
    if (a.GatewayIP.empty()) continue;
    auto lookup = [&system, &a] {
      // A gateway text that does not parse gets an error in place of a lookup.
      auto gateway = parseIpv4(a.GatewayIP);
      auto mac = gateway ? arpLookup(system, *gateway)
                         : WithError<std::string>{{}, Error::make("bad gateway address")};
      a.GatewayMAC = mac.value;
      a.setErr(kFieldGatewayMAC, mac.error);
    };
    try {
      // std::thread throws std::system_error when it cannot start a thread.
      lookups.emplace_back(lookup);
    } catch (const std::system_error&) {
      lookup();  // No thread to be had: ask in turn rather than not at all.
    }
  }
  for (std::thread& t : lookups)
    t.join();
  // Adapters are moved in only after every lookup has joined.
  info.Adapters = std::move(adapters);
}

Info collectLocal(LocalSystem& system) {
  Info info;
  // The timestamp is taken before any system call of the collection.
  info.CollectedAt = std::chrono::system_clock::now();
  info.Hostname = system.hostName();
  collectLocalInto(system, info);
  return info;
}

Info collectLocal() {
  auto system = NewLocalSystem();
  return collectLocal(*system);
}

}  // namespace vexo::netinfo
