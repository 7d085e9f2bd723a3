// The dns test and its DNS client, against a scripted DNS server on the
// loopback interface. The system resolver's path gets a fake lookup, so no
// test asks a real DNS server.

#include <gtest/gtest.h>

#include "render/report.h"
#include "render/words.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/cancel.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "probe/dns.h"
#include "probe/resolve.h"
#include "probe/runner.h"
#include "probe/session.h"
#include "probe/tcp.h"
#include "support/dns_server.h"

namespace vexo::probe {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using netinfo::IpAddress;
using testing::DnsReply;
using testing::DnsScript;
using testing::DnsServer;

// Only guards against a call that hangs; no test relies on it.
constexpr auto kHangLimit = 30s;

// Builds a dns check; an empty server sends the item down the system resolver's path, as the tests
// near the end do.
config::Check dnsItem(const std::string& host, const std::string& server,
                      std::int64_t timeoutMS = 5000) {
  config::Check item;
  item.Type = "dns";
  item.Kind = config::ItemType::Dns;
  item.Host = host;
  item.Server = server;
  item.TimeoutMS = timeoutMS;
  return item;
}

IpAddress ip(const std::string& text) {
  if (auto v4 = netinfo::parseIpv4(text); v4 && text.find(':') == std::string::npos)
    return IpAddress::v4(*v4);
  return IpAddress::v6(netinfo::parseIpv6(text).value());
}

std::vector<std::string> texts(const std::vector<IpAddress>& addresses) {
  std::vector<std::string> out;
  for (const IpAddress& a : addresses)
    out.push_back(netinfo::addressText(a));
  return out;
}

// The first line with its measured time replaced by "T".
std::string timeless(const std::string& line) {
  // Turns a trailing "(12 ms):" or "(<1 ms):" into "(T):", so lines can be compared without their
  // timing.
  return std::regex_replace(line, std::regex(R"(\((<1|\d+) ms\):$)"), "(T):");
}

// The system's path for items that name a server: it is never asked.
class NoSystemResolver : public AddressResolver {
 public:
  // Any item that reached the system path here would fail with this error, so a test expecting a
  // pass also shows that the system path was not taken.
  AddressAnswer lookup(const CancelToken&, std::string_view host) const override {
    return {{}, nameLookupError(host, "no system resolver")};
  }
};
const NoSystemResolver kNoSystemResolver;

class English : public ::testing::Test {
 protected:
  // All expected texts are English, so each fixture first switches the language.
  void SetUp() override { ASSERT_FALSE(i18n::Use("en")); }
};

class DnsWithServer : public English {
 protected:
  void SetUp() override {
    English::SetUp();
    ASSERT_TRUE(server.ok());
  }

  AddressAnswer ask(const std::string& host, Clock::duration timeout = 5s) {
    // A new resolver for the scripted server on each call; the time-out goes into the token's
    // deadline.
    return serverResolver(server.hostPort())->lookup(CancelToken().withTimeout(timeout), host);
  }

  DnsServer server;
};

// ---- Answers ----

TEST_F(DnsWithServer, ListsIpv4FirstWhenTheIpv6ReplyComesFirst) {
  // aaaaFirst makes the server send the AAAA reply before the A reply.
  server.serve("both.test", {.a = {"192.0.2.1", "192.0.2.2"},
                             .aaaa = {"2001:db8::1", "2001:db8:0:0:1::2"},
                             .aaaaFirst = true});

  // The client's answer keeps the order the replies came in...
  AddressAnswer answer = ask("both.test");
  ASSERT_FALSE(answer.error) << answer.error.text();
  // "2001:db8:0:0:1::2" comes back as "2001:db8::1:0:0:2": both zero runs are two groups long, and
  // the first one is shortened.
  EXPECT_EQ(texts(answer.addresses), (std::vector<std::string>{"2001:db8::1", "2001:db8::1:0:0:2",
                                                               "192.0.2.1", "192.0.2.2"}));

  // ...and the item puts IPv4 first all the same.
  Result r = DNS(CancelToken(), dnsItem("both.test", server.hostPort()), kNoSystemResolver);
  EXPECT_EQ(r.Status, Status::Pass);
  EXPECT_EQ(render::summary(r), "192.0.2.1, 192.0.2.2, 2001:db8::1, 2001:db8::1:0:0:2");
  ASSERT_EQ(render::lines(r).size(), 5u);
  EXPECT_EQ(timeless(render::lines(r)[0]),
            textf("Resolved both.test via %s (T):", server.hostPort()));
  EXPECT_EQ(render::lines(r)[1], "  192.0.2.1");
  EXPECT_EQ(render::lines(r)[2], "  192.0.2.2");
  EXPECT_EQ(render::lines(r)[3], "  2001:db8::1");
  EXPECT_EQ(render::lines(r)[4], "  2001:db8::1:0:0:2");
  EXPECT_EQ(r.Addr, "192.0.2.1");
}

TEST_F(DnsWithServer, AsksOnlyForTheNameAsGiven) {
  server.serve("plain.test", {.a = {"192.0.2.9"}});
  // The trailing dot is dropped but the letter case is kept, as the recorded query "Plain.Test"
  // shows.
  ASSERT_FALSE(ask("Plain.Test.").error);
  ASSERT_TRUE(ask("plain").error.is(ErrorKind::NameNotFound));
  // No search domain is added, and each name is asked for A and AAAA once.
  std::vector<testing::DnsQuery> queries = server.queries();
  // Sorted so the check does not depend on the order in which the A and AAAA queries arrived.
  std::sort(queries.begin(), queries.end(), [](const auto& x, const auto& y) {
    return std::tie(x.name, x.type) < std::tie(y.name, y.type);
  });
  EXPECT_EQ(queries, (std::vector<testing::DnsQuery>{{"Plain.Test", testing::kDnsTypeA},
                                                     {"Plain.Test", testing::kDnsTypeAAAA},
                                                     {"plain", testing::kDnsTypeA},
                                                     {"plain", testing::kDnsTypeAAAA}}));
}

TEST_F(DnsWithServer, Ipv6OnlyPassesWithoutAddr) {
  // With only IPv6 answers the item passes, and Addr stays empty.
  server.serve("six.test", {.aaaa = {"2001:db8::10", "fe80::1"}});
  Result r = DNS(CancelToken(), dnsItem("six.test", server.hostPort()), kNoSystemResolver);
  EXPECT_EQ(r.Status, Status::Pass);
  EXPECT_EQ(render::summary(r), "2001:db8::10, fe80::1");
  EXPECT_EQ(render::lines(r).size(), 3u);
  EXPECT_EQ(r.Addr, "");
}

TEST_F(DnsWithServer, OneFamilyIsEnoughWhenTheOtherFails) {
  struct Case {
    std::string name;
    DnsReply aaaaReply;
    std::int64_t timeoutMS;
  };
  // A server that never answers AAAA queries holds the lookup until its
  // time-out, with the IPv4 answer kept.
  const Case cases[] = {{"servfail6.test", DnsReply::ServerFailure, 5000},
                        {"refused6.test", DnsReply::Refused, 5000},
                        {"malformed6.test", DnsReply::Malformed, 5000},
                        {"silent6.test", DnsReply::Silence, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the AAAA reply is broken; the silent case gets a 300 ms time-out so its wait stays
    // short.
    server.serve(c.name, {.aaaaReply = c.aaaaReply, .a = {"192.0.2.4"}});
    Result r =
        DNS(CancelToken(), dnsItem(c.name, server.hostPort(), c.timeoutMS), kNoSystemResolver);
    EXPECT_EQ(r.Status, Status::Pass) << render::summary(r);
    EXPECT_EQ(render::summary(r), "192.0.2.4");
    EXPECT_EQ(r.Addr, "192.0.2.4");
  }
}

// Time-outs whose nanoseconds do not fit (and the largest that does) leave
// the lookup without a deadline of its own: the server's answer counts.
TEST_F(DnsWithServer, HugeTimeOutsStillAnswer) {
  server.serve("far.test", {.a = {"192.0.2.5"}});
  // 9'223'372'036'854 ms is 9'223'372'036'854'000'000 ns, just below the int64 maximum of
  // 9'223'372'036'854'775'807 ns; one more millisecond no longer fits.
  for (std::int64_t timeoutMS :
       {std::int64_t{9'223'372'036'854}, std::int64_t{9'223'372'036'855},
        std::int64_t{10'000'000'000'000}, std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(timeoutMS);
    Result r =
        DNS(CancelToken(), dnsItem("far.test", server.hostPort(), timeoutMS), kNoSystemResolver);
    EXPECT_EQ(r.Status, Status::Pass) << render::summary(r);
    EXPECT_EQ(render::summary(r), "192.0.2.5");
  }
}

TEST_F(DnsWithServer, AddressesNeedNoQuery) {
  // Address texts are answered without a query, and the IPv6 text comes back in lowercase.
  EXPECT_EQ(texts(ask("192.0.2.7").addresses), std::vector<std::string>{"192.0.2.7"});
  EXPECT_EQ(texts(ask("2001:DB8::7").addresses), std::vector<std::string>{"2001:db8::7"});
  EXPECT_TRUE(server.queries().empty());
}

// ---- Failures ----

TEST_F(DnsWithServer, FailuresGiveTheirReason) {
  struct Case {
    std::string name;
    std::optional<DnsScript> script;  // None: the server has no script for the name.
    std::string reason;               // %s stands for the server's address.
  };
  // The first three cases give the same short reason as a real NXDOMAIN does; the other failures
  // give the full "lookup ... on server" text.
  const std::vector<Case> cases = {
      {"gone.test", DnsScript{.reply = DnsReply::NameError}, "No such domain"},
      {"unknown.test", std::nullopt, "No such domain"},
      // A name without addresses reads as one that does not exist, as it
      // does from other resolvers.
      {"empty.test", DnsScript{}, "No such domain"},
      {"servfail.test", DnsScript{.reply = DnsReply::ServerFailure},
       "lookup servfail.test on %s: server misbehaving (SERVFAIL)"},
      {"refused.test", DnsScript{.reply = DnsReply::Refused},
       "lookup refused.test on %s: query refused by the server (REFUSED)"},
      {"malformed.test", DnsScript{.reply = DnsReply::Malformed},
       "lookup malformed.test on %s: malformed reply"},
      // Nothing the server could be asked: the answer comes before any
      // query.
      {"bad..name", std::nullopt, "lookup bad..name: the host name has an empty label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.script) server.serve(c.name, *c.script);
    Result r = DNS(CancelToken(), dnsItem(c.name, server.hostPort()), kNoSystemResolver);
    std::string reason = c.reason;
    // Only the first "%s" is replaced, and each reason holds at most one.
    if (auto at = reason.find("%s"); at != std::string::npos)
      reason.replace(at, 2, server.hostPort());
    EXPECT_EQ(r.Status, Status::Fail);
    EXPECT_EQ(render::summary(r), reason);
    // A failure renders as a single line that names both the host and the server as given.
    EXPECT_EQ(render::lines(r), std::vector<std::string>{textf("Resolving %s via %s failed: %s",
                                                               c.name, server.hostPort(), reason)});
    EXPECT_EQ(r.Addr, "");
  }
}

TEST_F(DnsWithServer, NoReplyEndsAtTheItemsTimeOut) {
  struct Case {
    std::string name;
    DnsReply reply;
  };
  // A reply that is not a DNS message is ignored like no reply at all.
  const Case cases[] = {{"quiet.test", DnsReply::Silence}, {"noise.test", DnsReply::Garbage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.serve(c.name, {.reply = c.reply});
    const auto start = Clock::now();
    // The time-out is 300 ms; the 250 ms lower bound leaves room for timer slack.
    Result r = DNS(CancelToken(), dnsItem(c.name, server.hostPort(), 300), kNoSystemResolver);
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.Status, Status::Fail);
    EXPECT_EQ(render::summary(r), "DNS query timed out");
    EXPECT_EQ(render::lines(r),
              std::vector<std::string>{textf("Resolving %s via %s failed: DNS query timed out",
                                             c.name, server.hostPort())});
    // The lookup got its time; the upper bound only catches a hang.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, kHangLimit);
  }
  // The client asked again within the time.
  EXPECT_GE(server.queries().size(), 4u);
}

TEST_F(DnsWithServer, ErrorKindsTellTheCasesApart) {
  server.serve("gone.test", {.reply = DnsReply::NameError});
  server.serve("quiet.test", {.reply = DnsReply::Silence});
  server.serve("servfail.test", {.reply = DnsReply::ServerFailure});

  Error gone = ask("gone.test").error;
  EXPECT_TRUE(gone.is(ErrorKind::NameNotFound)) << gone.text();
  EXPECT_TRUE(isNameLookupError(gone));

  // A short time-out against a silent server gives NameLookupTimeout, kept apart from
  // NameNotFound.
  Error quiet = ask("quiet.test", 200ms).error;
  EXPECT_TRUE(quiet.is(ErrorKind::NameLookupTimeout)) << quiet.text();
  EXPECT_FALSE(quiet.is(ErrorKind::NameNotFound));

  Error servfail = ask("servfail.test").error;
  EXPECT_TRUE(isNameLookupError(servfail));
  EXPECT_FALSE(servfail.is(ErrorKind::NameNotFound));
  EXPECT_FALSE(servfail.is(ErrorKind::NameLookupTimeout));
  // For a failure other than a missing name, the rendered words are the error's own text.
  EXPECT_EQ(render::words(lookupFailure(servfail)), servfail.text());
}

TEST_F(DnsWithServer, CancelInterruptsTheLookup) {
  server.serve("quiet.test", {.reply = DnsReply::Silence});
  CancelToken run;
  // The thread waits for both queries so that the cancel hits a lookup already in flight; the
  // jthread joins when the test ends.
  std::jthread canceller([&] {
    // Both queries are out before the run stops.
    server.waitForQueries(2, kHangLimit);
    std::this_thread::sleep_for(100ms);
    run.cancel();
  });
  const auto start = Clock::now();
  // A one-minute time-out, so only the cancel can end this lookup quickly.
  Result r = DNS(run, dnsItem("quiet.test", server.hostPort(), 60000), kNoSystemResolver);
  const auto took = Clock::now() - start;
  const std::string reason =
      textf("lookup quiet.test on %s: operation was canceled", server.hostPort());
  EXPECT_EQ(r.Status, Status::Fail);
  EXPECT_EQ(render::summary(r), reason);
  EXPECT_EQ(render::lines(r),
            std::vector<std::string>{
                textf("Resolving quiet.test via %s failed: %s", server.hostPort(), reason)});
  // Far below the item's time-out of a minute.
  EXPECT_LT(took, kHangLimit);
}

TEST_F(DnsWithServer, AnEndedTokenSendsNothing) {
  CancelToken run;
  run.cancel();
  // A token canceled before the call gives Canceled, not a time-out, and nothing reaches the
  // server.
  AddressAnswer answer = serverResolver(server.hostPort())->lookup(run, "any.test");
  EXPECT_TRUE(answer.error.is(ErrorKind::Canceled)) << answer.error.text();
  EXPECT_FALSE(answer.error.is(ErrorKind::NameLookupTimeout));
  EXPECT_TRUE(server.queries().empty());
}

TEST_F(DnsWithServer, ItemsRunSideBySide) {
  constexpr int kItems = 4;
  for (int i = 0; i < kItems; ++i)
    server.serve(textf("host%d.test", i), {.a = {textf("192.0.2.%d", 10 + i)}});
  std::vector<Result> results(kItems);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kItems; ++i) {
      // Each thread writes only its own slot of results, so no two threads share an element.
      threads.emplace_back([&, i] {
        results[static_cast<size_t>(i)] = DNS(
            CancelToken(), dnsItem(textf("host%d.test", i), server.hostPort()), kNoSystemResolver);
      });
    }
  }
  for (int i = 0; i < kItems; ++i) {
    EXPECT_EQ(results[static_cast<size_t>(i)].Status, Status::Pass);
    EXPECT_EQ(render::summary(results[static_cast<size_t>(i)]), textf("192.0.2.%d", 10 + i));
  }
}

// ---- The server's address ----

TEST(DnsServerText, Parses) {
  struct Case {
    std::string text;
    std::string host;
    std::uint16_t port;
    std::string address;
  };
  // The port defaults to 53, an IPv6 address is printed in brackets, and leading zeros such as
  // "0053" are accepted.
  const Case cases[] = {
      {"192.168.1.1", "192.168.1.1", 53, "192.168.1.1:53"},
      {"192.168.1.1:5353", "192.168.1.1", 5353, "192.168.1.1:5353"},
      {"2001:db8::1", "2001:db8::1", 53, "[2001:db8::1]:53"},
      {"[2001:db8::1]:5353", "2001:db8::1", 5353, "[2001:db8::1]:5353"},
      {"[::1]:1", "::1", 1, "[::1]:1"},
      {"dns.example", "dns.example", 53, "dns.example:53"},
      {"dns.example:853", "dns.example", 853, "dns.example:853"},
      {"1.2.3.4:65535", "1.2.3.4", 65535, "1.2.3.4:65535"},
      {"1.2.3.4:0053", "1.2.3.4", 53, "1.2.3.4:53"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseServer(c.text);
    ASSERT_FALSE(parsed.error) << parsed.error.text();
    EXPECT_EQ(parsed.value, (ServerAddress{c.host, c.port}));
    EXPECT_EQ(parsed.value.text(), c.address);
  }
}

TEST(DnsServerText, RefusesWhatIsNoOneServer) {
  const std::string cases[] = {
      "1.2.3.4:0",       "1.2.3.4:70000",      "1.2.3.4:65536",       "1.2.3.4:abc",
      "1.2.3.4:",        "1.2.3.4:-1",         "1.2.3.4:+53",         ":53",
      "1.1.1.1,8.8.8.8", "1.1.1.1:53,8.8.8.8", "[2001:db8::1]",       "[2001:db8::1",
      "[2001:db8::1]:0", "[dns.example]:53",   "2001:db8::zz",        "dns example",
      "dns.example:5x3", "fe80::1%eth0",       "[2001:db8::1]:53:53", "a..b",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    auto parsed = parseServer(text);
    ASSERT_TRUE(parsed.error);
    // Each refusal quotes the text as given, in double quotes.
    EXPECT_NE(parsed.error.text().find("\"" + text + "\""), std::string::npos)
        << parsed.error.text();
  }
}

TEST_F(English, BadServerFailsTheItemWithItsOwnText) {
  // Port 0 fails the item before any lookup, with the invalid-server reason.
  Result r = DNS(CancelToken(), dnsItem("example.test", "127.0.0.1:0"), kNoSystemResolver);
  const std::string reason =
      "lookup example.test: invalid DNS server \"127.0.0.1:0\": the port must be a number from 1 "
      "to 65535";
  EXPECT_EQ(r.Status, Status::Fail);
  EXPECT_EQ(render::summary(r), reason);
  // The texts name the server as the item gives it.
  EXPECT_EQ(render::lines(r),
            std::vector<std::string>{"Resolving example.test via 127.0.0.1:0 failed: " + reason});
}

// Finds the server's own name, dns.test, as a system lookup would.
class ServerNames : public HostLookup {
 public:
  LookupAnswer lookup(const std::string& host) const override {
    LookupAnswer answer;
    if (host == "dns.test") {
      answer.status = LookupStatus::Found;
      answer.addresses.push_back(IpAddress::v4({{127, 0, 0, 1}}));
    } else {
      answer.status = LookupStatus::NoSuchHost;
    }
    return answer;
  }
};

using ServerByName = DnsWithServer;

TEST_F(ServerByName, FindsTheServerThroughTheSystemResolver) {
  const auto names = std::make_shared<ServerNames>();
  server.serve("named.test", {.a = {"192.0.2.5"}});
  // The server's name with the scripted server's real port, so a lookup of the name leads to that
  // server.
  const std::string byName = textf("dns.test:%d", server.port());
  // The extra argument is the HostLookup used to find the server by its name.
  Result r = DNS(CancelToken(), dnsItem("named.test", byName), kNoSystemResolver, names);
  EXPECT_EQ(r.Status, Status::Pass) << render::summary(r);
  EXPECT_EQ(render::summary(r), "192.0.2.5");
  ASSERT_FALSE(render::lines(r).empty());
  EXPECT_EQ(timeless(render::lines(r)[0]), textf("Resolved named.test via %s (T):", byName));

  // A server that cannot be found is not a name that does not exist.
  const std::string missing = textf("nowhere.test:%d", server.port());
  r = DNS(CancelToken(), dnsItem("named.test", missing), kNoSystemResolver, names);
  EXPECT_EQ(r.Status, Status::Fail);
  // A server name that cannot be found must not read as "No such domain" for the host being asked.
  EXPECT_NE(render::summary(r), "No such domain");
  EXPECT_NE(render::summary(r).find("cannot find the server"), std::string::npos)
      << render::summary(r);
}

// ---- Host names ----

TEST(DnsHostName, AcceptsWhatCanBeAsked) {
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters, and the trailing-dot form is accepted as well.
  const std::string label63(63, 'a');
  // 4 labels of 63 and a dot each, one cut short: 253 characters.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(name253.size(), 253u);
  const std::string cases[] = {"example.com",
                               "example.com.",
                               "a",
                               label63 + ".com",
                               name253,
                               name253 + ".",
                               "_sip._udp.example.com",
                               "xn--bcher-kva.example"};
  for (const std::string& host : cases) {
    SCOPED_TRACE(host);
    EXPECT_FALSE(checkHostName(host));
  }
}

TEST_F(DnsWithServer, RefusesHostNamesBeforeAnyQuery) {
  const std::string label64(64, 'a');
  // 63 * 3 + 3 dots + 62 = 254 characters, one more than the limit.
  const std::string name254 = std::string(63, 'a') + "." + std::string(63, 'a') + "." +
                              std::string(63, 'a') + "." + std::string(62, 'b');
  ASSERT_EQ(name254.size(), 254u);
  struct Case {
    std::string host;
    std::string why;
  };
  const Case cases[] = {
      {"", "empty"},
      {" ", "space"},
      {"exa mple.com", "space"},
      {"example.com\t", "control"},
      {std::string("ex\x01"
                   "ample"),
       "control"},
      {"\x7f", "control"},
      {"example.com\n", "control"},
      {label64 + ".com", "63"},
      {name254, "253"},
      {"a..b", "empty label"},
      {".example.com", "empty label"},
      {"example.com..", "empty label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Error e = checkHostName(c.host);
    ASSERT_TRUE(e);
    // Each error text must contain the case's keyword, such as "63" for a 64-character label.
    EXPECT_NE(e.text().find(c.why), std::string::npos) << e.text();
    EXPECT_TRUE(isNameLookupError(e));
    EXPECT_FALSE(e.is(ErrorKind::NameNotFound));
    EXPECT_FALSE(e.is(ErrorKind::NameLookupTimeout));
    EXPECT_EQ(render::words(lookupFailure(e)), e.text());
    // The server resolver gives the same text as checkHostName, and no query is sent, as checked
    // after the loop.
    EXPECT_EQ(ask(c.host).error.text(), e.text());
  }
  EXPECT_TRUE(server.queries().empty());
}

// ---- Address texts ----

TEST(DnsAddressText, UsesTheShortForms) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Mapped IPv4 addresses print as IPv4; a run of zero groups is shortened to "::" only when it is
  // two or more groups long.
  const Case cases[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      // A single zero group stays.
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      // The longer run is shortened, the first one when they tie.
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"fe80::abcd:0:0:12", "fe80::abcd:0:0:12"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"0:0:1:0:0:0:0:0", "0:0:1::"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(netinfo::addressText(ip(c.in)), c.out);
  }
}

// ---- The system resolver's path ----

// Answers every name with the same answer and notes what it was asked.
class FixedResolver : public AddressResolver {
 public:
  explicit FixedResolver(AddressAnswer answer) : answer_(std::move(answer)) {}

  // Records each host and the token's deadline; the fields are mutable because lookup is const.
  AddressAnswer lookup(const CancelToken& token, std::string_view host) const override {
    asked.emplace_back(host);
    deadlines.push_back(token.deadline());
    return answer_;
  }

  mutable std::vector<std::string> asked;
  mutable std::vector<std::optional<Clock::time_point>> deadlines;

 private:
  AddressAnswer answer_;
};

TEST_F(English, SystemPathOrdersAndNamesTheResolver) {
  const auto before = Clock::now();
  // Mixed families in the answer; the item lists IPv4 first and keeps the order within each
  // family.
  const FixedResolver fake(
      {{ip("2001:db8::1"), ip("192.0.2.1"), ip("2001:db8::2"), ip("192.0.2.2")}, {}});
  Result r = DNS(CancelToken(), dnsItem("example.test", "", 1500), fake);
  EXPECT_EQ(fake.asked, std::vector<std::string>{"example.test"});
  // The lookup runs under the item's time-out.
  ASSERT_EQ(fake.deadlines.size(), 1u);
  ASSERT_TRUE(fake.deadlines[0]);
  // The deadline must lie between the call's start plus 1500 ms and the check's time plus 1500 ms.
  EXPECT_GE(*fake.deadlines[0], before + 1500ms);
  EXPECT_LE(*fake.deadlines[0], Clock::now() + 1500ms);

  EXPECT_EQ(r.Status, Status::Pass);
  EXPECT_EQ(render::summary(r), "192.0.2.1, 192.0.2.2, 2001:db8::1, 2001:db8::2");
  EXPECT_EQ(render::lines(r).size(), 5u);
  EXPECT_EQ(timeless(render::lines(r)[0]), "Resolved example.test via system DNS (T):");
  EXPECT_EQ(render::lines(r)[1], "  192.0.2.1");
  EXPECT_EQ(render::lines(r)[4], "  2001:db8::2");
  EXPECT_EQ(r.Addr, "192.0.2.1");
}

TEST_F(English, SystemPathFailures) {
  struct Case {
    std::string label;
    Error error;
    std::string reason;
  };
  // A NameLookup error with no cause: its own text becomes the reason unchanged.
  const Error other = Error::make("lookup example.test: server unreachable", ErrorKind::NameLookup);
  const Case cases[] = {
      {"not found",
       Error::make("lookup example.test: no such host", ErrorKind::NameLookup,
                   Error::make("no such host", ErrorKind::NameNotFound)),
       "No such domain"},
      {"timed out",
       Error::make("lookup example.test: i/o timeout", ErrorKind::NameLookup,
                   Error::make("i/o timeout", ErrorKind::NameLookupTimeout)),
       "DNS query timed out"},
      {"deadline", Error::make("context deadline exceeded", ErrorKind::DeadlinePassed),
       "DNS query timed out"},
      {"other", other, other.text()},
      // An answer without addresses is no answer.
      {"empty", Error{}, "No such domain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const FixedResolver fake({{}, c.error});
    Result r = DNS(CancelToken(), dnsItem("example.test", ""), fake);
    EXPECT_EQ(r.Status, Status::Fail);
    EXPECT_EQ(render::summary(r), c.reason);
    EXPECT_EQ(render::lines(r), std::vector<std::string>{
                                    "Resolving example.test via system DNS failed: " + c.reason});
    EXPECT_EQ(r.Addr, "");
  }
}

TEST_F(English, SystemLookupThatWaitsEndsAtTheItemsTimeOut) {
  // A lookup that only returns when its token ends, as the system path does
  // at its deadline.
  class WaitingResolver : public AddressResolver {
   public:
    AddressAnswer lookup(const CancelToken& token, std::string_view) const override {
      // Blocks until the token ends, or until kHangLimit, and then reports the token's own reason.
      token.waitFor(kHangLimit);
      return {{}, token.reason()};
    }
  };
  const WaitingResolver waiting;
  // With a 300 ms time-out the item's deadline ends the wait, and the result reads as a DNS
  // time-out.
  Result r = DNS(CancelToken(), dnsItem("example.test", "", 300), waiting);
  EXPECT_EQ(r.Status, Status::Fail);
  EXPECT_EQ(render::summary(r), "DNS query timed out");
}

}  // namespace
}  // namespace vexo::probe

namespace vexo::probe {
namespace {

TEST(DnsSystemResolver, LooksUpLocalhostThroughTheSystem) {
  // localhost is answered from the host table; nothing leaves the machine.
  EXPECT_FALSE(i18n::Use("en"));
  config::Check c;
  c.Type = "dns";
  c.Kind = config::ItemType::Dns;
  c.Host = "localhost";
  c.TimeoutMS = 5000;
  CancelToken token;
  // Uses the real system probes; the first line names "system DNS", and Addr holds the IPv4
  // loopback address.
  Result r = systemProbes().DNS(token, c);
  ASSERT_EQ(r.Status, Status::Pass) << render::summary(r);
  EXPECT_NE(render::summary(r).find("127.0.0.1"), std::string::npos) << render::summary(r);
  EXPECT_EQ(r.Addr, "127.0.0.1");
  ASSERT_FALSE(render::lines(r).empty());
  EXPECT_TRUE(render::lines(r)[0].starts_with("Resolved localhost via system DNS ("))
      << render::lines(r)[0];
  EXPECT_EQ(render::lines(r)[1], "  127.0.0.1");
}

}  // namespace
}  // namespace vexo::probe
