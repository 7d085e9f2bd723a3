// The TCP connect test and the system resolver on Linux, inside network
// namespaces that each test builds for itself: an address whose packets
// vanish, and a DNS server of the test's own on the namespace's loopback.
// Namespaces belong to a thread, so the work runs on a thread that enters
// them while the rest of the process stays where it was. Nothing can leave
// the computer: the namespaces have no way out.

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "render/report.h"
#include "support/shown_result.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/cancel.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "probe/resolve.h"
#include "probe/tcp.h"
#include "support/http_server.h"
#include "support/shell_linux.h"

namespace vexo::probe {
namespace {

using testing::CommandResult;
using testing::enterNetworkNamespace;
using testing::ipIn;
using testing::shell;
using testing::systemError;
using testing::UniqueFd;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using netinfo::Ipv4;

// Only guards against a call that hangs; no test relies on it.
constexpr auto kHangLimit = 30s;

// The address on the far side of the link whose packets are dropped.
constexpr const char* kDropped = "10.213.0.2";

config::Check tcpItem(const std::string& host, std::int64_t port, std::int64_t timeoutMS) {
  config::Check item;
  item.Type = "tcp";
  item.Kind = config::ItemType::Tcp;
  item.Host = host;
  item.Port = port;
  item.TimeoutMS = timeoutMS;
  return item;
}

// ---- A DNS server of the test's own ----

// Answers queries on 127.0.0.1:53 of the namespace it was made in, by name:
//   here.test      A 127.0.0.1
//   v6only.test    AAAA ::1 and no A record
//   missing.test   the name does not exist (NXDOMAIN)
//   servfail.test  the server failed (SERVFAIL)
//   silent.test    no answer at all
// Other names are refused.
class FakeDnsServer {
 public:
  FakeDnsServer() {
    socket_ = std::make_unique<UniqueFd>(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_->get() < 0 ||
        ::bind(socket_->get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      problem_ = systemError("bind 127.0.0.1:53").text();
      return;
    }
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  FakeDnsServer(const FakeDnsServer&) = delete;
  FakeDnsServer& operator=(const FakeDnsServer&) = delete;
  ~FakeDnsServer() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }

  const std::string& problem() const { return problem_; }

 private:
  void serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd waiting{socket_->get(), POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      unsigned char query[512];
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      ssize_t n = ::recvfrom(socket_->get(), query, sizeof query, 0,
                             reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n < 12) continue;
      std::string reply = answer(query, static_cast<size_t>(n));
      if (reply.empty()) continue;
      ::sendto(socket_->get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
               fromLength);
    }
  }

  static std::string answer(const unsigned char* query, size_t size) {
    // The question: labels up to the empty one, then type and class.
    size_t at = 12;
    std::string name;
    while (at < size && query[at] != 0) {
      size_t length = query[at];
      if (at + 1 + length > size) return {};
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(query + at + 1), length);
      at += 1 + length;
    }
    if (at + 5 > size) return {};
    const size_t questionEnd = at + 5;
    const int type = query[at + 1] << 8 | query[at + 2];
    enum { kA = 1, kAAAA = 28 };

    if (name == "silent.test") return {};
    int rcode = 0;
    std::string records;
    auto record = [&](int recordType, std::string data) {
      records += std::string("\xc0\x0c", 2);  // The name of the question.
      records += static_cast<char>(0);
      records += static_cast<char>(recordType);
      records += std::string("\x00\x01\x00\x00\x00\x3c", 6);  // IN, 60 seconds.
      records += static_cast<char>(0);
      records += static_cast<char>(data.size());
      records += data;
    };
    if (name == "here.test") {
      if (type == kA) record(kA, std::string("\x7f\x00\x00\x01", 4));
    } else if (name == "v6only.test") {
      if (type == kAAAA) record(kAAAA, std::string(15, '\0') + '\x01');
    } else if (name == "missing.test") {
      rcode = 3;
    } else if (name == "servfail.test") {
      rcode = 2;
    } else {
      rcode = 5;
    }
    std::string reply(reinterpret_cast<const char*>(query), questionEnd);
    reply[2] = static_cast<char>(0x80 | (query[2] & 0x01));  // An answer; recursion as asked.
    reply[3] = static_cast<char>(0x80 | rcode);              // Recursion available.
    reply[6] = 0;
    reply[7] = static_cast<char>(records.empty() ? 0 : 1);
    for (int i = 8; i < 12; ++i)
      reply[i] = 0;
    return reply + records;
  }

  std::unique_ptr<UniqueFd> socket_;
  std::string problem_;
  std::jthread thread_;
};

// ---- The namespaces ----

// Shows `file` as /etc/resolv.conf to this thread and the threads it
// starts, in a mount namespace of their own.
Error placeResolvConf(const std::string& file) {
  char real[PATH_MAX];
  if (!::realpath("/etc/resolv.conf", real)) return systemError("realpath /etc/resolv.conf");
  if (::unshare(CLONE_NEWNS) != 0) return systemError("unshare");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return systemError("make mounts private");
  }
  if (::mount(file.c_str(), real, nullptr, MS_BIND, nullptr) != 0) {
    return systemError(std::string("bind over ") + real);
  }
  return {};
}

class LinuxTcp : public ::testing::Test {
 protected:
  // A client namespace with its loopback up, and a sink namespace at the
  // other end of a link.
  void SetUp() override {
    ASSERT_FALSE(i18n::Use("en"));
    const std::string problem = namespaces_.make({"client", "sink"});
    if (!problem.empty()) GTEST_SKIP() << problem;
    client_ = namespaces_.name("client");
    sink_ = namespaces_.name("sink");
    ASSERT_TRUE(ipIn(client_, "link set lo up"));
    ASSERT_TRUE(ipIn(sink_, "link set lo up"));
  }

  void TearDown() override {
    if (!resolvConf_.empty()) ::unlink(resolvConf_.c_str());
  }

  // A link to the sink, where nothing owns the far address: the client
  // knows a hardware address for it, so its packets leave at once, and
  // the sink drops every one of them.
  void buildDroppingLink() {
    ASSERT_TRUE(ipIn(client_, "link add out0 type veth peer name in0 netns " + sink_));
    ASSERT_TRUE(ipIn(client_, "link set out0 up"));
    ASSERT_TRUE(ipIn(sink_, "link set in0 up"));
    ASSERT_TRUE(ipIn(client_, "address add 10.213.0.1/24 dev out0"));
    ASSERT_TRUE(ipIn(client_, std::string("neighbour add ") + kDropped +
                                  " lladdr 02:00:0a:d5:00:09 dev out0 nud permanent"));
  }

  // Runs the work on a thread inside the client namespace, seeing the
  // given resolver configuration when there is one.
  void runInClient(const std::optional<std::string>& resolvConf,
                   const std::function<void()>& work) {
    if (resolvConf) {
      resolvConf_ = "/tmp/" + namespaces_.stem() + "-resolv.conf";
      std::ofstream out(resolvConf_, std::ios::binary | std::ios::trunc);
      out << *resolvConf;
      out.close();
      ASSERT_TRUE(out.good()) << "cannot write " << resolvConf_;
    }
    std::string problem;
    std::thread([&] {
      Error error = enterNetworkNamespace(client_);
      if (!error && resolvConf) error = placeResolvConf(resolvConf_);
      if (error) {
        problem = error.text();
        return;
      }
      work();
    }).join();
    if (!problem.empty()) GTEST_SKIP() << "cannot enter the namespaces: " << problem;
  }

  testing::TestNamespaces namespaces_{"vexo-tcp"};
  std::string client_;
  std::string sink_;
  std::string resolvConf_;
};

TEST_F(LinuxTcp, DroppedAddressTimesOutAtTheItemsLimit) {
  ASSERT_NO_FATAL_FAILURE(buildDroppingLink());
  runInClient(std::nullopt, [] {
    const auto start = Clock::now();
    Result r = TCP(CancelToken(), tcpItem(kDropped, 80, 300));
    EXPECT_LT(Clock::now() - start, kHangLimit);
    const std::string target = std::string(kDropped) + ":80";
    EXPECT_EQ(testing::shown(r),
              (testing::ShownResult{Status::Fail,
                                    "Timed out (300 ms)",
                                    {"Connect to " + target + " failed: Timed out (300 ms)"},
                                    ""}));
  });
}

// With a time-out far beyond its own patience, the system gives up on the
// unanswered connection first (after one retry here, about three seconds).
// That is not the item's time-out running out: the reason is the system's.
TEST_F(LinuxTcp, SystemGivingUpIsNotTheItemsTimeOut) {
  ASSERT_NO_FATAL_FAILURE(buildDroppingLink());
  const std::string retries =
      "ip netns exec " + client_ + " sh -c 'echo 1 > /proc/sys/net/ipv4/tcp_syn_retries'";
  ASSERT_EQ(shell(retries).status, 0) << retries;
  runInClient(std::nullopt, [] {
    const auto start = Clock::now();
    Result r = TCP(CancelToken(), tcpItem(kDropped, 80, 1'000'000'000'000));
    EXPECT_LT(Clock::now() - start, kHangLimit);
    const std::string target = std::string(kDropped) + ":80";
    const std::string reason = "dial tcp " + target + ": connect: " + posix::errnoText(ETIMEDOUT);
    EXPECT_EQ(testing::shown(r),
              (testing::ShownResult{
                  Status::Fail, reason, {"Connect to " + target + " failed: " + reason}, ""}));
  });
}

TEST_F(LinuxTcp, DroppedAddressGivesWayToTheNextOne) {
  ASSERT_NO_FATAL_FAILURE(buildDroppingLink());
  runInClient(std::nullopt, [] {
    std::uint16_t port = 0;
    std::intptr_t listener =
        testing::detail::bindLoopback(testing::detail::LoopbackSocket::Listening, port);
    ASSERT_NE(listener, testing::detail::kNoSocket);
    // The dropped address gets its share of the time, then the next one
    // answers.
    class TwoAddresses : public HostLookup {
     public:
      LookupAnswer lookup(const std::string&) const override {
        return {LookupStatus::Found,
                {netinfo::IpAddress::v4(Ipv4{{10, 213, 0, 2}}),
                 netinfo::IpAddress::v4(Ipv4{{127, 0, 0, 1}})},
                {}};
      }
    };
    Result r =
        TCP(CancelToken(), tcpItem("two.test", port, 3000), std::make_shared<TwoAddresses>());
    testing::detail::closeSocket(listener);
    EXPECT_EQ(r.Status, Status::Pass) << render::summary(r);
    ASSERT_EQ(render::lines(r).size(), 1u);
    EXPECT_NE(render::lines(r)[0].find(textf("(127.0.0.1:%d)", port)), std::string::npos)
        << render::lines(r)[0];
  });
}

// The real system resolver, asking the test's own server.
TEST_F(LinuxTcp, SystemResolverAnswersBecomeTheRightErrors) {
  runInClient("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n", [] {
    FakeDnsServer server;
    ASSERT_EQ(server.problem(), "");
    struct Case {
      std::string host;
      std::string text;  // Empty for a lookup that finds 127.0.0.1.
      bool notFound = false;
    };
    const Case cases[] = {
        {"here.test", ""},
        {"missing.test", "lookup missing.test: no such host", true},
        {"v6only.test", "lookup v6only.test: no IPv4 address"},
        {"servfail.test", "lookup servfail.test: Temporary failure in name resolution"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.host);
      auto got = resolveIPv4(CancelToken(), c.host, Clock::now() + 10s, systemHostLookup());
      EXPECT_EQ(got.error.text(), c.text);
      if (c.text.empty()) {
        EXPECT_EQ(got.value, (std::vector<Ipv4>{Ipv4{{127, 0, 0, 1}}}));
        continue;
      }
      EXPECT_TRUE(isNameLookupError(got.error));
      EXPECT_EQ(got.error.is(ErrorKind::NameNotFound), c.notFound);
      EXPECT_EQ(isNoIPv4AddressError(got.error), c.host == "v6only.test");
    }
  });
}

TEST_F(LinuxTcp, TcpThroughTheSystemResolver) {
  runInClient("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n", [] {
    FakeDnsServer server;
    ASSERT_EQ(server.problem(), "");
    std::uint16_t port = 0;
    std::intptr_t listener =
        testing::detail::bindLoopback(testing::detail::LoopbackSocket::Listening, port);
    ASSERT_NE(listener, testing::detail::kNoSocket);
    Result passed = TCP(CancelToken(), tcpItem("here.test", port, 5000));
    testing::detail::closeSocket(listener);
    EXPECT_EQ(passed.Status, Status::Pass) << render::summary(passed);
    EXPECT_EQ(passed.Addr, "127.0.0.1");

    struct Case {
      std::string host;
      std::string summary;
    };
    const Case cases[] = {
        {"missing.test", "Cannot resolve: No such domain"},
        {"v6only.test", "Cannot resolve: lookup v6only.test: no IPv4 address"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.host);
      Result r = TCP(CancelToken(), tcpItem(c.host, 443, 5000));
      EXPECT_EQ(render::summary(r), c.summary);
    }
  });
}

// A real lookup that outlives its caller: the server never answers, so the
// system's lookup goes on after the caller has left at its deadline.
TEST_F(LinuxTcp, AbandonedSystemLookupFinishesAlone) {
  runInClient("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n", [] {
    FakeDnsServer server;
    ASSERT_EQ(server.problem(), "");
    // The system's lookup, watched: the worker lets go of the lookup only
    // after it has stored its answer.
    struct Watch {
      std::mutex mutex;
      std::vector<LookupAnswer> answers;
    };
    class WatchedLookup : public HostLookup {
     public:
      explicit WatchedLookup(std::shared_ptr<Watch> watch) : watch_(std::move(watch)) {}
      LookupAnswer lookup(const std::string& host) const override {
        LookupAnswer answer = systemHostLookup()->lookup(host);
        std::lock_guard lock(watch_->mutex);
        watch_->answers.push_back(answer);
        return answer;
      }

     private:
      std::shared_ptr<Watch> watch_;
    };
    auto watch = std::make_shared<Watch>();
    {
      auto watched = std::make_shared<WatchedLookup>(watch);
      auto got = resolveIPv4(CancelToken(), "silent.test", Clock::now() + 200ms, watched);
      Result r = TCP(CancelToken(), tcpItem("silent.test", 443, 200), watched);
      EXPECT_EQ(got.error.text(), "lookup silent.test: i/o timeout");
      EXPECT_TRUE(got.error.is(ErrorKind::NameLookupTimeout));
      EXPECT_EQ(render::summary(r), "Cannot resolve: DNS query timed out");
    }

    std::weak_ptr<Watch> gone = watch;
    // Both workers finish on their own, store their answers and let go.
    auto answers = [&] {
      std::lock_guard lock(watch->mutex);
      return watch->answers;
    };
    const auto until = Clock::now() + kHangLimit;
    while (answers().size() < 2 && Clock::now() < until)
      std::this_thread::sleep_for(10ms);
    const std::vector<LookupAnswer> seen = answers();
    ASSERT_EQ(seen.size(), 2u);
    for (const LookupAnswer& answer : seen)
      EXPECT_EQ(answer.status, LookupStatus::Failed) << answer.detail;
    watch.reset();
    while (!gone.expired() && Clock::now() < until)
      std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(gone.expired());
  });
}

}  // namespace
}  // namespace vexo::probe
