/*
 * Tests redact, which takes network info, an optional probe session and a RedactSet, and returns a
 * Redacted copy. In the copy, MAC addresses, public IPv4 addresses and the computer name are
 * replaced by numbered labels, with an address map that report text uses for typed addresses. The
 * fixture builds one machine and six checks whose hosts, results and records repeat those values
 * in several forms and letter cases. The tests render info and report text through document() and
 * check that hidden values vanish, that each value keeps one label throughout, and that private
 * and other hosts' addresses stay.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "netinfo/info.h"
#include "probe/session.h"
#include "render/info.h"
#include "render/redact.h"
#include "render/report.h"

namespace vexo::render {
namespace {

using config::RedactKind;
using config::RedactSet;
using netinfo::Ipv4;

// Octets go in written order, so ip(8, 8, 8, 8) is 8.8.8.8.
Ipv4 ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {{a, b, c, d}};
}

RedactSet only(RedactKind kind) {
  RedactSet set;
  set.add(kind);
  return set;
}

// The fixed 3 ms and TTL 64 are what the expected "time=3 ms TTL=64" lines rely on.
probe::EchoOutcome reply(Ipv4 from) {
  probe::EchoOutcome e;
  e.kind = probe::EchoKind::Reply;
  e.from = from;
  e.roundTrip = std::chrono::milliseconds(3);
  e.replyTTL = 64;
  return e;
}

// Count 1 and timeout 1000 match the "(1 times, timeout 1000 ms)" text the tests expect.
config::Check item(const char* type, config::ItemType kind, const char* host, std::int64_t port = 0,
                   const char* server = "") {
  config::Check c;
  c.Type = type;
  c.Kind = kind;
  c.Host = host;
  c.Port = port;
  c.Server = server;
  c.Count = 1;
  c.TimeoutMS = 1000;
  c.MaxHops = 30;
  return c;
}

// A computer named DESK-01 behind a router, whose public lookup found
// 203.0.113.7 and whose Ethernet adapter also holds a global address,
// 198.51.100.9. The Wi-Fi adapter shares the Ethernet adapter's MAC (a
// bridge), and a third adapter sees the same gateway.
class RedactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(i18n::Use("en"));
    info_.Hostname = "DESK-01";
    info_.PublicIP = "203.0.113.7";
    netinfo::Adapter ethernet;
    ethernet.Name = "Ethernet";
    ethernet.Primary = true;
    ethernet.MAC = "AA-BB-CC-00-11-22";
    ethernet.IPs = {"192.168.1.20", "198.51.100.9"};
    ethernet.GatewayIP = "192.168.1.1";
    ethernet.GatewayMAC = "AA-BB-CC-99-88-77";
    ethernet.DNS = {"192.168.1.1", "8.8.8.8"};
    netinfo::Adapter wifi;
    wifi.Name = "Wi-Fi";
    // Same MAC as Ethernet in lower case; the tests expect both to get MAC-1, so matching ignores
    // letter case.
    wifi.MAC = "aa-bb-cc-00-11-22";
    wifi.IPs = {"169.254.3.4"};
    netinfo::Adapter virt;
    virt.Name = "vEthernet";
    virt.MAC = "00-15-5D-01-02-03";
    virt.IPs = {"10.0.0.5", "127.0.0.1", "100.64.1.1", "172.20.0.1"};
    virt.GatewayIP = "10.0.0.1";
    // Same gateway MAC as Ethernet, so it must reuse MAC-2 rather than get a new number.
    virt.GatewayMAC = "AA-BB-CC-99-88-77";
    info_.Adapters = {ethernet, wifi, virt};

    using config::ItemType;
    session_.Name = "Quick";
    session_.Checks = {
        item("ping", ItemType::Ping, "DESK-01"),
        item("ping", ItemType::Ping, "203.0.113.7"),
        item("tracert", ItemType::Tracert, "8.8.8.8"),
        item("dns", ItemType::Dns, "desk-01", 0, "192.168.1.1"),
        item("tcp", ItemType::Tcp, "203.0.113.7", 443),
        item("ping", ItemType::Ping, "desk-01.lan"),
    };
    probe::PingRecord own;
    own.lookup = probe::NameLookup{"DESK-01", ip(198, 51, 100, 9)};
    own.address = ip(198, 51, 100, 9);
    own.count = 1;
    own.timeoutMS = 1000;
    own.echoes = {{1, reply(ip(198, 51, 100, 9))}};
    probe::PingRecord outside;
    outside.address = ip(203, 0, 113, 7);
    outside.count = 1;
    outside.timeoutMS = 1000;
    outside.echoes = {{1, reply(ip(203, 0, 113, 7))}};
    probe::TraceRecord trace;
    trace.address = ip(8, 8, 8, 8);
    trace.maxHops = 30;
    trace.hops = {
        {1, reply(ip(192, 168, 1, 1))}, {2, reply(ip(203, 0, 113, 7))}, {3, reply(ip(8, 8, 8, 8))}};
    trace.end = probe::TraceEnd::Reached;
    probe::DnsRecord dns;
    dns.server = "192.168.1.1";
    dns.host = "desk-01";
    // The IPv4-mapped IPv6 form of the public address is expected to render as public-1, while
    // 2001:db8::1 is kept.
    dns.addresses = {netinfo::IpAddress::v4(ip(198, 51, 100, 9)),
                     netinfo::IpAddress::v4(ip(192, 168, 1, 20)),
                     netinfo::IpAddress::v6(*netinfo::parseIpv6("::ffff:203.0.113.7")),
                     netinfo::IpAddress::v6(*netinfo::parseIpv6("2001:db8::1"))};
    probe::TcpRecord tcp;
    tcp.host = "203.0.113.7";
    tcp.port = 443;
    tcp.timeoutMS = 1000;
    tcp.remote = "203.0.113.7:443";
    probe::PingRecord lan;
    lan.failure = Error::coded(say("probe.resolve_fail", "desk-01.lan", "no such host"));
    session_.Results = {
        {probe::Status::Pass, "198.51.100.9", own}, {probe::Status::Pass, "203.0.113.7", outside},
        {probe::Status::Pass, "8.8.8.8", trace},    {probe::Status::Pass, "198.51.100.9", dns},
        {probe::Status::Pass, "203.0.113.7", tcp},  {probe::Status::Fail, "", lan},
    };
  }

  // The info text's first line comes first, which is why the tests expect the one "Redacted:" note
  // on the second line.
  std::string document(const Redacted& r) const {
    return infoText(r, "Vexo") + "\n" + reportText(r);
  }

  netinfo::Info info_;
  probe::Session session_;
};

TEST_F(RedactTest, EachValueHasOneStandInThroughoutTheDocument) {
  const Redacted r = redact(info_, &session_, RedactSet::all());
  const auto& a = r.info.Adapters;
  ASSERT_EQ(a.size(), 3u);
  ASSERT_TRUE(r.session);
  const auto& checks = r.session->Checks;
  const auto& results = r.session->Results;
  struct Case {
    const char* what;
    std::vector<std::string> got;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"computer name", {r.info.Hostname}, {"computer-1"}},
      {"public address", {r.info.PublicIP}, {"public-1"}},
      {"global adapter address second, private first", a[0].IPs, {"192.168.1.20", "public-2"}},
      {"MACs numbered by first occurrence",
       {a[0].MAC, a[0].GatewayMAC, a[1].MAC, a[2].MAC},
       {"MAC-1", "MAC-2", "MAC-1", "MAC-3"}},
      {"the same gateway MAC on another adapter", {a[2].GatewayMAC}, {"MAC-2"}},
      {"link-local kept", a[1].IPs, {"169.254.3.4"}},
      {"private, loopback and shared kept",
       a[2].IPs,
       {"10.0.0.5", "127.0.0.1", "100.64.1.1", "172.20.0.1"}},
      {"other hosts kept",
       {a[0].GatewayIP, a[0].DNS[0], a[0].DNS[1]},
       {"192.168.1.1", "192.168.1.1", "8.8.8.8"}},
      {"adapter names are no values to hide", {a[0].Name, a[1].Name}, {"Ethernet", "Wi-Fi"}},
      {"test hosts: the name in any case, the public address",
       {checks[0].Host, checks[1].Host, checks[3].Host, checks[4].Host},
       {"computer-1", "public-1", "computer-1", "public-1"}},
      {"a longer name is another value", {checks[5].Host}, {"desk-01.lan"}},
      {"a DNS server of another host kept", {checks[3].Server}, {"192.168.1.1"}},
      {"the addresses the tests worked with",
       {results[0].Addr, results[1].Addr, results[2].Addr, results[4].Addr},
       {"public-2", "public-1", "8.8.8.8", "public-1"}},
      {"typed addresses through their names",
       {r.addresses.text(ip(203, 0, 113, 7)), r.addresses.text(ip(198, 51, 100, 9)),
        r.addresses.text(ip(8, 8, 8, 8)), r.addresses.text(ip(192, 168, 1, 20))},
       {"public-1", "public-2", "8.8.8.8", "192.168.1.20"}},
      {"the TCP remote keeps its port",
       {std::get<probe::TcpRecord>(results[4].What).remote},
       {"public-1:443"}},
      {"a DNS record's host", {std::get<probe::DnsRecord>(results[3].What).host}, {"computer-1"}},
      {"a name lookup's host",
       {std::get<probe::PingRecord>(results[0].What).lookup->host},
       {"computer-1"}},
      {"the words", redactedWords(r), {"mac", "public_ip", "computer_name"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.expected) << c.what;

  const std::string text = document(r);
  // The last entry makes sure the computer line does not keep the name in lower case.
  for (const char* secret :
       {"203.0.113.7", "198.51.100.9", "AA-BB-CC-00-11-22", "aa-bb-cc-00-11-22",
        "AA-BB-CC-99-88-77", "00-15-5D-01-02-03", "DESK-01", "Computer: desk-01\n"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
  for (const char* line :
       {"[Vexo] ",
        "\nRedacted: MAC addresses, public IP addresses, computer name\nComputer: "
        "computer-1\nPublic IP: public-1\n",
        "Local IP: 192.168.1.20, public-2\n", "Local MAC: MAC-1\n", "Gateway MAC: MAC-2\n",
        "\ncomputer-1 resolved to public-2\nPing public-2 (1 times, timeout 1000 ms):\n",
        "Reply from public-2: time=3 ms TTL=64\n", "Reply from public-1: time=3 ms TTL=64\n",
        "  2      3 ms  public-1\n", "  3      3 ms  8.8.8.8\n",
        "Resolved computer-1 via 192.168.1.1 (<1 ms):\n  public-2\n  "
        "192.168.1.20\n  public-1\n  2001:db8::1\n",
        "Connected to public-1:443 (public-1:443)", "Cannot resolve desk-01.lan: no such host",
        "[DNS] computer-1 @192.168.1.1"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // One note, on the second line.
  EXPECT_EQ(text.find("Redacted: "), text.find('\n') + 1);
  // Searching from one byte past the second line's start skips the note found there, so any
  // further match is a second note.
  EXPECT_EQ(text.find("Redacted: ", text.find('\n') + 2), std::string::npos);
}

// An empty set must leave every renderer's output identical to the unredacted one, with no words,
// an empty note and an empty address map.
TEST_F(RedactTest, NothingToHideChangesNothing) {
  const Redacted r = redact(info_, &session_, {});
  EXPECT_EQ(infoText(r, "Vexo"), infoText(info_, "Vexo"));
  EXPECT_EQ(reportText(r), report(session_));
  EXPECT_EQ(standaloneReportText(r), report(session_));
  EXPECT_TRUE(redactedWords(r).empty());
  EXPECT_EQ(redactionNote({}), "");
  EXPECT_TRUE(r.addresses.empty());
}

// Each kind hides its own values and no other.
TEST_F(RedactTest, EachKindHidesOnlyItsOwnValues) {
  struct Case {
    RedactKind kind;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    const char* note;
  };
  const Case cases[] = {
      {RedactKind::Mac,
       {"DESK-01", "203.0.113.7", "198.51.100.9"},
       {"AA-BB-CC-00-11-22"},
       "Redacted: MAC addresses\n"},
      {RedactKind::PublicIp,
       {"DESK-01", "AA-BB-CC-00-11-22"},
       {"203.0.113.7", "198.51.100.9"},
       "Redacted: public IP addresses\n"},
      {RedactKind::ComputerName,
       {"203.0.113.7", "198.51.100.9", "AA-BB-CC-00-11-22"},
       {"DESK-01"},
       "Redacted: computer name\n"},
  };
  for (const Case& c : cases) {
    const Redacted r = redact(info_, &session_, only(c.kind));
    const std::string text = document(r);
    for (const std::string& value : c.shown)
      EXPECT_NE(text.find(value), std::string::npos) << value;
    for (const std::string& value : c.hidden)
      EXPECT_EQ(text.find(value), std::string::npos) << value;
    EXPECT_NE(text.find(c.note), std::string::npos) << c.note;
    EXPECT_EQ(redactedWords(r), std::vector<std::string>{std::string(config::redactWord(c.kind))});
  }
}

// Without a public address from the lookup, the adapter's global address
// is the first public one; the run's report alone carries its own note.
TEST_F(RedactTest, NumbersFollowTheDocumentAndAStandaloneReportSaysSoToo) {
  info_.SetPublic("", Error::make("offline"));
  const Redacted r = redact(info_, &session_, RedactSet::all());
  EXPECT_EQ(r.info.Adapters[0].IPs, (std::vector<std::string>{"192.168.1.20", "public-1"}));
  EXPECT_EQ(r.addresses.text(ip(203, 0, 113, 7)), "203.0.113.7");
  const std::string alone = standaloneReportText(r);
  EXPECT_EQ(alone.find("Redacted: "), alone.find('\n') + 1) << alone;
  EXPECT_EQ(redactionNote(RedactSet::all()),
            "Redacted: MAC addresses, public IP addresses, computer name");
  // A second run over the same values gives the same stand-ins.
  EXPECT_EQ(document(redact(info_, &session_, RedactSet::all())), document(r));
}

TEST_F(RedactTest, TheNoteIsInTheLanguageOfTheMoment) {
  // English is restored afterwards so later tests in the same process see English text.
  ASSERT_FALSE(i18n::Use("zh-TW"));
  EXPECT_EQ(redactionNote(RedactSet::all()), "已遮蔽：MAC 位址、對外 IP 位址、電腦名稱");
  ASSERT_FALSE(i18n::Use("en"));
}

}  // namespace
}  // namespace vexo::render
