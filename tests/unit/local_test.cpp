/*
 * Tests collectLocal against FakeSystem, a scripted LocalSystem whose adapter table, route source,
 * best interface, ARP replies and host name each test sets before one collection. The collection
 * reads the table, picks the adapter that holds the route's source address (or, failing that, the
 * best interface) as primary and moves it first, and filters out loopback and down records. It
 * then looks up each gateway's hardware address by ARP. The fake counts table reads and the ARP
 * calls in flight at once, so tests can check how often and how concurrently it is called. The
 * last tests cover formatMAC, moveToFront and toAdapter on their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "i18n/i18n.h"
#include "netinfo/local.h"
#include "render/info.h"
#include "render/words.h"

namespace vexo::netinfo {
namespace {

// Builds an IPv4 address from its four bytes, in order.
IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return IpAddress::v4(Ipv4{{a, b, c, d}});
}

// Builds the IPv4-mapped IPv6 form, ::ffff:a.b.c.d.
IpAddress mapped(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return IpAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d});
}

// An up Ethernet record with generated details. The MAC's last byte is the index, so index 7 gives
// "00-1A-2B-3C-4D-07".
SystemAdapter record(std::uint32_t index, std::string name, std::vector<IpAddress> unicast,
                     std::vector<IpAddress> gateways = {}) {
  SystemAdapter r;
  r.IfIndex = index;
  r.FriendlyName = std::move(name);
  r.Description = "Model " + r.FriendlyName;
  r.PhysicalAddress = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, static_cast<std::uint8_t>(index)};
  r.Unicast = std::move(unicast);
  r.Gateways = std::move(gateways);
  // Includes an fe80 IPv6 server between two IPv4 ones; the collected DNS list keeps only the IPv4
  // servers, in order.
  r.Dns = {v4(192, 168, 1, 53), IpAddress::v6({0xFE, 0x80}), v4(8, 8, 4, 4)};
  r.Kind = AdapterKind::Ethernet;
  r.State = AdapterState::Up;
  return r;
}

// A scripted system: the adapter table, the route answers and ARP replies
// are set by the test.
class FakeSystem : public LocalSystem {
 public:
  // Returned on every read. reads counts the reads, so a test can check that the table is read
  // once.
  WithError<std::vector<SystemAdapter>> adapters;
  int reads = 0;
  // Empty unless a test sets it; the collection then has no route source.
  std::optional<IpAddress> source;
  std::optional<std::uint32_t> best;
  // Keyed by dotted text. An address with no entry gets a default ArpReply, which renders as "No
  // ARP reply".
  std::map<std::string, ArpReply> arp;
  std::chrono::milliseconds arpDelay{0};
  std::string host = "PC-1";

  // Count of sendArp calls running now, and the highest count seen.
  std::atomic<int> arpInFlight{0};
  std::atomic<int> arpMostInFlight{0};

  WithError<std::vector<SystemAdapter>> readAdapters() override {
    ++reads;
    return adapters;
  }
  std::optional<IpAddress> routeSource(Ipv4 destination, std::uint16_t port) override {
    EXPECT_EQ(destination, kOutsideAddress);
    EXPECT_EQ(port, 53);
    return source;
  }
  std::optional<std::uint32_t> bestInterface(Ipv4) override { return best; }
  ArpReply sendArp(Ipv4 address) override {
    // On failure compare_exchange_weak reloads most, so the loop stops once the stored maximum is
    // at least now.
    int now = ++arpInFlight;
    int most = arpMostInFlight.load();
    while (now > most && !arpMostInFlight.compare_exchange_weak(most, now)) {
    }
    // The delay comes before the lock, so delays of concurrent calls overlap; the mutex guards
    // only the map lookup.
    std::this_thread::sleep_for(arpDelay);
    --arpInFlight;
    std::lock_guard lock(mutex_);
    auto it = arp.find(address.text());
    if (it == arp.end()) return {};
    return it->second;
  }
  std::string hostName() override { return host; }

  // Sets the table with no error.
  void table(std::vector<SystemAdapter> records) { adapters = {std::move(records), {}}; }

 private:
  std::mutex mutex_;
};

class CollectTest : public ::testing::Test {
 protected:
  // English, so rendered error texts match the tests' literals.
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }

  std::string localError(const Info& info) {
    auto it = info.Errs.find(kFieldLocal);
    return it == info.Errs.end() ? "" : render::words(it->second);
  }

  FakeSystem system_;
};

// Wi-Fi is first in the table, but Ethernet holds the route source 192.168.1.20. Ethernet
// therefore becomes first and primary, and .20 is moved ahead of .9.
TEST_F(CollectTest, SecondAdapterWithTheDefaultRouteComesFirst) {
  system_.table({record(3, "Wi-Fi", {v4(10, 0, 0, 5)}, {v4(10, 0, 0, 1)}),
                 record(7, "Ethernet", {v4(192, 168, 1, 9), v4(192, 168, 1, 20)},
                        {v4(0, 0, 0, 0), v4(192, 168, 1, 1)})});
  system_.source = v4(192, 168, 1, 20);
  system_.arp["192.168.1.1"] = ArpReply{{}, {}, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  system_.arp["10.0.0.1"] = ArpReply{{}, {}, {1, 2, 3, 4, 5, 6}};

  Info info = collectLocal(system_);
  EXPECT_EQ(info.Hostname, "PC-1");
  EXPECT_TRUE(info.Errs.empty());
  ASSERT_EQ(info.Adapters.size(), 2u);
  const Adapter& first = info.Adapters[0];
  EXPECT_EQ(first.Name, "Ethernet");
  EXPECT_TRUE(first.Primary);
  EXPECT_EQ(first.IPs, (std::vector<std::string>{"192.168.1.20", "192.168.1.9"}));
  EXPECT_EQ(first.GatewayIP, "192.168.1.1");  // 0.0.0.0 is passed over.
  EXPECT_EQ(first.GatewayMAC, "AA-BB-CC-DD-EE-FF");
  EXPECT_EQ(first.MAC, "00-1A-2B-3C-4D-07");
  EXPECT_EQ(first.DNS, (std::vector<std::string>{"192.168.1.53", "8.8.4.4"}));
  EXPECT_EQ(info.Adapters[1].Name, "Wi-Fi");
  EXPECT_FALSE(info.Adapters[1].Primary);
  EXPECT_EQ(info.Adapters[1].GatewayMAC, "01-02-03-04-05-06");
  EXPECT_EQ(info.PrimaryIP(), "192.168.1.20");
  EXPECT_EQ(system_.reads, 1);
}

TEST_F(CollectTest, ProbeAddressHeldByNoRecordLetsTheBestInterfaceDecide) {
  system_.table({record(3, "A", {v4(10, 0, 0, 5), v4(10, 0, 0, 6)}),
                 record(9, "B", {v4(172, 16, 0, 2), v4(172, 16, 0, 1)})});
  system_.source = v4(100, 64, 0, 1);
  system_.best = 9;
  Info info = collectLocal(system_);
  ASSERT_EQ(info.Adapters.size(), 2u);
  EXPECT_EQ(info.Adapters[0].Name, "B");
  EXPECT_TRUE(info.Adapters[0].Primary);
  // The probe's address is not B's, so B's addresses keep the system's order.
  EXPECT_EQ(info.Adapters[0].IPs, (std::vector<std::string>{"172.16.0.2", "172.16.0.1"}));
  EXPECT_TRUE(info.Errs.empty());
}

// A mapped source matches a mapped unicast address, and that address is reported in dotted IPv4
// form.
TEST_F(CollectTest, IPv4MappedProbeAddressFindsItsRecord) {
  system_.table({record(1, "A", {v4(10, 0, 0, 5)}), record(2, "B", {mapped(10, 1, 0, 5)})});
  system_.source = mapped(10, 1, 0, 5);
  Info info = collectLocal(system_);
  EXPECT_EQ(info.Adapters.at(0).Name, "B");
  EXPECT_EQ(info.Adapters.at(0).IPs, std::vector<std::string>{"10.1.0.5"});
}

TEST_F(CollectTest, NoDefaultRouteIsRecordedAndAdaptersStillListed) {
  system_.table({record(1, "A", {v4(10, 0, 0, 5)}), record(2, "B", {})});
  system_.source = v4(0, 0, 0, 0);
  Info info = collectLocal(system_);
  EXPECT_EQ(localError(info), "No default route; may be offline");
  ASSERT_EQ(info.Adapters.size(), 2u);
  EXPECT_FALSE(info.Adapters[0].Primary);
  EXPECT_EQ(info.Primary(), nullptr);
  EXPECT_TRUE(info.Adapters[1].IPs.empty());
  EXPECT_EQ(render::adapterIPText(info.Adapters[1]), "No IPv4 address");
}

// The source lies on the down record, then on the loopback. Both are filtered out, so none is
// primary, and unlike the no-route case nothing is recorded.
TEST_F(CollectTest, DefaultRouteOnAFilteredAdapterMarksNoneAndRecordsNothing) {
  SystemAdapter down = record(4, "Down", {v4(10, 9, 0, 2)});
  down.State = AdapterState::Down;
  SystemAdapter loopback = record(1, "Loopback", {v4(127, 0, 0, 1)});
  loopback.Kind = AdapterKind::Loopback;
  system_.table({loopback, down, record(5, "Up", {v4(10, 8, 0, 2)})});
  for (auto source : {v4(10, 9, 0, 2), v4(127, 0, 0, 1)}) {
    system_.source = source;
    Info info = collectLocal(system_);
    ASSERT_EQ(info.Adapters.size(), 1u);
    EXPECT_EQ(info.Adapters[0].Name, "Up");
    EXPECT_FALSE(info.Adapters[0].Primary);
    EXPECT_TRUE(info.Errs.empty());
  }
}

// The most-in-flight count of 0 shows sendArp was never called, though a reply is scripted for
// 0.0.0.0.
TEST_F(CollectTest, GatewaysOfZerosOnlyMeanNoGatewayAndNoArp) {
  system_.table({record(1, "A", {v4(10, 0, 0, 5)}, {v4(0, 0, 0, 0), mapped(0, 0, 0, 0)})});
  system_.source = v4(10, 0, 0, 5);
  system_.arp["0.0.0.0"] = ArpReply{{}, {}, {1}};
  Info info = collectLocal(system_);
  EXPECT_EQ(info.Adapters.at(0).GatewayIP, "");
  EXPECT_EQ(render::adapterGatewayText(info.Adapters.at(0)), "None");
  EXPECT_EQ(render::adapterGatewayMACText(info.Adapters.at(0)), "None");
  EXPECT_EQ(system_.arpMostInFlight.load(), 0);
}

// The table's error text becomes the whole collection's error unchanged.
TEST_F(CollectTest, TableFailureIsRecordedWithTheSystemText) {
  system_.adapters = {{}, Error::make("GetAdaptersAddresses: Access is denied")};
  Info info = collectLocal(system_);
  EXPECT_EQ(localError(info), "GetAdaptersAddresses: Access is denied");
  EXPECT_TRUE(info.Adapters.empty());
}

// Three reply shapes: one error member gives "ARP lookup failed: ..." with a detail line, a reply
// with nothing set gives "No ARP reply", and the other error member shows its own text.
TEST_F(CollectTest, ArpFailuresAreRecordedPerAdapter) {
  system_.table({record(1, "Fails", {v4(10, 0, 0, 5)}, {v4(10, 0, 0, 1)}),
                 record(2, "Silent", {v4(10, 1, 0, 5)}, {v4(10, 1, 0, 1)}),
                 record(3, "Unbound", {v4(10, 2, 0, 5)}, {v4(10, 2, 0, 1)})});
  system_.source = v4(10, 0, 0, 5);
  system_.arp["10.0.0.1"] = ArpReply{{}, Error::make("The request is not supported"), {}};
  system_.arp["10.2.0.1"] = ArpReply{Error::make("SendARP: not found"), {}, {}};
  Info info = collectLocal(system_);
  ASSERT_EQ(info.Adapters.size(), 3u);
  EXPECT_EQ(render::adapterGatewayMACText(info.Adapters[0]),
            "Unavailable (ARP lookup failed: The request is not supported)");
  EXPECT_EQ(render::errorDetail(info.Adapters[0].Errs, kFieldGatewayMAC),
            "ARP lookup failed: The request is not supported\nThe request is not supported");
  EXPECT_EQ(render::adapterGatewayMACText(info.Adapters[1]), "Unavailable (No ARP reply)");
  EXPECT_EQ(render::adapterGatewayMACText(info.Adapters[2]), "Unavailable (SendARP: not found)");
  EXPECT_TRUE(info.Errs.empty());  // Adapter errors do not count for the whole.
}

// Four gateways with a 200 ms delay each; at least two lookups in flight at once shows they
// overlap.
TEST_F(CollectTest, ArpLookupsRunSideBySide) {
  std::vector<SystemAdapter> records;
  for (std::uint8_t i = 1; i <= 4; ++i) {
    std::string name(1, static_cast<char>('A' + i));
    records.push_back(record(i, name, {v4(10, i, 0, 5)}, {v4(10, i, 0, 1)}));
  }
  system_.table(records);
  system_.arpDelay = std::chrono::milliseconds(200);
  Info info = collectLocal(system_);
  EXPECT_EQ(info.Adapters.size(), 4u);
  EXPECT_GE(system_.arpMostInFlight.load(), 2);
}

// moveToFront puts the matching text first and keeps the others' order; no match or nullopt
// returns the list unchanged.
TEST(LocalHelpers, FormatMACAndMoveToFront) {
  EXPECT_EQ(formatMAC({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(formatMAC({}), "");
  std::vector<std::string> ips{"a", "10.0.0.2", "c"};
  EXPECT_EQ(moveToFront(ips, Ipv4{{10, 0, 0, 2}}),
            (std::vector<std::string>{"10.0.0.2", "a", "c"}));
  EXPECT_EQ(moveToFront(ips, Ipv4{{10, 0, 0, 3}}), ips);
  EXPECT_EQ(moveToFront(ips, std::nullopt), ips);
}

// A ten-byte hardware address is shown as its first eight bytes.
TEST(LocalHelpers, LongHardwareAddressesAreCutAtEightBytes) {
  SystemAdapter r = record(1, "A", {});
  r.PhysicalAddress = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(toAdapter(r).MAC, "01-02-03-04-05-06-07-08");
}

}  // namespace
}  // namespace vexo::netinfo
