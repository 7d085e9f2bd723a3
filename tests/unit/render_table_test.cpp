// Every report text of a recorded set of results, in every built-in
// language, against the texts the program printed before its reports were
// made from values (tests/unit/render_golden/<tag>.txt). A change to a
// text shows here as a diff; to take a deliberate change, run the test
// with VEXO_WRITE_GOLDEN=<folder> and compare the files written there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/clock.h"
#include "base/format.h"
#include "config/config.h"
#include "i18n/i18n.h"
#include "netinfo/info.h"
#include "probe/dns.h"
#include "probe/ping.h"
#include "probe/session.h"
#include "probe/tcp.h"
#include "probe/trace.h"
#include "render/info.h"
#include "render/report.h"
#include "render/words.h"
#include "support/http_server.h"

#ifndef VEXO_GOLDEN_DIR
#error "VEXO_GOLDEN_DIR names the folder of the recorded texts"
#endif

namespace vexo::probe {
namespace {

using namespace std::chrono_literals;
using netinfo::Ipv4;

// ---- What the tests are given ----

Ipv4 ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {{a, b, c, d}};
}

// The default reply TTL of 57 is what most scripted replies carry.
EchoOutcome reply(Ipv4 from, std::chrono::milliseconds rtt, int ttl = 57) {
  EchoOutcome e;
  e.kind = EchoKind::Reply;
  e.from = from;
  e.roundTrip = rtt;
  e.replyTTL = ttl;
  return e;
}
EchoOutcome expired(Ipv4 from, std::chrono::milliseconds rtt) {
  EchoOutcome e;
  e.kind = EchoKind::TTLExpired;
  e.from = from;
  e.roundTrip = rtt;
  // Every expiry carries a fixed TTL of 250.
  e.replyTTL = 250;
  return e;
}
EchoOutcome silence() {
  // A default outcome is a lost echo. The scripted network also returns one whenever its queue is
  // empty.
  return {};
}
// Unreachable for reason 0 network, 1 host, 2 protocol, 3 port.
EchoOutcome unreachable(Ipv4 from, int reason) {
  EchoOutcome e;
  e.kind = EchoKind::Unreachable;
  e.from = from;
  // The int is cast straight to the enum, so only the reasons 0 to 3 listed above are used.
  e.reason = static_cast<UnreachableReason>(reason);
  return e;
}
EchoOutcome echoFailed(std::uint32_t systemCode) {
  EchoOutcome e;
  // The system code goes into the coded message only, so the report shows it through the
  // translated "icmp.error" text.
  e.error = Error::coded(say("icmp.error", systemCode));
  return e;
}

Error noIpv4Error(const std::string& host) {
  return Error::coded(say("probe.no_ipv4", host));
}
Error unknownHostError(const std::string& host) {
  return Error::coded(say("probe.resolve_fail", host, say("probe.nxdomain")));
}
Error ipv6Error() {
  return Error::coded(say("probe.ipv4_only"));
}

// What the tests made, as the reports show it.
struct Shown {
  std::string summary;
  std::vector<std::string> lines;
};
Shown show(const Result& result, const config::Check&) {
  // The check is not consulted; the report's summary and detail lines come from the result alone.
  return {render::summary(result), render::lines(result)};
}

// A scripted network on a fake clock: echoes in the order sent.
class ScriptedNetwork : public EchoNetwork {
 public:
  // The queue is mutable because echo() is const. Outcomes are consumed front first, one per echo
  // sent.
  mutable std::deque<EchoOutcome> echoes;
  Resolved resolved{ip(192, 0, 2, 10), {}, {}};
  // This is the index of the echo during which the token is cancelled. The value -1 never matches,
  // because sent_ starts at 0 and only grows.
  int cancelDuringEcho = -1;
  CancelToken* token = nullptr;

  Resolved resolve(const CancelToken&, std::string_view, std::chrono::milliseconds) const override {
    return resolved;
  }
  EchoOutcome echo(const CancelToken&, Ipv4, int, std::chrono::nanoseconds) const override {
    // The comparison uses sent_ before it is incremented, so a value of 1 cancels during the
    // second echo. That echo still returns its scripted outcome.
    if (sent_++ == cancelDuringEcho) token->cancel();
    // Each echo advances the fake clock by 3 ms, so times derived from now() are the same on every
    // machine.
    clock_ += 3ms;
    if (echoes.empty()) return silence();
    EchoOutcome e = echoes.front();
    echoes.pop_front();
    return e;
  }
  std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::time_point(clock_);
  }
  bool wait(const CancelToken& t, std::chrono::nanoseconds d) const override {
    // A wait on a finished token returns true at once. Otherwise the whole duration is added to
    // the clock without sleeping, and the call returns false.
    if (t.done()) return true;
    clock_ += d;
    return false;
  }

 private:
  mutable int sent_ = 0;
  // The fake clock starts one hour past the steady_clock epoch and only moves forward.
  mutable std::chrono::nanoseconds clock_{1h};
};

config::Check item(std::string type, std::string host, std::string name = "") {
  config::Check c;
  c.Type = std::move(type);
  // Kind is parsed from the type text, and runEcho chooses Ping or Tracert from it.
  c.Kind = config::parseItemType(c.Type);
  c.Host = std::move(host);
  c.Name = std::move(name);
  // These are the defaults every scripted case starts from: 4 echoes, a 1000 ms timeout, 30 hops
  // and a stop after 3. Cases override fields as needed, such as Count 3 or MaxHops 3.
  c.Count = 4;
  c.TimeoutMS = 1000;
  c.MaxHops = 30;
  c.StopAfter = 3;
  return c;
}

// One scripted echo test: what the network does, and which test runs.
struct EchoCase {
  const char* name;
  config::Check check;
  std::vector<EchoOutcome> echoes;
  Resolved resolved{ip(192, 0, 2, 10), {}, {}};
  int cancelDuringEcho = -1;
};

Result runEcho(const EchoCase& c) {
  // Each case gets a new network, so neither the echo queue nor the fake clock carries over from
  // an earlier case.
  ScriptedNetwork network;
  CancelToken token;
  network.token = &token;
  network.echoes.assign(c.echoes.begin(), c.echoes.end());
  network.resolved = c.resolved;
  network.cancelDuringEcho = c.cancelDuringEcho;
  // The progress callback discards intermediate results; only the returned result is rendered.
  Progress ignore = [](const Result&) {};
  // Any kind other than Ping runs Tracert, so this runner suits only ping and tracert checks.
  return c.check.Kind == config::ItemType::Ping ? Ping(token, ignore, c.check, network)
                                                : Tracert(token, ignore, c.check, network);
}

std::vector<EchoCase> echoCases() {
  const Ipv4 dest = ip(192, 0, 2, 10);
  const Ipv4 router = ip(10, 0, 0, 1);
  const Ipv4 far = ip(198, 51, 100, 7);
  config::Check ping3 = item("ping", "192.0.2.10");
  ping3.Count = 3;
  config::Check named = item("ping", "example.test", "Web");
  config::Check shortTrace = item("tracert", "192.0.2.10");
  shortTrace.MaxHops = 3;
  // The resolved address carries a NameLookup record, so the reports can show the host name next
  // to the address.
  const Resolved byName{dest, NameLookup{"example.test", dest}, {}};
  // Case order matters: the whole-report section below takes cases[0], "ping all answered", as its
  // ping result.
  return {
      {"ping all answered",
       item("ping", "192.0.2.10"),
       {reply(dest, 12ms), reply(dest, 0ms), reply(dest, 30ms), reply(dest, 7ms)}},
      {"ping one lost", ping3, {reply(dest, 5ms), silence(), reply(dest, 8ms)}},
      {"ping none answered", ping3, {silence(), silence(), silence()}},
      {"ping by name",
       named,
       {reply(dest, 1ms), reply(dest, 2ms), reply(dest, 3ms), reply(dest, 4ms)},
       byName},
      {"ping unreachable reasons",
       item("ping", "192.0.2.10"),
       {unreachable(router, 0), unreachable(router, 1), unreachable(router, 2),
        unreachable(router, 3)}},
      {"ping time to live ran out", ping3, {expired(router, 4ms), reply(dest, 9ms), silence()}},
      {"ping echo failed", ping3, {echoFailed(1231), echoFailed(1231), echoFailed(1231)}},
      {"ping stopped",
       item("ping", "192.0.2.10"),
       {reply(dest, 2ms), reply(dest, 2ms)},
       {dest, {}, {}},
       1},
      {"ping no IPv4 address",
       item("ping", "v6only.test"),
       {},
       {{}, {}, noIpv4Error("v6only.test")}},
      {"ping unknown host",
       item("ping", "nosuch.test"),
       {},
       {{}, {}, unknownHostError("nosuch.test")}},
      {"ping IPv6 address", item("ping", "2001:db8::1"), {}, {{}, {}, ipv6Error()}},
      {"trace reached",
       item("tracert", "example.test"),
       {expired(router, 1ms), silence(), expired(far, 25ms), reply(dest, 31ms)},
       byName},
      {"trace unreachable",
       item("tracert", "192.0.2.10"),
       {expired(router, 1ms), unreachable(far, 1)}},
      {"trace silent",
       item("tracert", "192.0.2.10"),
       {expired(router, 2ms), silence(), silence(), silence()}},
      {"trace most hops", shortTrace, {expired(router, 2ms), expired(far, 3ms), silence()}},
      {"trace echo failed",
       item("tracert", "192.0.2.10"),
       {expired(router, 2ms), echoFailed(1231)}},
      {"trace unknown host",
       item("tracert", "nosuch.test"),
       {},
       {{}, {}, unknownHostError("nosuch.test")}},
  };
}

// The resolver returns the same answer for every host, so each DNS case fixes its outcome through
// answer alone.
class ScriptedResolver : public AddressResolver {
 public:
  AddressAnswer answer;
  AddressAnswer lookup(const CancelToken&, std::string_view) const override { return answer; }
};

struct DnsCase {
  const char* name;
  AddressAnswer answer;
};

// The cases cover addresses of both families, two typed errors, an empty answer with no error, and
// an untyped error. The first case is also reused for the DNS item of the whole report.
std::vector<DnsCase> dnsCases() {
  return {
      {"dns both families",
       {{netinfo::IpAddress::v6(*netinfo::parseIpv6("2001:db8::5")),
         netinfo::IpAddress::v4(ip(192, 0, 2, 5)), netinfo::IpAddress::v4(ip(192, 0, 2, 6))},
        {}}},
      {"dns not found", {{}, Error::make("no such name", ErrorKind::NameNotFound)}},
      {"dns no answer", {{}, {}}},
      {"dns timed out", {{}, Error::make("too slow", ErrorKind::NameLookupTimeout)}},
      {"dns other failure", {{}, Error::make("server failure (SERVFAIL)")}},
  };
}

// Names that the scripted lookup knows: "here.test" is loopback.
class ScriptedHostLookup : public HostLookup {
 public:
  // Only "here.test" resolves, to 127.0.0.1. Every other name, including "nosuch.test", is
  // reported as NoSuchHost.
  LookupAnswer lookup(const std::string& host) const override {
    if (host == "here.test")
      return {LookupStatus::Found, {netinfo::IpAddress::v4(ip(127, 0, 0, 1))}, ""};
    return {LookupStatus::NoSuchHost, {}, ""};
  }
};

// The DNS and TCP tests time themselves on the real clock: their times are
// written as TIME.
std::string timeless(const std::string& text) {
  // The pattern matches "<1 ms" or a number followed by " ms". For example, "took 12 ms" becomes
  // "took TIME".
  static const std::regex measured("(<1|[0-9]+) ms");
  return std::regex_replace(text, measured, "TIME");
}
// The Shown is taken by value, so a rewritten copy is returned.
Shown timeless(Shown shown) {
  shown.summary = timeless(shown.summary);
  for (std::string& line : shown.lines)
    line = timeless(line);
  return shown;
}

// The report texts of one language.
std::string reportTexts() {
  std::ostringstream out;
  // Each section is "## name", then "summary: …", then each detail line prefixed with "| ", so a
  // diff points to the case and line that changed.
  auto put = [&](const std::string& name, const Shown& shown) {
    out << "## " << name << "\nsummary: " << shown.summary << "\n";
    for (const std::string& line : shown.lines)
      out << "| " << line << "\n";
  };

  for (const EchoCase& c : echoCases())
    put(c.name, show(runEcho(c), c.check));

  for (const DnsCase& c : dnsCases()) {
    ScriptedResolver resolver;
    resolver.answer = c.answer;
    config::Check check = item("dns", "example.test");
    // A fresh token is never cancelled, so the DNS run always completes.
    put(c.name, timeless(show(DNS(CancelToken(), check, resolver), check)));
  }

  // TCP on loopback: a listener, a closed port, and a name nobody knows.
  // The ports differ from run to run and are written as PORT.
  auto lookup = std::make_shared<ScriptedHostLookup>();
  // The port is passed to bindLoopback and then used as the port of the connected case.
  std::uint16_t open = 0;
  const std::intptr_t listening =
      testing::detail::bindLoopback(testing::detail::LoopbackSocket::Listening, open);
  testing::RefusingPort refusing;
  const int closed = refusing.port();
  // The structured binding copies each tuple. The unknown-host case gets a fixed port because its
  // host fails in ScriptedHostLookup.
  for (auto [name, host, port] : {std::tuple{"tcp connected", "here.test", static_cast<int>(open)},
                                  std::tuple{"tcp refused", "127.0.0.1", closed},
                                  std::tuple{"tcp unknown host", "nosuch.test", 443}}) {
    config::Check check = item("tcp", host);
    check.Port = port;
    Shown shown = timeless(show(TCP(CancelToken(), check, lookup), check));
    auto portless = [&](std::string text) {
      for (int p : {static_cast<int>(open), closed}) {
        const std::string digits = ":" + std::to_string(p);
        for (auto at = text.find(digits); at != std::string::npos; at = text.find(digits))
          text.replace(at, digits.size(), ":PORT");
      }
      return text;
    };
    shown.summary = portless(shown.summary);
    for (std::string& line : shown.lines)
      line = portless(line);
    put(name, shown);
  }
  // The listener is closed only after all three TCP cases, and only if binding produced a socket.
  if (listening != testing::detail::kNoSocket) testing::detail::closeSocket(listening);

  // A whole report: a configuration with faulty items, expanded without a
  // gateway, and some results.
  auto config = config::Parse(R"(profiles:
  - name: Faulty
    checks:
      - {type: ping, host: 192.0.2.1, name: Router}
      - {host: a.test}
      - {type: smoke, host: a.test}
      - {type: ping}
      - {type: tcp, host: a.test}
      - {type: tcp, host: a.test, port: 70000}
      - {type: ping, host: "<gateway>"}
      - {type: dns, host: a.test, server: "<dns>"}
  - checks:
      - {type: dns, host: b.test}
)",
                              "vexo.yaml");
  // The configuration's errors are rendered as words in the current language, one text for the
  // whole set of faulty items.
  out << "## configuration\n" << render::words(config.error) << "\n";
  out << "## broken configuration\n"
      << render::words(config::Parse("profiles: [", "vexo.yaml").error) << "\n";
  for (const config::Profile& profile : config.value.Profiles) {
    // The second argument is empty, so placeholders such as <gateway> and <dns> have nothing to
    // expand to.
    Session session =
        NewSession(render::profileName(profile), config::ExpandChecks(profile.Checks, {}));
    std::vector<EchoCase> cases = echoCases();
    for (std::size_t i = 0; i < session.Checks.size(); ++i) {
      // Only items still Pending after NewSession get a result here. The others keep the status
      // NewSession gave them.
      if (session.Results[i].Status != Status::Pending) continue;
      // Only the first pending item runs, and the rest are marked Running. This way one report
      // shows a finished result beside running ones.
      if (i > 0) {
        session.Results[i] = Result{Status::Running, {}, {}};
      } else if (session.Checks[i].Kind == config::ItemType::Ping) {
        session.Results[i] = runEcho(cases[0]);
      } else {
        ScriptedResolver resolver;
        // The DNS item gets the "dns both families" answer.
        resolver.answer = dnsCases()[0].answer;
        session.Results[i] = DNS(CancelToken(), session.Checks[i], resolver);
      }
    }
    out << "## session " << render::profileName(profile) << "\n"
        << timeless(render::report(session));
    session.Finished = std::chrono::system_clock::from_time_t(1700000000);
    std::string header = render::header(session);
    // The local clock text depends on the time zone, so it is cut out. If it were absent, find
    // would return npos and replace would throw std::out_of_range.
    const std::string clock = formatClock(toLocalTime(session.Finished));
    header.replace(header.find(clock), clock.size(), "HH:MM");
    out << "## finished header\n" << header << "\n";
  }
  const config::Check stopped = item("ping", "192.0.2.1");
  // Two identical checks show a stopped run: the first is scripted and cancelled during its first
  // echo, and the second is marked Stopped directly.
  Session stoppedRun = NewSession("Stopped", {stopped, stopped});
  stoppedRun.Results[0] =
      runEcho({"", stopped, {reply(ip(192, 0, 2, 1), 1ms)}, {ip(192, 0, 2, 1), {}, {}}, 0});
  stoppedRun.Results[1] = Result{Status::Stopped, {}, {}};
  // This report is not passed through timeless; its times come from the fake clock and are the
  // same on every run.
  out << "## session stopped\n" << render::report(stoppedRun);
  return out.str();
}

// The information report of a computer with its public address unknown
// and one adapter's gateway unanswered.
std::string infoText() {
  netinfo::Info info;
  info.Hostname = "PC-7";
  // A fixed moment is used, but it is formatted in local time and then replaced with "DATE TIME"
  // so the text does not depend on the time zone.
  info.CollectedAt = std::chrono::system_clock::from_time_t(1700000000);
  netinfo::Adapter wired;
  wired.Name = "Ethernet";
  wired.Desc = "Example Gigabit";
  wired.MAC = "00-1A-2B-3C-4D-5E";
  wired.IPs = {"192.168.1.20"};
  wired.GatewayIP = "192.168.1.1";
  wired.GatewayMAC = "AA-BB-CC-DD-EE-FF";
  wired.DNS = {"192.168.1.1", "9.9.9.9"};
  wired.Primary = true;
  netinfo::Adapter wireless;
  wireless.Name = "Wi-Fi";
  const Error arpFailure = Error::make("67");
  // As in the first file, the ARP error is both the message argument and the cause.
  wireless.setErr(netinfo::kFieldGatewayMAC,
                  Error::coded(say("net.arp_fail", arpFailure), ErrorKind::Generic, arpFailure));
  info.Adapters = {wired, wireless};
  info.setErr(netinfo::kFieldPublic,
              netinfo::userErr(say("public.offline"), Error::make("https://a.test: timeout")));
  std::string text = render::infoText(info, "Vexo");
  const std::string when = formatDateTime(toLocalTime(info.CollectedAt));
  text.replace(text.find(when), when.size(), "DATE TIME");
  netinfo::Info bare;
  bare.setErr(netinfo::kFieldLocal, Error::coded(say("net.no_route")));
  bare.setErr(netinfo::kFieldPublic, Error::coded(say("public.no_services")));
  // bare has no adapters and a default CollectedAt, and its date text is replaced the same way.
  std::string bareText = render::infoText(bare, "Vexo");
  const std::string bareWhen = formatDateTime(toLocalTime(bare.CollectedAt));
  bareText.replace(bareText.find(bareWhen), bareWhen.size(), "DATE TIME");
  // The appended line shows how the two error details read in this language, with " / " between
  // them.
  text += "errors: " + render::errorDetail(info.Adapters[1].Errs, netinfo::kFieldGatewayMAC) +
          " / " + render::errorDetail(info.Errs, netinfo::kFieldPublic) + "\n";
  return "## information\n" + text + "## information without adapters\n" + bareText +
         "errors: " + render::publicText(bare) + "\n";
}

class RenderTable : public ::testing::TestWithParam<const char*> {};

TEST_P(RenderTable, ReportsReadAsRecorded) {
  const std::string tag = GetParam();
  // The language is set before any text is made, so every section reads in that language.
  ASSERT_FALSE(i18n::Use(tag));
  const std::string texts = reportTexts() + infoText();
  if (const char* folder = std::getenv("VEXO_WRITE_GOLDEN")) {
    // Writing the texts does not skip the comparison. The test keeps failing until the written
    // file is copied over the recorded one.
    std::ofstream(std::string(folder) + "/" + tag + ".txt", std::ios::binary) << texts;
  }
  // Binary mode compares bytes exactly, including line endings and multibyte characters.
  std::ifstream recorded(std::string(VEXO_GOLDEN_DIR) + "/" + tag + ".txt", std::ios::binary);
  ASSERT_TRUE(recorded) << "no recorded texts for " << tag;
  std::stringstream expected;
  expected << recorded.rdbuf();
  EXPECT_EQ(texts, expected.str());
}

// gtest test names allow only letters, digits and underscores, so "zh-CN" is shown as "zh_CN".
INSTANTIATE_TEST_SUITE_P(EveryLanguage, RenderTable,
                         ::testing::Values("en", "id", "my", "th", "vi", "zh-CN", "zh-TW"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace vexo::probe
