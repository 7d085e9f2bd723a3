/*
 * Tests PublicIP, which asks a list of lookup services in order and returns the first usable IPv4
 * answer, against local HttpServer and RefusingPort fixtures. Each test serves canned replies and
 * calls the lookup with a cancel token and a per-service time-out. It then checks the value, the
 * error summary and kind, one detail line per service that was asked, and which requests each
 * server recorded. The fixture sets English and unsets every proxy variable so that results do not
 * depend on the host; the proxy test then sets its own variables case by case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/cancel.h"
#include "i18n/i18n.h"
#include "netinfo/info.h"
#include "netinfo/publicip.h"
#include "render/info.h"
#include "render/words.h"
#include "support/http_server.h"

namespace vexo::netinfo {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpServer;
using testing::RefusingPort;
using testing::ScopedEnv;

// Long enough for any loopback answer on a slow machine; tests that want a
// time-out set a short one themselves.
constexpr std::chrono::nanoseconds kTimeout = 10s;

// The tests expect this summary when every service that was asked failed to give any answer:
// refused, hung up, timed out, canceled or an unusable URL. They expect kAllFailed once a service
// answered with something that could not be used, such as a bad status, a body that is not IPv4 or
// a body cut short.
constexpr const char* kOffline = "Offline or timed out";
constexpr const char* kAllFailed = "All lookup services failed";

// Splits on '\n' and keeps empty pieces, so "a\n" gives {"a", ""} and "" gives {""}. For "x\ny"
// the first find returns 1 and pushes "x". The second find returns npos, and substr(2, npos) takes
// the rest, "y".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// When text is shorter than prefix, compare sets the whole text against prefix and returns
// nonzero, so the result is false rather than an out-of-range read.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A service's line names its URL, then a colon, a blank and some reason.
void expectLineOf(const std::string& line, const std::string& url) {
  // The size check below also requires at least one character of reason after ": ", so an empty
  // reason fails.
  EXPECT_TRUE(startsWith(line, url + ": ")) << line;
  EXPECT_GT(line.size(), url.size() + 2) << line;
}

// Every test speaks English and sees no proxy from the machine it runs on.
class PublicIPTest : public ::testing::Test {
 protected:
  // Use returns an error value that is false on success. A zero port means the shared server did
  // not start. Both letter cases of each proxy variable are unset because on some platforms the
  // names differ only by case.
  void SetUp() override {
    ASSERT_FALSE(i18n::Use("en"));
    ASSERT_NE(server_.port(), 0);
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY",
                             "no_proxy", "ALL_PROXY", "all_proxy"}) {
      env_.unset(name);
    }
  }

  // A fresh CancelToken is never canceled, so only the per-service time-out can end a request
  // here.
  static WithError<std::string> lookup(const std::vector<std::string>& services,
                                       std::chrono::nanoseconds timeout = kTimeout) {
    return PublicIP(CancelToken(), services, timeout);
  }

  // Checks that the lookup failed with the summary and gives the lines of
  // the services' errors.
  static std::vector<std::string> failure(const WithError<std::string>& result,
                                          const std::string& summary) {
    // A failed lookup carries no partial value. The top error's words are the summary, and the
    // unwrapped inner error renders one line per service asked.
    EXPECT_EQ(result.value, "");
    EXPECT_EQ(render::words(result.error), summary);
    return lines(render::words(result.error.unwrap()));
  }

  ScopedEnv env_;
  HttpServer server_;
};

// Each reply shape is accepted from the first service. The second service, which would answer
// differently, must never be asked, and the one request must carry only Host and User-Agent in
// that order.
TEST_F(PublicIPTest, FirstUsableAnswerWinsAndLaterServicesAreNotAsked) {
  // 53 blanks followed by the 11-byte address end exactly at byte 64.
  const std::string spaces53(53, ' ');
  struct Case {
    const char* name;
    HttpReply reply;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"line break after the address", {.body = "203.0.113.7\n"}, "203.0.113.7"},
      {"white space around", {.body = " \t203.0.113.7 \r\n"}, "203.0.113.7"},
      {"IPv4-mapped IPv6", {.body = "::ffff:203.0.113.7"}, "203.0.113.7"},
      {"address ends at byte 64", {.body = spaces53 + "203.0.113.7"}, "203.0.113.7"},
      {"blanks long past byte 64",
       {.body = "203.0.113.7" + std::string(100000, ' ') + "\r\n"},
       "203.0.113.7"},
      // U+3000, a blank of three bytes, from byte 63 to byte 65.
      {"wide blank across byte 64",
       {.body = std::string(51, ' ') + "203.0.113.7\xE3\x80\x80\n"},
       "203.0.113.7"},
      {"answer a little late", {.body = "203.0.113.7", .delay = 200ms}, "203.0.113.7"},
      {"HTTP/1.0 body ended by closing",
       {.raw = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n198.51.100.23\n"},
       "198.51.100.23"},
      {"chunked body",
       {.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
               "4\r\n203.\r\n7\r\n0.113.7\r\n0\r\n\r\n"},
       "203.0.113.7"},
  };
  // A fresh server per case keeps requests() limited to this case's traffic, so the count of one
  // proves the second service was skipped.
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    HttpServer server;
    server.serve("/first", cases[i].reply);
    server.serve("/second", {.body = "198.51.100.1"});

    auto result = lookup({server.url("/first"), server.url("/second")});

    EXPECT_FALSE(result.error) << render::words(result.error);
    EXPECT_EQ(result.value, cases[i].expected);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/first");
    EXPECT_EQ(requests[0].userAgent, "curl/8");
    EXPECT_EQ(requests[0].headerNames, (std::vector<std::string>{"Host", "User-Agent"}));
  }
}

// With one service, each kind of unusable reply must give exactly one detail line, the expected
// summary and the expected Timeout flag. The single request also proves nothing was retried.
TEST_F(PublicIPTest, UnusableAnswerOfTheOnlyService) {
  struct Case {
    const char* name;
    HttpReply reply;
    const char* summary;
    // What follows "<url>: "; null when it is the client's own text.
    const char* detail;
    // Whether the error must carry ErrorKind::Timeout.
    bool timeout = false;
    // Stalling cases shorten this so they end after 300 ms instead of the ten-second default.
    std::chrono::nanoseconds perService = kTimeout;
  };
  // 40 headers of 514 or 515 bytes each come to 20590 bytes, well past the 16384-byte limit the
  // expected detail names.
  std::string filler;
  for (int i = 0; i < 40; ++i)
    filler += "X-Filler-" + std::to_string(i) + ": " + std::string(500, 'a') + "\r\n";
  const std::vector<Case> cases = {
      {"IPv6 address", {.body = "2001:db8::1\n"}, kAllFailed, "response is not IPv4"},
      {"empty body", {.body = ""}, kAllFailed, "response is not IPv4"},
      {"address only after byte 64",
       {.body = std::string(60, ' ') + "203.0.113.7" + std::string(129, ' ')},
       kAllFailed,
       "response is not IPv4"},
      {"address, blanks to byte 64, then more",
       {.body = "203.0.113.7" + std::string(53, ' ') + "<html>"},
       kAllFailed,
       "response is not IPv4"},
      {"address ends at byte 64, then more",
       {.body = std::string(53, ' ') + "203.0.113.7" + std::string(300, 'x')},
       kAllFailed,
       "response is not IPv4"},
      {"something long after the blanks",
       {.body = "203.0.113.7" + std::string(100000, ' ') + "198.51.100.1"},
       kAllFailed,
       "response is not IPv4"},
      {"status 204 with an address",
       {.status = 204, .body = "203.0.113.7"},
       kAllFailed,
       "HTTP 204"},
      {"status 500", {.status = 500, .body = "203.0.113.7"}, kAllFailed, "HTTP 500"},
      {"redirect to a file",
       {.status = 302, .headers = {{"Location", "file:///etc/hosts"}}},
       kAllFailed,
       "HTTP 302"},
      {"redirect to a good address",
       {.status = 301, .headers = {{"Location", server_.url("/good")}}},
       kAllFailed,
       "HTTP 301"},
      {"temporary redirect",
       {.status = 307, .headers = {{"Location", "/good"}}},
       kAllFailed,
       "HTTP 307"},
      {"bad status whose body never comes",
       {.raw = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 40\r\n\r\n", .stall = true},
       kAllFailed,
       "HTTP 503",
       false,
       300ms},
      {"body cut short",
       {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\nConnection: close\r\n\r\n203.0.113.7"},
       kAllFailed,
       nullptr},
      {"closed without an answer", {.hangUp = true}, kOffline, nullptr},
      {"headers too large",
       {.raw = "HTTP/1.1 200 OK\r\n" + filler + "Content-Length: 11\r\n\r\n203.0.113.7"},
       kOffline,
       "response headers exceed 16384 bytes"},
      {"no answer in time", {.stall = true}, kOffline, nullptr, true, 300ms},
      {"body stalls after the headers",
       {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n203.0", .stall = true},
       kOffline,
       nullptr,
       true,
       300ms},
  };
  // Served on the shared server so the 301 case has a working target; the final check shows it was
  // never requested, so redirects are reported rather than followed.
  server_.serve("/good", {.body = "198.51.100.1"});
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // server_ is shared across cases, so each case gets its own path and requestsFor counts only
    // that case.
    const std::string path = "/case" + std::to_string(i);
    server_.serve(path, c.reply);
    const std::string url = server_.url(path);

    auto result = lookup({url}, c.perService);

    auto detail = failure(result, c.summary);
    ASSERT_EQ(detail.size(), 1u);
    if (c.detail)
      EXPECT_EQ(detail[0], url + ": " + c.detail);
    else
      expectLineOf(detail[0], url);
    EXPECT_EQ(result.error.is(ErrorKind::Timeout), c.timeout);
    EXPECT_EQ(server_.requestsFor(path), 1u);
  }
  // No redirect was followed.
  EXPECT_EQ(server_.requestsFor("/good"), 0u);
}

// An IPv6 answer counts as unusable, so the lookup goes on to the next service, asking both in
// list order.
TEST_F(PublicIPTest, AnswerThatIsNotIpv4MovesOnToTheNextService) {
  server_.serve("/v6", {.body = "2001:db8::7\n"});
  server_.serve("/good", {.body = "198.51.100.1\n"});

  auto result = lookup({server_.url("/v6"), server_.url("/good")});

  EXPECT_FALSE(result.error) << render::words(result.error);
  EXPECT_EQ(result.value, "198.51.100.1");
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/v6");
  EXPECT_EQ(requests[1].path, "/good");
}

// A refused connection followed by an HTTP error is summed up as kAllFailed, because one service
// did answer. Both lines keep the service order.
TEST_F(PublicIPTest, UnreachableThenBadStatusIsAllFailedWithEveryLine) {
  RefusingPort closed;
  ASSERT_NE(closed.port(), 0);
  server_.serve("/fail", {.status = 500});
  const std::string unreachable = closed.url("/ip");

  auto result = lookup({unreachable, server_.url("/fail")});

  auto detail = failure(result, kAllFailed);
  ASSERT_EQ(detail.size(), 2u);
  expectLineOf(detail[0], unreachable);
  EXPECT_EQ(detail[1], server_.url("/fail") + ": HTTP 500");
  // The tooltip shows the summary and then one line per service.
  ErrorMap errs;
  setErr(errs, kFieldPublic, result.error);
  EXPECT_EQ(render::errorDetail(errs, kFieldPublic),
            std::string(kAllFailed) + "\n" + detail[0] + "\n" + detail[1]);
}

// When every port refuses, the summary is kOffline and the error kind is Network, not Timeout,
// with one line per service in list order.
TEST_F(PublicIPTest, EveryServiceUnreachableIsOfflineListingEachInOrder) {
  RefusingPort a, b, c;
  for (const RefusingPort* port : {&a, &b, &c})
    ASSERT_NE(port->port(), 0);
  const std::vector<std::string> services{a.url("/one"), b.url("/two"), c.url("/three")};

  auto result = lookup(services);

  auto detail = failure(result, kOffline);
  ASSERT_EQ(detail.size(), services.size());
  for (size_t i = 0; i < services.size(); ++i)
    expectLineOf(detail[i], services[i]);
  EXPECT_TRUE(result.error.is(ErrorKind::Network));
  EXPECT_FALSE(result.error.is(ErrorKind::Timeout));
}

// Each unusable URL fails before any connection is made, yet still gets its own line. The empty
// URL's line therefore starts with ": ".
TEST_F(PublicIPTest, UnusableUrlsAreNetworkErrorsAndNothingIsSent) {
  const std::vector<std::string> services{
      "ftp://" + server_.hostPort() + "/ip",
      server_.hostPort() + "/ip",  // No scheme: must not be guessed as http.
      "file:///etc/hosts",
      "http://[::1",
      "",
  };

  auto result = lookup(services);

  auto detail = failure(result, kOffline);
  ASSERT_EQ(detail.size(), services.size());
  for (size_t i = 0; i < services.size(); ++i) {
    SCOPED_TRACE(services[i]);
    expectLineOf(detail[i], services[i]);
  }
  EXPECT_FALSE(result.error.is(ErrorKind::Timeout));
  EXPECT_TRUE(server_.requests().empty());
}

// The token's 2 s deadline cuts the stalled second service short of its 60 s per-service time-out.
// The error kind is then Timeout, and the third service gets neither a request nor a detail line.
TEST_F(PublicIPTest, DeadlineDuringTheSecondServiceStopsBeforeTheThird) {
  server_.serve("/fail", {.status = 500});
  server_.serve("/stall", {.stall = true});
  server_.serve("/third", {.body = "198.51.100.1"});
  // The deadline leaves the first service ample time and ends the second
  // long before its own time-out.
  CancelToken token = CancelToken().withTimeout(2s);

  auto result =
      PublicIP(token, {server_.url("/fail"), server_.url("/stall"), server_.url("/third")}, 60s);

  auto detail = failure(result, kAllFailed);
  ASSERT_EQ(detail.size(), 2u);
  EXPECT_EQ(detail[0], server_.url("/fail") + ": HTTP 500");
  expectLineOf(detail[1], server_.url("/stall"));
  EXPECT_TRUE(result.error.is(ErrorKind::Timeout));
  EXPECT_EQ(server_.requestsFor("/stall"), 1u);
  EXPECT_EQ(server_.requestsFor("/third"), 0u);
}

// The canceller waits until the stalled request has reached the server, then pauses 100 ms so the
// cancel lands mid-transfer. The lambda captures token and server_ by reference, so it is joined
// before they are checked.
TEST_F(PublicIPTest, CancelEndsAStalledTransfer) {
  server_.serve("/stall", {.stall = true});
  server_.serve("/good", {.body = "198.51.100.1"});
  CancelToken token;
  std::thread canceller([&] {
    server_.waitForRequest("/stall", 30s);
    std::this_thread::sleep_for(100ms);
    token.cancel();
  });

  // Were the cancel lost, the call would end only at the time-out, with a
  // time-out error instead of the cancellation.
  auto result = PublicIP(token, {server_.url("/stall"), server_.url("/good")}, 60s);
  canceller.join();

  auto detail = failure(result, kOffline);
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(detail[0], server_.url("/stall") + ": context canceled");
  EXPECT_TRUE(result.error.is(ErrorKind::Canceled));
  EXPECT_EQ(server_.requestsFor("/good"), 0u);
}

// A token canceled before the call still yields a "context canceled" line for the first service,
// and the list stops there.
TEST_F(PublicIPTest, TokenDoneAtTheStartEndsAfterTheFirstService) {
  server_.serve("/a", {.body = "198.51.100.1"});
  server_.serve("/b", {.body = "198.51.100.2"});
  CancelToken token;
  token.cancel();

  auto result = PublicIP(token, {server_.url("/a"), server_.url("/b")}, kTimeout);

  auto detail = failure(result, kOffline);
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(detail[0], server_.url("/a") + ": context canceled");
  EXPECT_EQ(server_.requestsFor("/b"), 0u);
}

// The server holds the connection open after replying, so only the client closing it satisfies the
// wait.
TEST_F(PublicIPTest, NoConnectionOutlivesTheCall) {
  server_.serve("/ip", {.body = "203.0.113.7", .keepOpen = true});

  auto result = lookup({server_.url("/ip")});

  EXPECT_EQ(result.value, "203.0.113.7");
  EXPECT_TRUE(server_.waitForClientCloses(1, 30s));
}

// The three pairwise checks together prove the three built-in URLs are distinct.
TEST_F(PublicIPTest, BuiltinServicesAreThreeHttpsUrls) {
  const auto& services = builtinServices();
  ASSERT_EQ(services.size(), 3u);
  for (const auto& url : services)
    EXPECT_TRUE(startsWith(url, "https://")) << url;
  EXPECT_NE(services[0], services[1]);
  EXPECT_NE(services[1], services[2]);
  EXPECT_NE(services[0], services[2]);
}

// The proxy serves a different address than the origin, so the returned value shows whether a GET
// went through the proxy. The HTTPS targets are expected to fail, and the proxy's recorded
// requests show whether a CONNECT was sent.
TEST_F(PublicIPTest, ProxyComesFromTheEnvironment) {
  enum class Target { HttpOrigin, HttpsOrigin, HttpsRefused };
  struct Case {
    const char* name;
    // "{proxy}" stands for the proxy's host and port, "{refused}" for a
    // port that refuses connections.
    std::vector<std::pair<const char*, const char*>> env;
    // HttpsOrigin asks for https at the plain HTTP origin; HttpsRefused asks for https at a
    // refusing port, so the lookup fails and only the proxy's silence is under test.
    Target target;
    const char* proxyMethod;  // Empty when the proxy must not be asked.
    const char* expected;     // Empty when the lookup must fail.
    // Where names ignore case, setting http_proxy would overwrite HTTP_PROXY, so such cases are
    // skipped.
    bool needsCaseSensitiveNames = false;
  };
  const std::vector<Case> cases = {
      {"HTTP_PROXY", {{"HTTP_PROXY", "http://{proxy}"}}, Target::HttpOrigin, "GET", "198.51.100.4"},
      {"http_proxy without scheme",
       {{"http_proxy", "{proxy}"}},
       Target::HttpOrigin,
       "GET",
       "198.51.100.4"},
      {"upper case first",
       {{"HTTP_PROXY", "http://{proxy}"}, {"http_proxy", "http://{refused}"}},
       Target::HttpOrigin,
       "GET",
       "198.51.100.4",
       true},
      {"HTTPS_PROXY not for http",
       {{"HTTPS_PROXY", "http://{proxy}"}},
       Target::HttpOrigin,
       "",
       "203.0.113.9"},
      {"NO_PROXY",
       {{"HTTP_PROXY", "http://{proxy}"}, {"NO_PROXY", "127.0.0.1"}},
       Target::HttpOrigin,
       "",
       "203.0.113.9"},
      {"no_proxy",
       {{"HTTP_PROXY", "http://{proxy}"}, {"no_proxy", "localhost,127.0.0.1"}},
       Target::HttpOrigin,
       "",
       "203.0.113.9"},
      {"ALL_PROXY ignored",
       {{"ALL_PROXY", "http://{proxy}"}},
       Target::HttpOrigin,
       "",
       "203.0.113.9"},
      {"HTTPS_PROXY tunnels https",
       {{"HTTPS_PROXY", "http://{proxy}"}},
       Target::HttpsOrigin,
       "CONNECT",
       ""},
      {"https_proxy tunnels https",
       {{"https_proxy", "{proxy}"}},
       Target::HttpsOrigin,
       "CONNECT",
       ""},
      {"HTTP_PROXY not for https",
       {{"HTTP_PROXY", "http://{proxy}"}},
       Target::HttpsRefused,
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In "upper case first", the lower-case variable points at the refusing port. Choosing it
    // would fail the lookup instead of returning the proxy's address.
    if (c.needsCaseSensitiveNames && !testing::envNamesAreCaseSensitive()) continue;
    HttpServer origin, proxy;
    RefusingPort refused;
    origin.serve("/ip", {.body = "203.0.113.9"});
    proxy.serve("/ip", {.body = "198.51.100.4"});
    const std::string refusedHostPort = refused.url("").substr(std::string("http://").size());
    // Declared inside the loop so each case starts from the fixture's cleared proxy variables.
    ScopedEnv env;
    for (const auto& [name, pattern] : c.env) {
      std::string value = pattern;
      // 7 and 9 are the lengths of "{proxy}" and "{refused}"; only the first occurrence of each is
      // replaced.
      if (auto at = value.find("{proxy}"); at != std::string::npos)
        value.replace(at, 7, proxy.hostPort());
      if (auto at = value.find("{refused}"); at != std::string::npos)
        value.replace(at, 9, refusedHostPort);
      env.set(name, value);
    }
    const std::string url = c.target == Target::HttpOrigin ? origin.url("/ip")
                            : c.target == Target::HttpsOrigin
                                ? "https://" + origin.hostPort() + "/ip"
                                : "https://" + refusedHostPort + "/ip";

    auto result = lookup({url});

    EXPECT_EQ(result.value, c.expected);
    // An empty expected value marks a case where the lookup must fail with one kOffline line for
    // the URL.
    if (*c.expected == '\0') {
      auto detail = failure(result, kOffline);
      ASSERT_EQ(detail.size(), 1u);
      expectLineOf(detail[0], url);
    }
    auto seen = proxy.requests();
    // An empty proxyMethod means the proxy must have received nothing, for example under NO_PROXY,
    // ALL_PROXY or a scheme the variable does not cover.
    if (*c.proxyMethod == '\0') {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.proxyMethod);
    // A proxy gets the whole URL, or host and port for a tunnel.
    EXPECT_EQ(seen[0].target, std::string(c.proxyMethod) == "GET" ? url : origin.hostPort());
    EXPECT_EQ(seen[0].userAgent, "curl/8");
    // A proxied request must not also reach the origin directly.
    EXPECT_EQ(origin.requestsFor("/ip"), 0u);
  }
}

}  // namespace
}  // namespace vexo::netinfo
