/*
 * Exercises jsonReport by building reports from prepared inputs and parsing them back with
 * nlohmann::json, so fields are checked as values rather than as text. The fixture's document()
 * wraps given check items and ready-made probe results in a Session with a minimal Info, so no
 * probe ever runs. Other tests fill JsonReportInput directly to cover the information section,
 * configuration errors and warnings, the redaction list and translation. The last test checks
 * isoTime against the text report's clock format.
 */
#include "render/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "probe/session.h"

namespace vexo::render {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Kind is parsed from the type string, so the session sees the item kinds a configuration would
// produce.
config::Check item(std::string type, std::string host) {
  config::Check c;
  c.Type = std::move(type);
  c.Kind = config::parseItemType(c.Type);
  c.Host = std::move(host);
  return c;
}

// Only valid literal addresses are passed here, so the parsed result is used directly.
netinfo::Ipv4 ip(const char* text) {
  return *netinfo::parseIpv4(text);
}

probe::EchoOutcome reply(const char* from, int ms) {
  probe::EchoOutcome echo;
  echo.kind = probe::EchoKind::Reply;
  echo.from = ip(from);
  echo.roundTrip = std::chrono::milliseconds(ms);
  echo.replyTTL = 57;
  return echo;
}

class JsonReportTest : public ::testing::Test {
 protected:
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }

  // The document of one run of the given results, read back.
  static json document(const std::vector<config::Check>& checks,
                       const std::vector<probe::Result>& results, bool stopped = false) {
    // Results are assigned directly so no probe runs. Finished is set 2s after Started so the run
    // counts as finished unless stopped is set.
    probe::Session session = probe::NewSession("P", checks);
    session.Results = results;
    session.Started = std::chrono::system_clock::now();
    session.Finished = session.Started + 2s;
    netinfo::Info info;
    info.Hostname = "PC";
    JsonReportInput input;
    input.info = &info;
    input.session = &session;
    input.stopped = stopped;
    // Parsing the output also fails the test on invalid JSON.
    return json::parse(jsonReport(input));
  }
};

// Each kind of record as values, with its errors as code and words.
TEST_F(JsonReportTest, RecordsAsValues) {
  probe::PingRecord ping;
  ping.address = ip("10.0.0.1");
  ping.lookup = probe::NameLookup{"gw.lan", ip("10.0.0.1")};
  ping.count = 2;
  ping.timeoutMS = 500;
  probe::EchoOutcome lost;
  // Starts from a reply to get a sender and a round trip, then turns it into an unreachable echo
  // with a port reason.
  probe::EchoOutcome unreachable = reply("10.0.0.254", 3);
  unreachable.kind = probe::EchoKind::Unreachable;
  unreachable.reason = probe::UnreachableReason::Port;
  ping.echoes = {{1, reply("10.0.0.1", 12)}, {2, lost}, {3, unreachable}};
  // The first two values are 3 and 1, so lost is 2 and loss_percent is 66: two of three is 66.7%,
  // and the integer part is kept.
  ping.statistics = probe::PingStatistics{3, 1, 12ms, 12ms, 12ms};

  probe::TraceRecord trace;
  trace.address = ip("8.8.8.8");
  trace.maxHops = 30;
  probe::EchoOutcome hop1 = reply("192.168.1.1", 1);
  hop1.kind = probe::EchoKind::TTLExpired;
  trace.hops = {{1, hop1}, {2, {}}, {3, reply("8.8.8.8", 20)}};
  trace.end = probe::TraceEnd::Reached;

  probe::DnsRecord dns;
  dns.host = "example.com";
  dns.server = "1.1.1.1";
  // 1500us becomes elapsed_ms 1.5, so fractional milliseconds are kept.
  dns.elapsed = 1500us;
  dns.addresses = {
      netinfo::IpAddress::v4(ip("93.184.216.34")),
      netinfo::IpAddress::v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})};

  probe::TcpRecord tcp;
  tcp.host = "example.com";
  tcp.port = 443;
  tcp.timeoutMS = 1000;
  tcp.failure = Error::make("connection refused", ErrorKind::ConnectionRefused);

  probe::ProblemRecord problem{say("config.no_host")};

  const std::vector<config::Check> checks = {item("ping", "gw.lan"), item("tracert", "8.8.8.8"),
                                             item("dns", "example.com"), item("tcp", "example.com"),
                                             item("tcp", "")};
  json doc = document(checks, {{probe::Status::Pass, "10.0.0.1", ping},
                               {probe::Status::Pass, "8.8.8.8", trace},
                               {probe::Status::Pass, "", dns},
                               {probe::Status::Fail, "", tcp},
                               {probe::Status::Fail, "", problem}});
  const json& items = doc["run"]["items"];
  ASSERT_EQ(items.size(), 5u);

  const json& p = items[0]["record"];
  EXPECT_EQ(p["lookup"], json({{"host", "gw.lan"}, {"address", "10.0.0.1"}}));
  EXPECT_EQ(p["echoes"][0]["outcome"], "reply");
  EXPECT_EQ(p["echoes"][0]["round_trip_ms"], 12);
  EXPECT_EQ(p["echoes"][0]["reply_ttl"], 57);
  EXPECT_EQ(p["echoes"][1], json::parse(R"({"sequence":2,"outcome":"timeout","from":null,
      "round_trip_ms":null,"reply_ttl":null,"unreachable_reason":null,"error":null})"));
  EXPECT_EQ(p["echoes"][2]["unreachable_reason"], "port");
  EXPECT_EQ(p["statistics"]["lost"], 2);
  EXPECT_EQ(p["statistics"]["loss_percent"], 66);
  EXPECT_EQ(items[0]["time_ms"], 12.0);

  const json& t = items[1]["record"];
  EXPECT_EQ(t["end"], "reached");
  EXPECT_EQ(t["hops"][0]["outcome"], "ttl_expired");
  EXPECT_EQ(t["hops"][1]["outcome"], "timeout");
  EXPECT_EQ(t["hops"][2]["from"], "8.8.8.8");
  EXPECT_EQ(items[1]["time_ms"], 20.0);

  const json& d = items[2]["record"];
  EXPECT_EQ(d["server"], "1.1.1.1");
  EXPECT_EQ(d["addresses"], json::parse(R"([{"family":"ipv4","address":"93.184.216.34"},
      {"family":"ipv6","address":"2001:db8::1"}])"));
  EXPECT_EQ(d["elapsed_ms"], 1.5);
  EXPECT_EQ(items[2]["summary"], "93.184.216.34, 2001:db8::1");

  const json& c = items[3]["record"];
  EXPECT_EQ(c["error"]["kind"], "connection_refused");
  EXPECT_EQ(c["error"]["text"], items[3]["summary"]);
  // A failed TCP connect has no time, so time_ms is null rather than 0.
  EXPECT_TRUE(items[3]["time_ms"].is_null());

  EXPECT_EQ(items[4]["record"]["type"], "problem");
  EXPECT_EQ(items[4]["record"]["error"]["code"], "config.no_host");
  EXPECT_EQ(items[4]["record"]["error"]["text"], "missing host");

  EXPECT_EQ(doc["run"]["counts"], json::parse(R"({"pass":3,"warn":0,"fail":2,"stopped":0,
      "running":0,"pending":0})"));
  EXPECT_EQ(doc["run"]["state"], "finished");
}

// A stopped run: items that never began have no record; those cut short
// say so.
TEST_F(JsonReportTest, StoppedRun) {
  probe::PingRecord ping;
  ping.address = ip("127.0.0.1");
  ping.count = 100;
  ping.echoes = {{1, reply("127.0.0.1", 0)}};
  ping.stopped = true;
  json doc = document(
      {item("ping", "127.0.0.1"), item("tcp", "h")},
      {{probe::Status::Stopped, "127.0.0.1", ping}, {probe::Status::Stopped, "", {}}}, true);
  EXPECT_EQ(doc["run"]["state"], "stopped");
  EXPECT_EQ(doc["run"]["counts"]["stopped"], 2);
  EXPECT_TRUE(doc["run"]["items"][0]["record"]["stopped"]);
  EXPECT_TRUE(doc["run"]["items"][0]["time_ms"].is_null());
  EXPECT_TRUE(doc["run"]["items"][1]["record"].is_null());
  EXPECT_EQ(doc["run"]["items"][1]["summary"], "Stopped");
}

// The information with its errors, the redaction list, and words in the
// language asked for; texts that are not UTF-8 still make valid JSON.
TEST_F(JsonReportTest, InformationAndErrors) {
  netinfo::Info info;
  info.Hostname = "bad\xff name";
  // A coded error carries its message key, which appears as "code" under errors.local.
  info.setErr(netinfo::kFieldLocal, Error::coded(say("net.no_route")));
  info.SetPublic("", Error::make("timed out", ErrorKind::Timeout));
  netinfo::Adapter a;
  a.Name = "eth0";
  a.Primary = true;
  a.IPs = {"192.168.1.5", "10.1.1.1"};
  a.GatewayIP = "192.168.1.1";
  a.setErr(netinfo::kFieldGatewayMAC, Error::make("ARP failed"));
  info.Adapters = {a};
  JsonReportInput input;
  input.info = &info;
  input.programVersion = "1.2.3";
  input.configError = Error::coded(say("config.parse_err", "vexo.yaml", Error::make("bad")));
  input.configWarnings = {say("config.unknown_word", "cli_output", "xml", "text, json", "text")};
  input.redacted = {"mac", "public_ip"};
  const std::string text = jsonReport(input);
  ASSERT_TRUE(json::accept(text)) << text;
  json doc = json::parse(text);
  EXPECT_EQ(doc["schema"], kReportSchemaVersion);
  EXPECT_EQ(doc["program_version"], "1.2.3");
  EXPECT_EQ(doc["redacted"], json::parse(R"(["mac","public_ip"])"));
  EXPECT_EQ(doc["configuration_error"]["code"], "config.parse_err");
  EXPECT_EQ(doc["configuration_error"]["text"], "vexo.yaml format error: bad");
  EXPECT_EQ(doc["configuration_warnings"][0]["text"],
            "cli_output: unknown value \"xml\" (use text, json); using text");
  // No session was given, so "run" is null.
  EXPECT_TRUE(doc["run"].is_null());
  const json& i = doc["information"];
  EXPECT_EQ(i["computer_name"], "bad\xEF\xBF\xBD name");
  EXPECT_TRUE(i["public_ip"].is_null());
  EXPECT_EQ(i["public_ip_error"]["kind"], "timeout");
  EXPECT_EQ(i["errors"]["local"]["code"], "net.no_route");
  const json& adapter = i["adapters"][0];
  EXPECT_EQ(adapter["internet"], true);
  // With no Desc, the model falls back to the adapter name.
  EXPECT_EQ(adapter["model"], "eth0") << "the window's model row shows the name without one";
  EXPECT_TRUE(adapter["mac"].is_null());
  EXPECT_EQ(adapter["ipv4"], json::parse(R"(["192.168.1.5","10.1.1.1"])"));
  EXPECT_TRUE(adapter["gateway_mac"].is_null());
  EXPECT_EQ(adapter["errors"]["gateway_mac"]["text"], "ARP failed");

  // After the switch, the same input gives translated texts with the same codes, and the language
  // field names the new tag.
  ASSERT_FALSE(i18n::Use("zh-TW"));
  json translated = json::parse(jsonReport(input));
  EXPECT_EQ(translated["language"], "zh-TW");
  EXPECT_NE(translated["configuration_warnings"][0]["text"],
            doc["configuration_warnings"][0]["text"]);
  EXPECT_EQ(translated["configuration_warnings"][0]["code"], "config.unknown_word");
}

// The moment in local time with its offset: the clock part is what the
// text report shows for the same moment.
TEST_F(JsonReportTest, IsoTime) {
  const auto now = std::chrono::system_clock::now();
  const std::string iso = isoTime(now);
  // 25 characters: 19 for the date and time, a sign, and an offset as hh:mm.
  ASSERT_EQ(iso.size(), 25u) << iso;
  std::string local = formatDateTime(toLocalTime(now));
  // The text format puts another separator at index 10; replacing it with 'T' lets the first 19
  // characters be compared directly.
  local[10] = 'T';
  EXPECT_EQ(iso.substr(0, 19), local);
  EXPECT_TRUE(iso[19] == '+' || iso[19] == '-') << iso;
  EXPECT_EQ(iso[22], ':');
}

}  // namespace
}  // namespace vexo::render
