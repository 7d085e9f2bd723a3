// The Linux adapter collection against real interfaces: each test builds
// network namespaces of its own and runs the collection inside them in a
// forked child, which reports back through a pipe.

#include <fcntl.h>
#include <limits.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "i18n/i18n.h"
#include "netinfo/local.h"
#include "render/info.h"
#include "render/words.h"
#include "support/shell_linux.h"

namespace vexo::netinfo {
namespace {

using testing::CommandResult;
using testing::enterNetworkNamespace;
using testing::ipIn;
using testing::readAll;
using testing::runInChild;
using testing::shell;
using testing::systemError;
using testing::UniqueFd;
using testing::writeAll;

// Fixed hardware addresses for the two veth pairs built by connect; tests compare collected MACs
// and ARP answers against their dashed form.
constexpr const char* kClientWanMac = "02:00:0a:cb:00:02";
constexpr const char* kRouterWanMac = "02:00:0a:cb:00:01";
constexpr const char* kClientLanMac = "02:00:0a:cc:00:02";
constexpr const char* kRouterLanMac = "02:00:0a:cc:00:01";

// ---- Small helpers ----

// The hardware address as the collection writes it.
std::string dashed(std::string mac) {
  // For example "02:00:0a:cb:00:01" becomes "02-00-0A-CB-00-01", the dash-separated upper-case
  // form the collection reports.
  std::replace(mac.begin(), mac.end(), ':', '-');
  std::transform(mac.begin(), mac.end(), mac.begin(), ::toupper);
  return mac;
}

// Joins with a bare comma and no space. An empty vector gives "", which is why the "no items"
// failure message shows nothing after "among".
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items)
    out += (out.empty() ? "" : ",") + item;
  return out;
}

// The buffer is zeroed and gethostname is given one byte less than its size, so the result stays
// NUL-terminated even if the name is cut. A network namespace does not change the host name, so
// the child's collection should report this same value.
std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// ---- What a child reports ----

// Lines of "key<TAB>value"; an "item" line starts a new item named by its
// value, and the lines after it belong to that item.
using Fields = std::map<std::string, std::string>;

// top holds the lines read before the first "item" line. Each entry of items is one item's map,
// and its "item" key is the item's name.
struct Report {
  Fields top;
  std::vector<Fields> items;

  // Names in report order, which is the order the child wrote the items.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Fields& item : items)
      out.push_back(item.at("item"));
    return out;
  }
  // Returns a copy of the first item with that name. When none matches, it adds a non-fatal
  // failure and returns an empty map, so later lookups with [] read as "".
  Fields item(const std::string& name) const {
    for (const Fields& item : items) {
      if (item.at("item") == name) return item;
    }
    ADD_FAILURE() << "no item " << name << " among " << joined(names());
    return {};
  }
};

// Only the first tab separates key from value on parsing, so a value may hold tabs. A value
// holding a newline would be read back as a second line.
void put(std::string& out, const std::string& key, const std::string& value) {
  out += key + "\t" + value + "\n";
}

Report parseReport(const std::string& text) {
  Report report;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // A line without a tab becomes a key with an empty value.
    std::size_t tab = line.find('\t');
    std::string key = line.substr(0, tab);
    std::string value = tab == std::string::npos ? "" : line.substr(tab + 1);
    // The new item is opened before the assignment below, so the "item" line's own value lands in
    // that item as its name.
    if (key == "item") report.items.emplace_back();
    (report.items.empty() ? report.top : report.items.back())[key] = value;
  }
  return report;
}

// Gives "" when the field has no error; otherwise the error rendered as words in the language
// chosen by i18n::Use.
std::string errorText(const ErrorMap& errs, const Field& field) {
  auto it = errs.find(field);
  return it == errs.end() ? "" : render::words(it->second);
}

// The whole collection as the report would show it, and how long it took.
std::string collectionReport() {
  // Chooses English so that rendered texts such as "None" or "No ARP reply" match the tests'
  // literals. The call is expected to return no error.
  EXPECT_FALSE(i18n::Use("en"));
  // Only collectLocal is timed; the steady clock is unaffected by wall-clock changes, and the
  // result is a fractional millisecond count.
  auto start = std::chrono::steady_clock::now();
  Info info = collectLocal();
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::string out;
  put(out, "hostname", info.Hostname);
  put(out, "local", errorText(info.Errs, kFieldLocal));
  put(out, "elapsed_ms", std::to_string(took.count()));
  // Adapters are written in the order collectLocal returns them, so Report::names shows its
  // filtering and reordering.
  for (const Adapter& a : info.Adapters) {
    put(out, "item", a.Name);
    put(out, "ifindex", std::to_string(a.IfIndex));
    put(out, "primary", a.Primary ? "yes" : "no");
    put(out, "desc", a.Desc);
    put(out, "mac", a.MAC);
    put(out, "ips", render::adapterIPText(a));
    put(out, "gateway", render::adapterGatewayText(a));
    put(out, "gateway_mac", render::adapterGatewayMACText(a));
    put(out, "gateway_mac_error", errorText(a.Errs, kFieldGatewayMAC));
    put(out, "dns", render::adapterDNSText(a));
  }
  return out;
}

std::string addressTexts(const std::vector<IpAddress>& addresses) {
  std::vector<std::string> texts;
  for (const IpAddress& a : addresses) {
    auto v4 = a.asIpv4();
    texts.push_back(v4 ? v4->text() : "v6");
  }
  return joined(texts);
}

std::string kindName(AdapterKind kind) {
  // Other, and any value outside the listed cases, both reach the final return of "other".
  switch (kind) {
    case AdapterKind::Loopback:
      return "loopback";
    case AdapterKind::Ethernet:
      return "ethernet";
    case AdapterKind::Ppp:
      return "ppp";
    case AdapterKind::Tunnel:
      return "tunnel";
    case AdapterKind::Other:
      break;
  }
  return "other";
}

// The system operations' own answers, one by one.
std::string systemReport(Ipv4 arpTarget) {
  auto system = NewLocalSystem();
  std::string out;
  auto read = system->readAdapters();
  put(out, "read", read.error ? read.error.text() : "ok");
  // Same destination and port that FakeSystem in the other test file checks for.
  auto source = system->routeSource(kOutsideAddress, 53);
  put(out, "route_source", source ? addressTexts({*source}) : "none");
  auto best = system->bestInterface(kOutsideAddress);
  char name[IF_NAMESIZE] = {};
  // if_indextoname returns null for an index with no interface, shown as "unknown"; no answer at
  // all is "none".
  put(out, "best_interface", !best ? "none" : ::if_indextoname(*best, name) ? name : "unknown");
  ArpReply arp = system->sendArp(arpTarget);
  put(out, "arp", formatMAC(arp.hardwareAddress));
  // Both error texts are concatenated, so "" means the reply carried neither kind of error.
  put(out, "arp_failure", arp.failure.text() + arp.unavailable.text());
  put(out, "host", system->hostName());
  // Raw records in system order, including loopback and down devices, unlike collectionReport.
  for (const SystemAdapter& record : read.value) {
    put(out, "item", record.FriendlyName);
    put(out, "ifindex", std::to_string(record.IfIndex));
    put(out, "desc", record.Description);
    put(out, "mac", formatMAC(record.PhysicalAddress));
    put(out, "unicast", addressTexts(record.Unicast));
    put(out, "gateways", addressTexts(record.Gateways));
    put(out, "kind", kindName(record.Kind));
    put(out, "state", record.State == AdapterState::Up ? "up" : "down");
  }
  return out;
}

// ---- Running inside a namespace ----

// The resolver files the child sees in place of the machine's.
struct ResolverFiles {
  // Default used when a test passes {}: one IPv4 nameserver and no per-link files.
  std::string resolvConf = "nameserver 10.203.0.53\n";
  // Interface name → content of systemd-resolved's per-link file.
  std::map<std::string, std::string> linkFiles;
};

// Truncates or creates the file but not its directories, so callers create those first. Any stream
// failure becomes an error naming the path.
Error writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return out.good() ? Error{} : Error::make("cannot write " + path);
}

// Replaces /run and /etc/resolv.conf in a mount namespace of the child's
// own, so nothing changes for anyone else. A resolv.conf that links into
// /run is written at its target inside the new /run.
Error placeResolverFiles(const ResolverFiles& files) {
  char real[PATH_MAX];
  // Resolved before /run is replaced: if resolv.conf is a link into /run, its target would be
  // hidden by the new tmpfs and realpath would fail.
  if (!::realpath("/etc/resolv.conf", real)) return systemError("realpath /etc/resolv.conf");
  const std::string conf = real;
  // The child gets its own mount namespace, so the mounts below are invisible outside it.
  if (::unshare(CLONE_NEWNS) != 0) return systemError("unshare");
  // Makes every mount private, recursively, so the tmpfs and bind mounts do not propagate back
  // into mounts shared with the host.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return systemError("make mounts private");
  }
  // An empty 1 MiB tmpfs hides the machine's /run, including any existing per-link resolver files.
  if (::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755,size=1m") != 0) {
    return systemError("mount /run");
  }
  std::error_code ignored;
  // A resolv.conf that resolves into /run is written at that path inside the new tmpfs, so
  // /etc/resolv.conf's link now leads to the test content.
  if (conf.starts_with("/run/")) {
    std::filesystem::create_directories(std::filesystem::path(conf).parent_path(), ignored);
    if (Error e = writeFile(conf, files.resolvConf)) return e;
  } else {
    // Otherwise the content goes to /run/resolv.conf and is bind-mounted over the real file,
    // leaving the file itself untouched.
    if (Error e = writeFile("/run/resolv.conf", files.resolvConf)) return e;
    if (::mount("/run/resolv.conf", conf.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return systemError("bind " + conf);
    }
  }
  // Per-link files are named by interface index, not by interface name.
  const std::string links = "/run/systemd/resolve/netif/";
  std::filesystem::create_directories(links, ignored);
  for (const auto& [name, content] : files.linkFiles) {
    // Index 0 means no such interface in the current network namespace, so this must run after the
    // namespace has been entered.
    unsigned index = ::if_nametoindex(name.c_str());
    if (index == 0) return systemError("no interface " + name);
    if (Error e = writeFile(links + std::to_string(index), content)) return e;
  }
  return {};
}

// Runs `work` in a forked child inside the namespace, with the resolver
// files in place; the report is what the work returned.
WithError<Report> runInNamespace(const std::string& name, const ResolverFiles& files,
                                 const std::function<std::string()>& work) {
  // Runs in a forked child, so the namespace switch and the mounts never touch the test process.
  // The string that work returns becomes the child's output.
  auto output = runInChild([&]() -> WithError<std::string> {
    Error error = enterNetworkNamespace(name);
    // The namespace comes first because placeResolverFiles looks up interface indexes inside it.
    // Any setup error is returned before work runs.
    if (!error) error = placeResolverFiles(files);
    if (error) return {{}, error};
    return {work(), {}};
  });
  // A child or setup failure is passed on with an empty report; otherwise the output is parsed.
  if (output.error) return {{}, output.error};
  return {parseReport(output.value), {}};
}

// ---- The namespaces ----

class LinuxCollection : public ::testing::Test {
 protected:
  // A client and a router namespace, each with its loopback up.
  void SetUp() override {
    // make returns a non-empty text when namespaces cannot be created, and the test is then
    // skipped rather than failed.
    const std::string problem = namespaces_.make({"client", "router"});
    if (!problem.empty()) GTEST_SKIP() << problem;
    client_ = namespaces_.name("client");
    router_ = namespaces_.name("router");
    // Loopbacks start down in a fresh network namespace.
    ASSERT_TRUE(ipIn(client_, "link set lo up"));
    ASSERT_TRUE(ipIn(router_, "link set lo up"));
  }

  // The kernel reports a veth pair up only a moment after both ends are.
  ::testing::AssertionResult waitUntilUp(const std::string& name, const std::string& device) {
    // Up to 250 checks 20 ms apart, about five seconds, looking for "state UP" in the one-line
    // link listing.
    for (int attempt = 0; attempt < 250; ++attempt) {
      CommandResult shown = shell("ip -n " + name + " -o link show " + device);
      if (shown.output.find("state UP") != std::string::npos) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionFailure() << device << " in " << name << " never came up";
  }

  // A veth pair from the client to the router, both ends up, with fixed
  // hardware addresses.
  ::testing::AssertionResult connect(const std::string& clientEnd, const std::string& clientMac,
                                     const std::string& routerEnd, const std::string& routerMac) {
    // The pair is created in the client namespace and its peer end is moved into the router
    // namespace in the same command.
    auto ok =
        ipIn(client_, "link add " + clientEnd + " address " + clientMac + " type veth peer name " +
                          routerEnd + " address " + routerMac + " netns " + router_);
    if (ok) ok = ipIn(client_, "link set " + clientEnd + " up");
    if (ok) ok = ipIn(router_, "link set " + routerEnd + " up");
    // Each step runs only if the previous one succeeded, so the first failure is what gets
    // returned. Only the client end is waited on.
    if (ok) ok = waitUntilUp(client_, clientEnd);
    return ok;
  }

  // lan0 (10.204.0.2/24, to the router's 10.204.0.1) first, then wan0
  // (10.203.0.7/24 and 10.203.0.2/24, to the router's 10.203.0.1), so that
  // the Internet adapter is second in the system's order. No routes yet.
  void buildTwoLinks() {
    ASSERT_TRUE(connect("lan0", kClientLanMac, "rlan0", kRouterLanMac));
    ASSERT_TRUE(connect("wan0", kClientWanMac, "rwan0", kRouterWanMac));
    ASSERT_TRUE(ipIn(router_, "address add 10.204.0.1/24 dev rlan0"));
    ASSERT_TRUE(ipIn(router_, "address add 10.203.0.1/24 dev rwan0"));
    ASSERT_TRUE(ipIn(client_, "address add 10.204.0.2/24 dev lan0"));
    ASSERT_TRUE(ipIn(client_, "address add 10.203.0.7/24 dev wan0"));
    ASSERT_TRUE(ipIn(client_, "address add 10.203.0.2/24 dev wan0"));
  }

  // The usual client: both links and a default route out of wan0 that
  // sends from its second address.
  void buildInternetClient() {
    ASSERT_NO_FATAL_FAILURE(buildTwoLinks());
    ASSERT_TRUE(ipIn(client_, "route add default via 10.203.0.1 dev wan0 src 10.203.0.2"));
  }

  // The default {} uses ResolverFiles' default resolv.conf. A failed run adds a non-fatal failure
  // and returns an empty report, so later item() calls fail as well.
  Report collect(const ResolverFiles& files = {}) {
    auto report = runInNamespace(client_, files, collectionReport);
    EXPECT_FALSE(report.error) << report.error.text();
    return report.value;
  }

  // arpTarget is captured by value because the lambda runs in the forked child.
  Report system(Ipv4 arpTarget) {
    auto report = runInNamespace(client_, {}, [arpTarget] { return systemReport(arpTarget); });
    EXPECT_FALSE(report.error) << report.error.text();
    return report.value;
  }

  testing::TestNamespaces namespaces_{"vexo"};
  std::string client_;
  std::string router_;
};

TEST_F(LinuxCollection, InternetAdapterComesFirstWithItsGatewayAndGatewayMac) {
  ASSERT_NO_FATAL_FAILURE(buildInternetClient());
  Report report = collect();

  // Printed in gtest's bracket style rather than asserted, since timing varies between machines.
  std::cout << "[ timing   ] one collectLocal() in the namespace took " << report.top["elapsed_ms"]
            << " ms\n";
  EXPECT_EQ(report.top["local"], "");
  EXPECT_EQ(report.top["hostname"], hostName());
  // The loopback is left out; the Internet adapter moves ahead of lan0.
  EXPECT_EQ(report.names(), (std::vector<std::string>{"wan0", "lan0"}));

  Fields wan = report.item("wan0");
  EXPECT_EQ(wan["primary"], "yes");
  // The rendered list joins with ", ", unlike addressTexts.
  EXPECT_EQ(wan["ips"], "10.203.0.2, 10.203.0.7") << "the sending address comes first";
  EXPECT_EQ(wan["gateway"], "10.203.0.1");
  EXPECT_EQ(wan["gateway_mac"], dashed(kRouterWanMac));
  EXPECT_EQ(wan["gateway_mac_error"], "");
  EXPECT_EQ(wan["mac"], dashed(kClientWanMac));
  // The description is the device's driver name.
  EXPECT_EQ(wan["desc"], "veth");

  Fields lan = report.item("lan0");
  EXPECT_EQ(lan["primary"], "no");
  EXPECT_EQ(lan["ips"], "10.204.0.2");
  EXPECT_EQ(lan["gateway"], "None");
  EXPECT_EQ(lan["gateway_mac"], "None");
  EXPECT_EQ(lan["mac"], dashed(kClientLanMac));
}

TEST_F(LinuxCollection, SystemOperationsAnswerForTheNamespace) {
  ASSERT_NO_FATAL_FAILURE(buildInternetClient());
  // Up without a carrier, and plainly down: neither is operational.
  ASSERT_TRUE(ipIn(client_, "tuntap add mode tap nocarrier0"));
  ASSERT_TRUE(ipIn(client_, "link set nocarrier0 up"));
  // The ifb device is never set up.
  ASSERT_TRUE(ipIn(client_, "link add idle0 type ifb"));
  // The ARP target is the router's wan0 address, whose MAC is fixed by connect.
  Report report = system(Ipv4{{10, 203, 0, 1}});

  EXPECT_EQ(report.top["read"], "ok");
  EXPECT_EQ(report.top["route_source"], "10.203.0.2");
  EXPECT_EQ(report.top["best_interface"], "wan0");
  EXPECT_EQ(report.top["arp"], dashed(kRouterWanMac));
  EXPECT_EQ(report.top["arp_failure"], "");
  EXPECT_EQ(report.top["host"], hostName());
  // Raw records in creation order, loopback first; nothing is filtered or moved.
  EXPECT_EQ(report.names(),
            (std::vector<std::string>{"lo", "lan0", "wan0", "nocarrier0", "idle0"}));

  // An empty mac is not checked: tap and ifb devices get random ones.
  struct Expected {
    std::string name, mac, unicast, gateways, kind, state, desc;
  };
  const Expected cases[] = {
      {"lo", "", "127.0.0.1", "", "loopback", "up", ""},
      {"lan0", dashed(kClientLanMac), "10.204.0.2", "", "ethernet", "up", "veth"},
      {"wan0", dashed(kClientWanMac), "10.203.0.7,10.203.0.2", "10.203.0.1", "ethernet", "up",
       "veth"},
      {"nocarrier0", "", "", "", "ethernet", "down", "tun"},
      {"idle0", "", "", "", "ethernet", "down", "ifb"},
  };
  for (const Expected& expected : cases) {
    SCOPED_TRACE(expected.name);
    Fields record = report.item(expected.name);
    if (!expected.mac.empty()) {
      EXPECT_EQ(record["mac"], expected.mac);
    }
    EXPECT_EQ(record["unicast"], expected.unicast);
    EXPECT_EQ(record["gateways"], expected.gateways);
    EXPECT_EQ(record["kind"], expected.kind);
    EXPECT_EQ(record["state"], expected.state);
    EXPECT_EQ(record["desc"], expected.desc);
  }
}

TEST_F(LinuxCollection, MultipathDefaultRouteGivesEachAdapterItsGateway) {
  ASSERT_NO_FATAL_FAILURE(buildTwoLinks());
  ASSERT_TRUE(
      ipIn(client_,
           "route add default nexthop via 10.203.0.1 dev wan0 nexthop via 10.204.0.1 dev lan0"));
  Report report = collect();

  EXPECT_EQ(report.top["local"], "");
  // The assertions check only that exactly the first listed adapter is primary, not which of the
  // two it is.
  ASSERT_EQ(report.items.size(), 2u);
  EXPECT_EQ(report.items[0]["primary"], "yes");
  EXPECT_EQ(report.items[1]["primary"], "no");
  Fields wan = report.item("wan0");
  // Each nexthop gives its own adapter a gateway, and both gateways answer ARP.
  EXPECT_EQ(wan["gateway"], "10.203.0.1");
  EXPECT_EQ(wan["gateway_mac"], dashed(kRouterWanMac));
  Fields lan = report.item("lan0");
  EXPECT_EQ(lan["gateway"], "10.204.0.1");
  EXPECT_EQ(lan["gateway_mac"], dashed(kRouterLanMac));
}

TEST_F(LinuxCollection, WithoutDefaultRouteTheUpAdaptersAreListedAndNoneIsPrimary) {
  ASSERT_TRUE(connect("lan0", kClientLanMac, "rlan0", kRouterLanMac));
  ASSERT_TRUE(ipIn(router_, "address add 10.204.0.1/24 dev rlan0"));
  ASSERT_TRUE(ipIn(client_, "address add 10.204.0.2/24 dev lan0"));
  // An ifb device never reports an operational state: up and running
  // is what makes it count.
  ASSERT_TRUE(ipIn(client_, "link add bare0 type ifb"));
  // bare0 is set up but idle0 is not, so only bare0 is expected among the listed adapters.
  ASSERT_TRUE(ipIn(client_, "link set bare0 up"));
  ASSERT_TRUE(ipIn(client_, "link add idle0 type ifb"));
  Report report = collect();

  // With no default route the collection records this note for the whole, yet still lists the up
  // adapters.
  EXPECT_EQ(report.top["local"], "No default route; may be offline");
  EXPECT_EQ(report.names(), (std::vector<std::string>{"lan0", "bare0"}));
  for (const Fields& adapter : report.items) {
    SCOPED_TRACE(adapter.at("item"));
    EXPECT_EQ(adapter.at("primary"), "no");
    EXPECT_EQ(adapter.at("gateway"), "None");
  }
  EXPECT_EQ(report.item("bare0")["ips"], "No IPv4 address");
  EXPECT_EQ(report.item("bare0")["desc"], "ifb");

  // ARP still reaches the directly connected router on lan0 without any default route.
  Report raw = system(Ipv4{{10, 204, 0, 1}});
  EXPECT_EQ(raw.top["route_source"], "none");
  EXPECT_EQ(raw.top["best_interface"], "none");
  EXPECT_EQ(raw.top["arp"], dashed(kRouterLanMac));
}

TEST_F(LinuxCollection, GatewayThatNobodyHoldsGivesNoArpReply) {
  ASSERT_TRUE(connect("wan0", kClientWanMac, "rwan0", kRouterWanMac));
  ASSERT_TRUE(ipIn(router_, "address add 10.205.0.1/24 dev rwan0"));
  ASSERT_TRUE(ipIn(client_, "address add 10.205.0.2/24 dev wan0"));
  ASSERT_TRUE(ipIn(client_, "route add default via 10.205.0.99 dev wan0"));
  Report report = collect();

  std::cout << "[ timing   ] collectLocal() waiting for a silent gateway took "
            << report.top["elapsed_ms"] << " ms\n";
  EXPECT_EQ(report.top["local"], "");
  Fields wan = report.item("wan0");
  EXPECT_EQ(wan["primary"], "yes");
  EXPECT_EQ(wan["gateway"], "10.205.0.99");
  // The raw error text; the rendered field below wraps it as "Unavailable (...)".
  EXPECT_EQ(wan["gateway_mac_error"], "No ARP reply");
  EXPECT_EQ(wan["gateway_mac"], "Unavailable (No ARP reply)");
}

TEST_F(LinuxCollection, DnsServersComeFromTheResolverFiles) {
  ASSERT_NO_FATAL_FAILURE(buildInternetClient());
  struct Case {
    const char* name;
    ResolverFiles files;
    std::string wanDns, lanDns;
  };
  // The first case keeps nameservers in file order and skips comments, the search line, the IPv6
  // server and the ";" line, while accepting leading space and tab separators. Both adapters share
  // resolv.conf.
  const Case cases[] = {
      {"resolv.conf alone, in file order, IPv6 left out",
       {"# written by hand\nsearch example.test\nnameserver 10.203.0.53\n nameserver\t10.204.0.53 "
        "\nnameserver fd00::53\n;nameserver 10.9.9.9\n",
        {}},
       "10.203.0.53, 10.204.0.53",
       "10.203.0.53, 10.204.0.53"},
      {"resolved's per-link servers over its stub",
       {"nameserver 127.0.0.53\noptions edns0 trust-ad\n",
        {{"wan0",
          "# This is private data. Do not parse.\nLLMNR=yes\nSERVERS=10.203.0.53 "
          "10.203.0.54:5353#dns.example.test [fd00::53]:53 fe80::1%2\nDOMAINS=example.test\n"}}},
       "10.203.0.53, 10.203.0.54",
       "127.0.0.53"},
      {"a per-link file without servers",
       {"nameserver 127.0.0.53\n", {{"wan0", "LLMNR=yes\nSERVERS=\n"}, {"lan0", "MDNS=no\n"}}},
       "127.0.0.53",
       "127.0.0.53"},
  };
  // Each case runs a fresh child with its own mounts, so the links stay the same while only the
  // resolver files change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Report report = collect(c.files);
    EXPECT_EQ(report.item("wan0")["dns"], c.wanDns);
    EXPECT_EQ(report.item("lan0")["dns"], c.lanDns);
  }
}

}  // namespace
}  // namespace vexo::netinfo
