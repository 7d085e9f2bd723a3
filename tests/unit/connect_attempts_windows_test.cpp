#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "base/win_util_windows.h"
#include "base/winsock_windows.h"
#include "probe/socket.h"
#include "probe/socket_windows.h"
#include "support/http_server.h"

namespace vexo::probe {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program's own resends even where the system refuses to send the
// opening segment only once (as Wine does), so that the attempts are made
// and waited on side by side here too.
class OwnResends : public ConnectAttempts {
 public:
  explicit OwnResends(ConnectAttempts& inner) : inner_(inner) {}
  Start start(std::size_t attempt) override {
    ++starts;
    Start start = inner_.start(attempt);
    start.systemResends = false;
    return start;
  }
  std::optional<AttemptResult> wait(Clock::time_point until) override { return inner_.wait(until); }
  Clock::time_point now() override { return inner_.now(); }
  int starts = 0;

 private:
  ConnectAttempts& inner_;
};

// A loopback listener that never accepts.
class Listener {
  // Sockets may not be started yet when this test runs first.
  static SOCKET openSocket() {
    EXPECT_FALSE(startSockets());
    return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  }

 public:
  explicit Listener(int backlog) : socket_(openSocket()) {
    sockaddr_in address = loopback(0);
    int length = sizeof address;
    ok_ = socket_.get() != INVALID_SOCKET &&
          ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(socket_.get(), backlog) == 0 &&
          ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin_port);
  }
  bool ok() const { return ok_; }
  std::uint16_t port() const { return port_; }

  static sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

 private:
  win::Socket socket_;
  bool ok_ = false;
  std::uint16_t port_ = 0;
};

constexpr netinfo::Ipv4 kLoopback{{127, 0, 0, 1}};

// Fills the listener's queue until an attempt gets no answer; the problem
// when it does not come to that.
std::string fillQueue(const Listener& listener) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    auto result = connectTcp4(CancelToken(), kLoopback, listener.port(), Clock::now() + 1s);
    if (result.error.is(ErrorKind::Timeout)) return {};
    if (result.error) return "an attempt to a full queue ended with: " + result.error.text();
  }
  return "the queue never filled up";
}

struct Outcome {
  WithError<std::string> result;
  int starts = 0;
};

// One connection with the program's own resends, as connectTcp4 makes it.
Outcome connectResending(const CancelToken& token, std::uint16_t port, Clock::duration limit) {
  EXPECT_FALSE(startSockets());
  std::string target = "127.0.0.1:" + std::to_string(port);
  win::Handle canceled(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  CancelRegistration registration = token.onCancel([event = canceled.get()] { ::SetEvent(event); });
  WindowsConnectAttempts attempts(target, Listener::loopback(port), canceled.get());
  OwnResends resending(attempts);
  Outcome outcome;
  outcome.result = connectWithResends(token, resending, target, Clock::now() + limit);
  outcome.starts = resending.starts;
  return outcome;
}

TEST(WindowsConnectAttempts, AnsweredAttemptsDecideAtOnce) {
  Listener open(16);
  ASSERT_TRUE(open.ok());
  Outcome connected = connectResending(CancelToken(), open.port(), 10s);
  ASSERT_FALSE(connected.result.error) << connected.result.error.text();
  EXPECT_EQ(connected.result.value, "127.0.0.1:" + std::to_string(open.port()));
  EXPECT_EQ(connected.starts, 1);

  testing::RefusingPort closed;
  Outcome refused = connectResending(CancelToken(), closed.port(), 10s);
  EXPECT_TRUE(refused.result.error.is(ErrorKind::ConnectionRefused)) << refused.result.error.text();
  EXPECT_EQ(refused.starts, 1);
}

TEST(WindowsConnectAttempts, UnansweredAttemptsAreResentAndWaitedOnTogether) {
  Listener hanging(1);
  ASSERT_TRUE(hanging.ok());
  if (std::string problem = fillQueue(hanging); !problem.empty()) GTEST_SKIP() << problem;
  const std::string prefix = "dial tcp 127.0.0.1:" + std::to_string(hanging.port()) + ": ";

  // A resend after one second; the next would come after the deadline.
  Outcome timedOut = connectResending(CancelToken(), hanging.port(), 2500ms);
  EXPECT_EQ(timedOut.result.error.text(), prefix + "i/o timeout");
  EXPECT_TRUE(timedOut.result.error.is(ErrorKind::Timeout));
  EXPECT_EQ(timedOut.starts, 2);

  // Cancelling ends the wait on both attempts.
  CancelToken token;
  std::jthread canceller([token] {
    std::this_thread::sleep_for(1500ms);
    token.cancel();
  });
  Outcome canceled = connectResending(token, hanging.port(), 60s);
  EXPECT_EQ(canceled.result.error.text(), prefix + "operation was canceled");
  EXPECT_TRUE(canceled.result.error.is(ErrorKind::Canceled));
  EXPECT_EQ(canceled.starts, 2);
}

}  // namespace
}  // namespace vexo::probe
