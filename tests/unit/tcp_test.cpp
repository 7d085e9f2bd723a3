// The TCP connect test, the IPv4 resolver and the socket layer beneath
// them, against ports on the loopback interface. Name lookups other than
// "localhost" are answered by a fake, so no test asks a real DNS server.

#include <gtest/gtest.h>

#include "render/report.h"
#include "render/words.h"
#include "support/shown_result.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/cancel.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "probe/dns.h"
#include "probe/resolve.h"
#include "probe/socket.h"
#include "probe/tcp.h"
#include "support/http_server.h"

namespace vexo::probe {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using netinfo::Ipv4;

// Only guards against a call that hangs; no test relies on it.
constexpr auto kHangLimit = 30s;

// The only address the listeners bind to; the tests pass it as the IPv4 target wherever a
// connection must reach a listener.
const Ipv4 kLoopback{{127, 0, 0, 1}};

// Builds a TCP check with both the type text and the kind set, as the check reads them from the
// item; the time limit is five seconds unless a test needs a shorter, longer or huge one.
config::Check tcpItem(const std::string& host, std::int64_t port, std::int64_t timeoutMS = 5000) {
  config::Check item;
  item.Type = "tcp";
  item.Kind = config::ItemType::Tcp;
  item.Host = host;
  item.Port = port;
  item.TimeoutMS = timeoutMS;
  return item;
}

std::string hostPort(std::uint16_t port) {
  return textf("127.0.0.1:%d", port);
}

// ---- Loopback ports ----

// A loopback port that listens but never accepts: the system completes
// connections on its own until its queue is full.
class QuietListener {
 public:
  // port_ is handed to bindLoopback, which is the only place it can change from 0; on failure
  // socket_ stays kNoSocket and ok() reports false.
  QuietListener() {
    socket_ = testing::detail::bindLoopback(testing::detail::LoopbackSocket::Listening, port_);
  }
  // Not copyable, since a copy would close the same socket a second time in its destructor.
  QuietListener(const QuietListener&) = delete;
  QuietListener& operator=(const QuietListener&) = delete;
  // Closes only a socket that was actually opened.
  ~QuietListener() {
    if (socket_ != testing::detail::kNoSocket) testing::detail::closeSocket(socket_);
  }
  // Tests assert this before using port(), which is 0 when listening failed.
  bool ok() const { return socket_ != testing::detail::kNoSocket; }
  std::uint16_t port() const { return port_; }

 private:
  std::intptr_t socket_ = testing::detail::kNoSocket;
  std::uint16_t port_ = 0;
};

// A quiet listener whose queue has been filled, so that a further attempt
// gets no answer at all. Empty when the system answers such attempts
// (some refuse them instead of staying silent).
struct HangingPort {
  // Kept alive as long as the HangingPort, since closing it would empty the filled queue.
  QuietListener listener;
  // Empty only when a hanging attempt was actually seen; tests skip rather than fail when it holds
  // a reason.
  std::string problem;
};

// Returned on the heap because QuietListener cannot be copied or moved.
std::unique_ptr<HangingPort> makeHangingPort() {
  auto hanging = std::make_unique<HangingPort>();
  if (!hanging->listener.ok()) {
    hanging->problem = "cannot listen on the loopback interface";
    return hanging;
  }
  // Each attempt that connects takes a place in the queue and the loop goes on; 64 attempts bound
  // the search on systems with larger queues.
  for (int attempt = 0; attempt < 64; ++attempt) {
    // A one-second deadline per attempt keeps the search short: only the first unanswered attempt
    // ever waits that long, and it ends the search.
    auto result =
        connectTcp4(CancelToken(), kLoopback, hanging->listener.port(), Clock::now() + 1s);
    // A time-out means the queue is full and further attempts will hang, which is exactly what the
    // tests need.
    if (result.error.is(ErrorKind::Timeout)) return hanging;
    // Any other error, such as a refusal, shows that this system answers a full queue, so no
    // hanging port can be made.
    if (result.error) {
      hanging->problem = "an attempt to a full queue ended with: " + result.error.text();
      return hanging;
    }
  }
  // All 64 attempts connected without the queue ever refusing or hanging.
  hanging->problem = "the queue never filled up";
  return hanging;
}

// ---- A resolver under the test's control ----

struct Gate {
  // Guards every field below; both GatedLookup and FakeLookup lock it before touching any of them.
  std::mutex mutex;
  // One condition variable serves two waits: lookups waiting for the gate to open, and the test
  // waiting in waitForCalls for a count of calls.
  std::condition_variable changed;
  bool open = true;
  // Counts lookups that started, including those whose caller later gave up.
  int calls = 0;
  // Every name asked for, in call order, so tests can check that exactly one lookup of the
  // expected host happened.
  std::vector<std::string> hosts;
};

// Answers every name with one answer, at once or when the gate opens.
class GatedLookup : public HostLookup {
 public:
  GatedLookup(std::shared_ptr<Gate> gate, LookupAnswer answer)
      : gate_(std::move(gate)), answer_(std::move(answer)) {}

  // Records the call before blocking, so a lookup counts even if its caller leaves at the deadline
  // before an answer arrives.
  LookupAnswer lookup(const std::string& host) const override {
    std::unique_lock lock(gate_->mutex);
    ++gate_->calls;
    gate_->hosts.push_back(host);
    // Wakes waitForCalls, which is waiting for the call count to grow.
    gate_->changed.notify_all();
    // Releases the mutex while waiting and returns only once open is true; with an open gate it
    // returns at once.
    gate_->changed.wait(lock, [&] { return gate_->open; });
    return answer_;
  }

 private:
  // Shared with the FakeLookup that made it, so the test can open the gate and read the counts
  // while a worker still holds this lookup.
  std::shared_ptr<Gate> gate_;
  LookupAnswer answer_;
};

// A lookup under the test's control, which answers every name with one
// answer, at once or when the test opens its gate. Whatever a lookup left
// behind holds is owned by its own reference to the lookup, never by the
// test.
class FakeLookup {
 public:
  // gate_ is declared before lookup_, so it is built first and is already valid when lookup_
  // copies it.
  explicit FakeLookup(LookupAnswer answer, bool gated = false)
      : gate_(std::make_shared<Gate>()),
        lookup_(std::make_shared<GatedLookup>(gate_, std::move(answer))) {
    // Setting the gate after construction is harmless, since no lookup can run before lookup()
    // hands the object out.
    gate_->open = !gated;
  }
  FakeLookup(const FakeLookup&) = delete;
  FakeLookup& operator=(const FakeLookup&) = delete;
  // Opens the gate so no worker stays blocked forever once the test ends.
  ~FakeLookup() { open(); }

  // The lookup to hand to the code under test.
  std::shared_ptr<const HostLookup> lookup() const { return lookup_; }

  // The flag is set under the lock and the waiters are notified after it is released; a waiter
  // that wakes rechecks open under the lock.
  void open() {
    {
      std::lock_guard lock(gate_->mutex);
      gate_->open = true;
    }
    gate_->changed.notify_all();
  }
  int calls() const {
    std::lock_guard lock(gate_->mutex);
    return gate_->calls;
  }
  std::vector<std::string> hosts() const {
    std::lock_guard lock(gate_->mutex);
    return gate_->hosts;
  }
  // Returns false if the count is still short after kHangLimit, so a test asserts on it instead of
  // hanging.
  bool waitForCalls(int count) {
    std::unique_lock lock(gate_->mutex);
    return gate_->changed.wait_for(lock, kHangLimit, [&] { return gate_->calls >= count; });
  }

  // Lets every lookup finish and waits until each worker has let go of
  // the lookup, which it does only after it has stored its answer.
  bool workersFinish() {
    // Opening first lets every blocked lookup return, so its worker can drop its reference.
    open();
    std::weak_ptr<const HostLookup> watch = lookup_;
    // Drops the test's own reference; after this lookup() returns an empty pointer, so every test
    // calls this method last.
    lookup_.reset();
    const auto until = Clock::now() + kHangLimit;
    // The weak pointer expires only when every worker has released its copy; it is polled every 5
    // ms until kHangLimit.
    while (!watch.expired()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

 private:
  std::shared_ptr<Gate> gate_;
  std::shared_ptr<const HostLookup> lookup_;
};

// An empty list still gives a Found status with no addresses, which the resolver reports the same
// way as NoAddress.
LookupAnswer found(std::vector<Ipv4> addresses) {
  LookupAnswer answer{LookupStatus::Found, {}, {}};
  for (const Ipv4& a : addresses)
    answer.addresses.push_back(netinfo::IpAddress::v4(a));
  return answer;
}

// Cancels the token a little later from another thread, and is joined
// when it goes.
std::jthread cancelSoon(const CancelToken& token) {
  // The token is captured by copy; the tests rely on the copy cancelling the same shared state the
  // caller's token sees.
  return std::jthread([token] {
    // The delay lets the call under test start waiting before the cancel arrives.
    std::this_thread::sleep_for(100ms);
    token.cancel();
  });
}

class English : public ::testing::Test {
 protected:
  // Use returns a false value on success; fixing the language to English makes the user texts
  // compared below stable.
  void SetUp() override { ASSERT_FALSE(i18n::Use("en")); }
};

// ---- resolveIPv4 ----

using ResolveIPv4 = English;

TEST_F(ResolveIPv4, AddressTextsNeedNoLookup) {
  // The answer is never used: the call count checked at the end must stay 0.
  FakeLookup fake(found({}));
  struct Case {
    std::string host;
    Ipv4 want;
  };
  // The third case shows that an IPv4-mapped IPv6 text is unwrapped to its IPv4 address rather
  // than refused.
  const Case cases[] = {
      {"127.0.0.1", kLoopback},
      {"192.0.2.10", Ipv4{{192, 0, 2, 10}}},
      {"::ffff:192.0.2.1", Ipv4{{192, 0, 2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    auto got = resolveIPv4(CancelToken(), c.host, Clock::now() + 5s, fake.lookup());
    ASSERT_FALSE(got.error) << got.error.text();
    EXPECT_EQ(got.value, std::vector<Ipv4>{c.want});
  }
  EXPECT_EQ(fake.calls(), 0);
}

TEST_F(ResolveIPv4, Ipv6TextsAreRefusedWithoutBeingLookupErrors) {
  FakeLookup fake(found({kLoopback}));
  // Covers link-local, loopback, documentation and zone-scoped IPv6 texts; all are refused before
  // any lookup.
  for (std::string host : {"fe80::1", "::1", "2001:db8::1", "fe80::1%eth0"}) {
    SCOPED_TRACE(host);
    auto got = resolveIPv4(CancelToken(), host, Clock::now() + 5s, fake.lookup());
    EXPECT_EQ(got.error.text(), "address " + host + ": address family not supported");
    // The refusal is an address-family error, not a name lookup error, so it is not worded as
    // "Cannot resolve".
    EXPECT_FALSE(isNameLookupError(got.error));
    EXPECT_TRUE(got.value.empty());
  }
  EXPECT_EQ(fake.calls(), 0);
}

TEST_F(ResolveIPv4, EveryAnswerOfTheLookupBecomesAddressesOrALookupError) {
  const Ipv4 a{{192, 0, 2, 1}};
  const Ipv4 b{{192, 0, 2, 2}};
  struct Case {
    const char* name;
    LookupAnswer answer;
    std::vector<Ipv4> want;
    std::string text;  // Empty when the lookup succeeds.
    bool notFound = false;
    bool noIPv4 = false;
  };
  // The first case traces duplicate removal: the answer b, a, b yields b, a, so first-seen order
  // is kept and the later b is dropped.
  const Case cases[] = {
      {"in order without repeats", found({b, a, b}), {b, a}, ""},
      {"no such host", {LookupStatus::NoSuchHost, {}, {}}, {}, "lookup h.test: no such host", true},
      {"no IPv4 address",
       {LookupStatus::NoAddress, {}, {}},
       {},
       "lookup h.test: no IPv4 address",
       false,
       true},
      {"found nothing", found({}), {}, "lookup h.test: no IPv4 address", false, true},
      {"system text",
       {LookupStatus::Failed, {}, "server misbehaving"},
       {},
       "lookup h.test: server misbehaving"},
      {"no text", {LookupStatus::Failed, {}, ""}, {}, "lookup h.test: lookup failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fake, so its host list holds only this case's lookup.
    FakeLookup fake(c.answer);
    auto got = resolveIPv4(CancelToken(), "h.test", Clock::now() + kHangLimit, fake.lookup());
    EXPECT_EQ(fake.hosts(), std::vector<std::string>{"h.test"});
    EXPECT_EQ(got.value, c.want);
    EXPECT_EQ(got.error.text(), c.text);
    if (c.text.empty()) continue;
    EXPECT_TRUE(isNameLookupError(got.error));
    EXPECT_TRUE(got.error.is(ErrorKind::NameLookup));
    EXPECT_EQ(got.error.is(ErrorKind::NameNotFound), c.notFound);
    // Wrapping with %w shows that the no-IPv4 check still finds the resolver's error inside an
    // outer dial error.
    EXPECT_EQ(isNoIPv4AddressError(errorf("dial tcp: %w", got.error)), c.noIPv4);
    EXPECT_FALSE(got.error.is(ErrorKind::NameLookupTimeout));
  }
}

TEST_F(ResolveIPv4, SlowLookupIsLeftAtTheDeadlineAndFinishesAlone) {
  FakeLookup fake(found({kLoopback}), /*gated=*/true);
  const auto start = Clock::now();
  // The gate stays closed, so only the 100 ms deadline can end this call.
  auto got = resolveIPv4(CancelToken(), "slow.test", start + 100ms, fake.lookup());
  EXPECT_LT(Clock::now() - start, kHangLimit);
  EXPECT_TRUE(got.value.empty());
  EXPECT_EQ(got.error.text(), "lookup slow.test: i/o timeout");
  EXPECT_TRUE(got.error.is(ErrorKind::NameLookupTimeout));
  EXPECT_TRUE(isNameLookupError(got.error));
  // A plain deadline is reported as a lookup time-out, never as a cancellation.
  EXPECT_FALSE(got.error.is(ErrorKind::Canceled));
  EXPECT_EQ(fake.calls(), 1);
  // The answer comes after the caller has gone and is dropped.
  EXPECT_TRUE(fake.workersFinish());
}

TEST_F(ResolveIPv4, TokenEndsTheWaitForALookup) {
  struct Case {
    const char* name;
    std::function<CancelToken(const CancelToken&)> derive;
    bool cancelLater;
    std::string text;
    ErrorKind kind;
  };
  // The second case passes kHangLimit as the deadline, yet the token's own 100 ms timeout still
  // ends the wait with a time-out.
  const Case cases[] = {
      {"cancelled meanwhile", [](const CancelToken& t) { return t; }, true,
       "lookup slow.test: operation was canceled", ErrorKind::Canceled},
      {"token's own deadline", [](const CancelToken& t) { return t.withTimeout(100ms); }, false,
       "lookup slow.test: i/o timeout", ErrorKind::NameLookupTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLookup fake(found({kLoopback}), /*gated=*/true);
    CancelToken token = c.derive(CancelToken());
    std::optional<std::jthread> canceller;
    // Only the first case cancels; the optional jthread is joined at the end of the iteration.
    if (c.cancelLater) canceller.emplace(cancelSoon(token));
    auto got = resolveIPv4(token, "slow.test", Clock::now() + kHangLimit, fake.lookup());
    EXPECT_EQ(got.error.text(), c.text);
    EXPECT_TRUE(got.error.is(c.kind));
    EXPECT_TRUE(isNameLookupError(got.error));
    // Called before the next iteration so a worker left behind by this case cannot hold the lookup
    // into the next one.
    EXPECT_TRUE(fake.workersFinish());
  }
}

TEST_F(ResolveIPv4, NoLookupStartsWhenTimeIsUpAlready) {
  FakeLookup fake(found({kLoopback}));
  CancelToken cancelled;
  cancelled.cancel();
  // The three calls show that each way of being out of time is checked before any lookup starts: a
  // cancelled token, a deadline already past, and a token whose timeout has already run out.
  auto got = resolveIPv4(cancelled, "a.test", Clock::now() + 5s, fake.lookup());
  EXPECT_EQ(got.error.text(), "lookup a.test: operation was canceled");
  EXPECT_TRUE(got.error.is(ErrorKind::Canceled));

  got = resolveIPv4(CancelToken(), "b.test", Clock::now() - 1ms, fake.lookup());
  EXPECT_EQ(got.error.text(), "lookup b.test: i/o timeout");
  EXPECT_TRUE(got.error.is(ErrorKind::NameLookupTimeout));

  // A token timeout of -1 s has already expired, so the error carries both the lookup time-out
  // kind and the token's deadline kind.
  got = resolveIPv4(CancelToken().withTimeout(-1s), "c.test", Clock::now() + 5s, fake.lookup());
  EXPECT_TRUE(got.error.is(ErrorKind::NameLookupTimeout));
  EXPECT_TRUE(got.error.is(ErrorKind::DeadlinePassed));
  // Checked once after all three calls: none of them reached the lookup.
  EXPECT_EQ(fake.calls(), 0);
}

TEST_F(ResolveIPv4, ManyAbandonedLookupsAtOnce) {
  FakeLookup fake(found({kLoopback}), /*gated=*/true);
  CancelToken token;
  std::vector<std::jthread> callers;
  for (int i = 0; i < 16; ++i) {
    // Each thread holds its own copy of the lookup, so workersFinish below must wait for all
    // sixteen to release it.
    callers.emplace_back([i, token, lookup = fake.lookup()] {
      // Half time out, half are cancelled.
      auto deadline = Clock::now() + (i % 2 ? 50ms : kHangLimit);
      auto got = resolveIPv4(token, textf("n%d.test", i), deadline, lookup);
      EXPECT_TRUE(isNameLookupError(got.error)) << got.error.text();
    });
  }
  // Waiting until all sixteen lookups have started ensures the even-numbered callers are blocked
  // in the lookup when the token is cancelled.
  ASSERT_TRUE(fake.waitForCalls(16));
  // Ends the even-numbered callers, whose kHangLimit deadlines would otherwise keep them waiting;
  // the odd ones have already timed out at 50 ms.
  token.cancel();
  // Clearing the vector joins every caller thread, so their expectations have run before the
  // workers are checked.
  callers.clear();
  EXPECT_TRUE(fake.workersFinish());
}

// A program may end while a lookup it left behind still waits for its
// answer; the ending must neither wait for it nor crash.
TEST_F(ResolveIPv4, ProgramEndsWhileALookupIsStillRunning) {
  // The threadsafe style runs the death test in a freshly started child process, which suits a
  // body that leaves a thread blocked.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The gate never opens, so the worker is still blocked when std::exit runs; the test expects
  // exit code 0, and the empty pattern accepts any error output.
  EXPECT_EXIT(
      {
        auto gate = std::make_shared<Gate>();
        gate->open = false;
        auto stuck = std::make_shared<GatedLookup>(gate, LookupAnswer{});
        auto got = resolveIPv4(CancelToken(), "stuck.test", Clock::now() + 50ms, stuck);
        std::exit(got.error.is(ErrorKind::NameLookupTimeout) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ResolveIPv4, SystemResolverKnowsLocalhost) {
  // Uses the real system resolver; this is the one test that does.
  auto got = resolveIPv4(CancelToken(), "localhost", Clock::now() + 10s, systemHostLookup());
  ASSERT_FALSE(got.error) << got.error.text();
  EXPECT_NE(std::find(got.value.begin(), got.value.end(), kLoopback), got.value.end());
}

TEST(NameLookupError, FoundThroughWrappingAndAcrossModules) {
  const Error lookup = Error::make("lookup x.test: server misbehaving", ErrorKind::NameLookup);
  const Error notFound = Error::make("no such host", ErrorKind::NameNotFound);
  const Error timedOut = Error::make("query timed out", ErrorKind::NameLookupTimeout);
  struct Case {
    const char* name;
    Error error;
    std::string found;  // The text of the lookup error found; empty for none.
  };
  // The bare not-found and time-out kinds count as lookup errors even without the NameLookup kind,
  // while a connection time-out and a token's deadline do not.
  const Case cases[] = {
      {"itself", lookup, lookup.text()},
      {"wrapped twice", errorf("outer: %w", errorf("dial tcp: %w", lookup)), lookup.text()},
      {"bare not-found of another resolver", errorf("a: %w", notFound), notFound.text()},
      {"bare time-out of another resolver", timedOut, timedOut.text()},
      {"joined", Error::join({Error::make("other"), lookup}), "other\n" + lookup.text()},
      {"connection error", Error::make("dial tcp 1.2.3.4:5: i/o timeout", ErrorKind::Timeout), ""},
      {"token's deadline", Error::make("context deadline exceeded", ErrorKind::DeadlinePassed), ""},
      {"none", Error(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isNameLookupError(c.error), !c.found.empty());
    EXPECT_EQ(findNameLookupError(c.error).text(), c.found);
  }
  // Only the resolver's own error means a name without IPv4 addresses.
  EXPECT_FALSE(
      isNoIPv4AddressError(Error::make("lookup x.test: no IPv4 address", ErrorKind::NameLookup)));
}

// ---- The user texts of errors ----

using ErrorTexts = English;

TEST_F(ErrorTexts, TcpAndDnsTextsFollowTheRules) {
  const Error noSuchHost = Error::make("lookup x.test: no such host", ErrorKind::NameLookup,
                                       Error::make("no such host", ErrorKind::NameNotFound));
  const Error lookupTimedOut =
      Error::make("lookup x.test: i/o timeout", ErrorKind::NameLookup,
                  Error::make("i/o timeout", ErrorKind::NameLookupTimeout));
  const Error lookupCancelled =
      Error::make("lookup x.test: operation was canceled", ErrorKind::NameLookup,
                  Error::make("context canceled", ErrorKind::Canceled));
  const Error lookupFailed =
      Error::make("lookup x.test: server misbehaving", ErrorKind::NameLookup);
  const Error lookupPastDeadline =
      Error::make("lookup x.test: i/o timeout", ErrorKind::NameLookup,
                  Error::make("context deadline exceeded", ErrorKind::DeadlinePassed));
  // The three refusals differ only in wording and all carry ConnectionRefused; the case with
  // "refused" in its text but a Network kind shows that the text alone never makes a refusal.
  const Error refusedLinux = Error::make("dial tcp 192.0.2.1:81: connect: Connection refused",
                                         ErrorKind::ConnectionRefused);
  const Error refusedWindows = Error::make(
      "dial tcp 192.0.2.1:81: connect: No connection could be made because the target machine "
      "actively refused it",
      ErrorKind::ConnectionRefused);
  // A system in another language words the refusal its own way; the kind
  // alone decides.
  const Error refusedGerman = Error::make(
      "dial tcp 192.0.2.1:81: connect: Es konnte keine Verbindung hergestellt werden, da der "
      "Zielcomputer die Verbindung verweigerte.",
      ErrorKind::ConnectionRefused);
  const Error saysRefusedButIsNot =
      Error::make("dial tcp 192.0.2.1:81: connect: refused by policy", ErrorKind::Network);
  const Error unreachable =
      Error::make("dial tcp 192.0.2.1:81: connect: Network is unreachable", ErrorKind::Network);
  const Error cancelled =
      Error::make("dial tcp 192.0.2.1:81: operation was canceled", ErrorKind::Canceled,
                  Error::make("context canceled", ErrorKind::Canceled));
  const Error connectTimedOut =
      Error::make("dial tcp 192.0.2.1:81: i/o timeout", ErrorKind::Timeout);
  const Error deadline = Error::make("context deadline exceeded", ErrorKind::DeadlinePassed);

  struct Case {
    const char* name;
    Error error;
    std::string tcp;  // tcpErrText with a time-out of 1000 ms.
    std::string dns;
  };
  // Where the lookup error has a known cause, both functions replace it with a fixed phrase;
  // otherwise connectFailure puts the lookup error's own text after "Cannot resolve: " and drops
  // the dial prefix, while lookupFailure keeps the whole text.
  const Case cases[] = {
      {"no such host", errorf("dial tcp: %w", noSuchHost), "Cannot resolve: No such domain",
       "No such domain"},
      {"lookup timed out", errorf("dial tcp: %w", lookupTimedOut),
       "Cannot resolve: DNS query timed out", "DNS query timed out"},
      {"lookup past the token's deadline", errorf("dial tcp: %w", lookupPastDeadline),
       "Cannot resolve: DNS query timed out", "DNS query timed out"},
      {"lookup cancelled", errorf("dial tcp: %w", lookupCancelled),
       "Cannot resolve: lookup x.test: operation was canceled",
       "dial tcp: lookup x.test: operation was canceled"},
      {"other lookup failure", errorf("dial tcp: %w", lookupFailed),
       "Cannot resolve: lookup x.test: server misbehaving",
       "dial tcp: lookup x.test: server misbehaving"},
      {"bare lookup error", lookupFailed, "Cannot resolve: lookup x.test: server misbehaving",
       "lookup x.test: server misbehaving"},
      {"another resolver's not-found", Error::make("no such domain", ErrorKind::NameNotFound),
       "Cannot resolve: No such domain", "No such domain"},
      {"connection timed out", connectTimedOut, "Timed out (1000 ms)", connectTimedOut.text()},
      {"token's deadline", deadline, "Timed out (1000 ms)", "DNS query timed out"},
      {"refused on Linux", refusedLinux, "Connection refused (port closed)", refusedLinux.text()},
      {"refused on Windows", refusedWindows, "Connection refused (port closed)",
       refusedWindows.text()},
      {"refused in another language", refusedGerman, "Connection refused (port closed)",
       refusedGerman.text()},
      {"a text that merely says refused", saysRefusedButIsNot, saysRefusedButIsNot.text(),
       saysRefusedButIsNot.text()},
      {"unreachable", unreachable, unreachable.text(), unreachable.text()},
      {"connection cancelled", cancelled, cancelled.text(), cancelled.text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render::words(connectFailure(c.error, 1000)), c.tcp);
    EXPECT_EQ(render::words(lookupFailure(c.error)), c.dns);
  }
  // The number in the text comes from the time-out argument, not from the error.
  EXPECT_EQ(render::words(connectFailure(connectTimedOut, 300)), "Timed out (300 ms)");
}

// ---- connectTcp4 ----

TEST(ConnectTcp4, ReachesAListeningPort) {
  QuietListener listener;
  ASSERT_TRUE(listener.ok());
  auto got = connectTcp4(CancelToken(), kLoopback, listener.port(), Clock::now() + kHangLimit);
  ASSERT_FALSE(got.error) << got.error.text();
  // On success the value is the connected target in address:port form.
  EXPECT_EQ(got.value, hostPort(listener.port()));
}

TEST(ConnectTcp4, ClosedPortIsRefused) {
  testing::RefusingPort closed;
  ASSERT_NE(closed.port(), 0);
  auto got = connectTcp4(CancelToken(), kLoopback, closed.port(), Clock::now() + kHangLimit);
  // Prints the system's own refusal text, which differs between systems; only its prefix and kind
  // are checked.
  std::cout << "[ observed ] " << got.error.text() << "\n";
  EXPECT_TRUE(got.value.empty());
  EXPECT_TRUE(got.error.text().starts_with("dial tcp " + hostPort(closed.port()) + ": connect: "))
      << got.error.text();
  EXPECT_TRUE(got.error.is(ErrorKind::ConnectionRefused)) << got.error.text();
  EXPECT_FALSE(got.error.is(ErrorKind::Timeout));
}

TEST(ConnectTcp4, UnansweredAttemptEndsAtTheDeadlineOrWithTheToken) {
  auto hanging = makeHangingPort();
  // Skipped where the system answers a full queue, as makeHangingPort reports.
  if (!hanging->problem.empty()) GTEST_SKIP() << "no unanswered port: " << hanging->problem;
  const std::uint16_t port = hanging->listener.port();
  const std::string prefix = "dial tcp " + hostPort(port) + ": ";
  struct Case {
    const char* name;
    std::function<CancelToken(const CancelToken&)> derive;
    Clock::duration limit;
    bool cancelLater;
    std::string text;
    std::vector<ErrorKind> kinds;
    ErrorKind notKind;
  };
  // The second case carries both Timeout and DeadlinePassed because the token's 200 ms runs out
  // long before the kHangLimit deadline; a cancellation is never also a time-out.
  const Case cases[] = {
      {"deadline",
       [](const CancelToken& t) { return t; },
       200ms,
       false,
       "i/o timeout",
       {ErrorKind::Timeout},
       ErrorKind::Canceled},
      {"token's deadline",
       [](const CancelToken& t) { return t.withTimeout(200ms); },
       kHangLimit,
       false,
       "i/o timeout",
       {ErrorKind::Timeout, ErrorKind::DeadlinePassed},
       ErrorKind::Canceled},
      {"cancelled",
       [](const CancelToken& t) { return t; },
       kHangLimit,
       true,
       "operation was canceled",
       {ErrorKind::Canceled},
       ErrorKind::Timeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CancelToken token = c.derive(CancelToken());
    std::optional<std::jthread> canceller;
    if (c.cancelLater) canceller.emplace(cancelSoon(token));
    const auto start = Clock::now();
    auto got = connectTcp4(token, kLoopback, port, start + c.limit);
    EXPECT_LT(Clock::now() - start, kHangLimit);
    EXPECT_EQ(got.error.text(), prefix + c.text);
    for (ErrorKind kind : c.kinds)
      EXPECT_TRUE(got.error.is(kind));
    EXPECT_FALSE(got.error.is(c.notKind));
  }
}

TEST(ConnectTcp4, NothingIsTriedWhenTimeIsUpAlready) {
  QuietListener listener;
  ASSERT_TRUE(listener.ok());
  CancelToken cancelled;
  cancelled.cancel();
  auto got = connectTcp4(cancelled, kLoopback, listener.port(), Clock::now() + kHangLimit);
  EXPECT_TRUE(got.error.is(ErrorKind::Canceled)) << got.error.text();
  // A deadline of the current instant is already past by the time connectTcp4 checks it, so
  // nothing is attempted and the result is a time-out.
  got = connectTcp4(CancelToken(), kLoopback, listener.port(), Clock::now());
  EXPECT_TRUE(got.error.is(ErrorKind::Timeout)) << got.error.text();
}

// ---- TCP ----

using TcpTest = English;

// "Connected, <1 ms" or "Connected, N ms"; the time part, else nothing.
std::optional<std::string> connectedTime(const std::string& summary) {
  // regex_match requires the whole summary to match; the captured time is returned so a test can
  // reuse it, as the duration varies from run to run.
  static const std::regex form("Connected, (<1 ms|[0-9]+ ms)");
  std::smatch match;
  if (!std::regex_match(summary, match, form)) return std::nullopt;
  return match[1].str();
}

TEST_F(TcpTest, PassesForEveryFormOfTheHost) {
  QuietListener listener;
  ASSERT_TRUE(listener.ok());
  const std::uint16_t port = listener.port();
  struct Case {
    std::string host;
    std::string address;  // As the line names it.
  };
  // The line names the host as given, with an IPv6 text in brackets, while the part in parentheses
  // is always the IPv4 address actually reached.
  const Case cases[] = {
      {"127.0.0.1", hostPort(port)},
      {"localhost", textf("localhost:%d", port)},
      {"::ffff:127.0.0.1", textf("[::ffff:127.0.0.1]:%d", port)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Result r = TCP(CancelToken(), tcpItem(c.host, port));
    ASSERT_EQ(r.Status, Status::Pass) << render::summary(r);
    auto took = connectedTime(render::summary(r));
    ASSERT_TRUE(took) << render::summary(r);
    EXPECT_EQ(render::lines(r), std::vector<std::string>{"Connected to " + c.address + " (" +
                                                         hostPort(port) + ") in " + *took});
    // Addr holds the connected address without the port.
    EXPECT_EQ(r.Addr, "127.0.0.1");
  }
}

// Time-outs whose nanoseconds do not fit (and the largest that does) leave
// the attempt as long as it needs: an open port connects.
TEST_F(TcpTest, HugeTimeOutsStillConnect) {
  QuietListener listener;
  ASSERT_TRUE(listener.ok());
  // 9,223,372,036,854 ms is the largest count whose nanoseconds fit in a signed 64-bit integer;
  // the next value and the two above it overflow.
  for (std::int64_t timeoutMS :
       {std::int64_t{9'223'372'036'854}, std::int64_t{9'223'372'036'855},
        std::int64_t{10'000'000'000'000}, std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(timeoutMS);
    // Both an address text and a name that goes through the system resolver must cope with the
    // huge limit.
    for (const char* host : {"127.0.0.1", "localhost"}) {
      Result r = TCP(CancelToken(), tcpItem(host, listener.port(), timeoutMS));
      EXPECT_EQ(r.Status, Status::Pass) << host << ": " << render::summary(r);
    }
  }
}

TEST_F(TcpTest, ClosedPortFailsAsRefused) {
  testing::RefusingPort closed;
  ASSERT_NE(closed.port(), 0);
  Result r = TCP(CancelToken(), tcpItem("127.0.0.1", closed.port()));
  EXPECT_EQ(testing::shown(r), (testing::ShownResult{Status::Fail,
                                                     "Connection refused (port closed)",
                                                     {"Connect to " + hostPort(closed.port()) +
                                                      " failed: Connection refused (port closed)"},
                                                     ""}));
}

TEST_F(TcpTest, Ipv6AddressesFailWithoutLookingThemUp) {
  FakeLookup fake(found({kLoopback}));
  for (std::string host : {"fe80::1", "::1", "2001:db8::1"}) {
    SCOPED_TRACE(host);
    Result r = TCP(CancelToken(), tcpItem(host, 80), fake.lookup());
    // An IPv6 text fails with the resolver's address-family text as the summary, not "Cannot
    // resolve", since it is not a lookup error.
    const std::string reason =
        "dial tcp [" + host + "]:80: address " + host + ": address family not supported";
    EXPECT_EQ(testing::shown(r),
              (testing::ShownResult{
                  Status::Fail, reason, {"Connect to [" + host + "]:80 failed: " + reason}, ""}));
  }
  EXPECT_EQ(fake.calls(), 0);
}

TEST_F(TcpTest, FailedLookupsSayCannotResolve) {
  struct Case {
    const char* name;
    LookupAnswer answer;
    std::string summary;
  };
  // Only a missing host gets the fixed "No such domain" phrase; a name without IPv4 addresses and
  // other failures keep the lookup's own text.
  const Case cases[] = {
      {"no such host", {LookupStatus::NoSuchHost, {}, {}}, "Cannot resolve: No such domain"},
      {"IPv6 only",
       {LookupStatus::NoAddress, {}, {}},
       "Cannot resolve: lookup name.test: no IPv4 address"},
      {"other",
       {LookupStatus::Failed, {}, "server misbehaving"},
       "Cannot resolve: lookup name.test: server misbehaving"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLookup fake(c.answer);
    Result r = TCP(CancelToken(), tcpItem("name.test", 443), fake.lookup());
    EXPECT_EQ(testing::shown(r),
              (testing::ShownResult{
                  Status::Fail, c.summary, {"Connect to name.test:443 failed: " + c.summary}, ""}));
    // Exactly one lookup of the item's host, with no retry.
    EXPECT_EQ(fake.hosts(), std::vector<std::string>{"name.test"});
  }
}

TEST_F(TcpTest, LookupCountsAgainstTheTimeLimit) {
  FakeLookup fake(found({kLoopback}), /*gated=*/true);
  // The item's 200 ms limit also bounds the lookup, which the closed gate keeps from answering in
  // time.
  Result r = TCP(CancelToken(), tcpItem("slow.test", 443, 200), fake.lookup());
  EXPECT_EQ(testing::shown(r),
            (testing::ShownResult{
                Status::Fail,
                "Cannot resolve: DNS query timed out",
                {"Connect to slow.test:443 failed: Cannot resolve: DNS query timed out"},
                ""}));
  EXPECT_TRUE(fake.workersFinish());
}

TEST_F(TcpTest, CancellingDuringTheLookupGivesTheLookupsText) {
  FakeLookup fake(found({kLoopback}), /*gated=*/true);
  CancelToken token;
  auto canceller = cancelSoon(token);
  // The 60-second limit leaves the cancellation as the only thing that can end the check.
  Result r = TCP(token, tcpItem("slow.test", 443, 60'000), fake.lookup());
  EXPECT_EQ(r.Status, Status::Fail);
  EXPECT_EQ(render::summary(r), "Cannot resolve: lookup slow.test: operation was canceled");
  EXPECT_TRUE(fake.workersFinish());
}

TEST_F(TcpTest, AddressesAreTriedInOrderUntilOneConnects) {
  QuietListener listener;
  ASSERT_TRUE(listener.ok());
  const std::uint16_t port = listener.port();
  // Only 127.0.0.1 has the port; the other loopback addresses refuse it.
  FakeLookup fake(found({Ipv4{{127, 0, 0, 2}}, kLoopback, Ipv4{{127, 0, 0, 3}}}));
  Result r = TCP(CancelToken(), tcpItem("many.test", port, 20'000), fake.lookup());
  ASSERT_EQ(r.Status, Status::Pass) << render::summary(r);
  // Only the connection that succeeded is listed; the refused first attempt adds no line.
  ASSERT_EQ(render::lines(r).size(), 1u);
  EXPECT_TRUE(render::lines(r)[0].starts_with(
      textf("Connected to many.test:%d (127.0.0.1:%d) in ", port, port)))
      << render::lines(r)[0];
  EXPECT_EQ(r.Addr, "127.0.0.1");
}

TEST_F(TcpTest, WhenNoAddressConnectsTheFirstErrorCounts) {
  auto hanging = makeHangingPort();
  if (!hanging->problem.empty()) GTEST_SKIP() << "no unanswered port: " << hanging->problem;
  // 127.0.0.2 refuses the port at once; 127.0.0.1 leaves it unanswered
  // until the time is up.
  FakeLookup fake(found({Ipv4{{127, 0, 0, 2}}, kLoopback}));
  Result r =
      TCP(CancelToken(), tcpItem("many.test", hanging->listener.port(), 1500), fake.lookup());
  EXPECT_EQ(r.Status, Status::Fail);
  // The summary reports the first error, the refusal, not the later time-out.
  EXPECT_EQ(render::summary(r), "Connection refused (port closed)");
  // Addr stays empty when no address connects.
  EXPECT_EQ(r.Addr, "");
}

TEST_F(TcpTest, UnansweredPortTimesOutOrIsCancelled) {
  auto hanging = makeHangingPort();
  if (!hanging->problem.empty()) GTEST_SKIP() << "no unanswered port: " << hanging->problem;
  const std::uint16_t port = hanging->listener.port();
  const std::string target = hostPort(port);
  struct Case {
    const char* name;
    std::function<CancelToken(const CancelToken&)> derive;
    std::int64_t timeoutMS;
    bool cancelLater;
    std::string summary;
  };
  // In the last case the cancelled dial's own text is the summary, since a cancellation gets no
  // fixed phrase.
  const Case cases[] = {
      {"item's time limit", [](const CancelToken& t) { return t; }, 300, false,
       "Timed out (300 ms)"},
      // A run's token may end first; the text still names the item's limit.
      {"token's deadline", [](const CancelToken& t) { return t.withTimeout(200ms); }, 60'000, false,
       "Timed out (60000 ms)"},
      {"cancelled", [](const CancelToken& t) { return t; }, 60'000, true,
       "dial tcp " + target + ": operation was canceled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CancelToken token = c.derive(CancelToken());
    std::optional<std::jthread> canceller;
    if (c.cancelLater) canceller.emplace(cancelSoon(token));
    const auto start = Clock::now();
    Result r = TCP(token, tcpItem("127.0.0.1", port, c.timeoutMS));
    // Guards that neither the cancellation nor the token deadline leaves the check hanging.
    EXPECT_LT(Clock::now() - start, kHangLimit);
    EXPECT_EQ(
        testing::shown(r),
        (testing::ShownResult{
            Status::Fail, c.summary, {"Connect to " + target + " failed: " + c.summary}, ""}));
  }
}

TEST_F(TcpTest, CancelledTokenConnectsNowhere) {
  QuietListener listener;
  ASSERT_TRUE(listener.ok());
  CancelToken token;
  token.cancel();
  // The token is cancelled before the call, so no connection is attempted even though the listener
  // would accept it.
  Result r = TCP(token, tcpItem("127.0.0.1", listener.port()));
  EXPECT_EQ(r.Status, Status::Fail);
  // The summary is the dial error's own text, naming the target, with no fixed phrase.
  EXPECT_EQ(render::summary(r),
            "dial tcp " + hostPort(listener.port()) + ": operation was canceled");
}

}  // namespace
}  // namespace vexo::probe
