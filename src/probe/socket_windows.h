#pragma once

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/connect_retry.h"

namespace vexo::probe {

// A Winsock event, closed on every way out.
class SocketEvent {
 public:
  SocketEvent() : event_(::WSACreateEvent()) {}
  SocketEvent(const SocketEvent&) = delete;
  SocketEvent& operator=(const SocketEvent&) = delete;
  ~SocketEvent() {
    if (event_ != WSA_INVALID_EVENT) ::WSACloseEvent(event_);
  }
  WSAEVENT get() const { return event_; }

 private:
  WSAEVENT event_;
};

// The attempts of one connection to an IPv4 end on Windows: a non-blocking
// socket each, asked to send its opening segment only once, all waited on
// together with the event that the token sets (`canceled`, which must
// outlive this). Errors read "dial tcp TARGET: call: reason".
class WindowsConnectAttempts : public ConnectAttempts {
 public:
  WindowsConnectAttempts(std::string_view target, const sockaddr_in& remote, HANDLE canceled);
  ~WindowsConnectAttempts() override;
  WindowsConnectAttempts(const WindowsConnectAttempts&) = delete;
  WindowsConnectAttempts& operator=(const WindowsConnectAttempts&) = delete;

  Start start(std::size_t attempt) override;
  std::optional<AttemptResult> wait(Clock::time_point until) override;
  Clock::time_point now() override;

 private:
  struct Pending;
  AttemptResult failure(const char* call, int code) const;
  AttemptResult ended(int code) const;
  AttemptResult connected(SOCKET socket) const;

  std::string target_;
  sockaddr_in remote_;
  HANDLE canceled_;
  std::vector<std::unique_ptr<Pending>> pending_;
};

}  // namespace vexo::probe
