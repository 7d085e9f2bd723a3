// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/win_util_windows.h"
#include "base/winsock_windows.h"
#include "probe/socket.h"
#include "probe/socket_windows.h"

namespace vexo::probe {

using Clock = std::chrono::steady_clock;

namespace {

using win::Socket;

// The kind, never the system's wording, tells a refusal. The system giving
// up on an unanswered connection is not the caller's time-out running out:
// it stays a network failure with the system's text.
Error failed(std::string_view target, const char* call, int code) {
  ErrorKind kind = code == WSAECONNREFUSED ? ErrorKind::ConnectionRefused : ErrorKind::Network;
  return detail::dialError(target, textf("%s: %s", call, win::errorText(static_cast<DWORD>(code))),
                           kind);
}

WithError<std::string> peerOf(std::string_view target, SOCKET socket) {
  sockaddr_in peer{};
  int length = sizeof peer;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
    return {{}, failed(target, "getpeername", ::WSAGetLastError())};
  }
  netinfo::Ipv4 ip;
  std::memcpy(ip.bytes.data(), &peer.sin_addr, 4);
  return {textf("%s:%d", ip.text(), ntohs(peer.sin_port)), {}};
}

}  // namespace

Error startSockets() {
  return win::startSockets();
}

namespace {

// Asks the system to send a connection's opening segment only once, so
// that a reset is reported at once; false where the option is refused
// (before Windows 8, and under emulations), and the system then resends as
// it always did.
bool sendOpeningSegmentOnce(SOCKET socket) {
  TCP_INITIAL_RTO_PARAMETERS parameters{};
  parameters.Rtt = TCP_INITIAL_RTO_UNSPECIFIED_RTT;
  parameters.MaxSynRetransmissions = TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS;
  DWORD returned = 0;
  return ::WSAIoctl(socket, SIO_TCP_INITIAL_RTO, &parameters, sizeof parameters, nullptr, 0,
                    &returned, nullptr, nullptr) == 0;
}

}  // namespace

struct WindowsConnectAttempts::Pending {
  Pending()
      : socket(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                            WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)) {}
  SocketEvent event;
  win::Socket socket;  // Declared after the event it is selected on: closed first.
};

WindowsConnectAttempts::WindowsConnectAttempts(std::string_view target, const sockaddr_in& remote,
                                               HANDLE canceled)
    : target_(target), remote_(remote), canceled_(canceled) {}

WindowsConnectAttempts::~WindowsConnectAttempts() = default;

ConnectAttempts::Start WindowsConnectAttempts::start(std::size_t /*attempt*/) {
  Start start;
  auto pending = std::make_unique<Pending>();
  SOCKET socket = pending->socket.get();
  if (socket == INVALID_SOCKET) {
    start.ended = failure("socket", ::WSAGetLastError());
    return start;
  }
  if (pending->event.get() == WSA_INVALID_EVENT) {
    start.ended = failure("WSACreateEvent", ::WSAGetLastError());
    return start;
  }
  start.systemResends = !sendOpeningSegmentOnce(socket);
  // Also makes the socket non-blocking.
  if (::WSAEventSelect(socket, pending->event.get(), FD_CONNECT) != 0) {
    start.ended = failure("WSAEventSelect", ::WSAGetLastError());
    return start;
  }
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&remote_), sizeof remote_) == 0) {
    start.ended = connected(socket);
    return start;
  }
  if (int code = ::WSAGetLastError(); code != WSAEWOULDBLOCK) {
    start.ended = ended(code);
    return start;
  }
  pending_.push_back(std::move(pending));
  return start;
}

std::optional<AttemptResult> WindowsConnectAttempts::wait(Clock::time_point until) {
  Clock::time_point now = Clock::now();
  auto left = until > now ? std::chrono::ceil<std::chrono::milliseconds>(until - now).count() : 0;
  // The connections' events come first, so they win when the token's is
  // set as well.
  std::vector<WSAEVENT> events;
  for (const auto& pending : pending_)
    events.push_back(pending->event.get());
  events.push_back(canceled_);
  DWORD woke =
      ::WSAWaitForMultipleEvents(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                 static_cast<DWORD>(std::min<decltype(left)>(left, 60'000)), FALSE);
  if (woke == WSA_WAIT_FAILED) {
    // Waiting itself failed: the whole connection ends with that.
    int code = ::WSAGetLastError();
    return failure("WSAWaitForMultipleEvents", code);
  }
  // The time came, or the token's event woke it: the caller looks again.
  std::size_t index = woke - WSA_WAIT_EVENT_0;
  if (index >= pending_.size()) return std::nullopt;
  Pending& pending = *pending_[index];
  WSANETWORKEVENTS happened{};
  if (::WSAEnumNetworkEvents(pending.socket.get(), pending.event.get(), &happened) != 0) {
    return failure("WSAEnumNetworkEvents", ::WSAGetLastError());
  }
  if (!(happened.lNetworkEvents & FD_CONNECT)) return std::nullopt;
  std::optional<AttemptResult> result;
  if (int code = happened.iErrorCode[FD_CONNECT_BIT]; code != 0) {
    result = ended(code);
  } else {
    result = connected(pending.socket.get());
  }
  // An ended attempt is waited on no more; its socket closes with it.
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
  return result;
}

Clock::time_point WindowsConnectAttempts::now() {
  return Clock::now();
}

AttemptResult WindowsConnectAttempts::failure(const char* call, int code) const {
  AttemptResult result;
  result.end = AttemptEnd::Failed;
  result.error = failed(target_, call, code);
  return result;
}

AttemptResult WindowsConnectAttempts::ended(int code) const {
  AttemptResult result = failure("connect", code);
  if (code == WSAECONNREFUSED) result.end = AttemptEnd::Refused;
  if (code == WSAETIMEDOUT) result.end = AttemptEnd::GaveUp;
  return result;
}

AttemptResult WindowsConnectAttempts::connected(SOCKET socket) const {
  AttemptResult result;
  auto peer = peerOf(target_, socket);
  result.end = peer.error ? AttemptEnd::Failed : AttemptEnd::Connected;
  result.peer = std::move(peer.value);
  result.error = std::move(peer.error);
  return result;
}

WithError<std::string> connectTcp4(const CancelToken& token, netinfo::Ipv4 address,
                                   std::uint16_t port, Clock::time_point deadline) {
  const std::string target = textf("%s:%d", address.text(), port);
  // Nothing is sent for an attempt that could not last.
  if (token.done()) return {{}, detail::dialEnded(target, token.reason())};
  if (Clock::now() >= deadline) return {{}, detail::dialTimedOut(target)};
  if (Error e = startSockets())
    return {{}, detail::dialError(target, e.text(), ErrorKind::Network)};
  // The token's callback may run on any thread; it only sets this event,
  // and the registration below is dropped before the event is closed.
  win::Handle canceled(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!canceled.valid())
    return {{}, failed(target, "CreateEvent", static_cast<int>(::GetLastError()))};
  CancelRegistration registration = token.onCancel([event = canceled.get()] { ::SetEvent(event); });

  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  std::memcpy(&remote.sin_addr, address.bytes.data(), 4);
  WindowsConnectAttempts attempts(target, remote, canceled.get());
  return connectWithResends(token, attempts, target, deadline);
}

}  // namespace vexo::probe
