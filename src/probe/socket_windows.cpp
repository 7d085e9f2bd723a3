#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/win_util_windows.h"
#include "base/winsock_windows.h"
#include "probe/socket.h"

namespace vexo::probe {

using Clock = std::chrono::steady_clock;

namespace {

using win::Socket;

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

// The system's own give-up on an unanswered connection is a time-out too;
// the kind, never the system's wording, tells a refusal.
Error failed(std::string_view target, const char* call, int code) {
  ErrorKind kind = code == WSAETIMEDOUT      ? ErrorKind::Timeout
                   : code == WSAECONNREFUSED ? ErrorKind::ConnectionRefused
                                             : ErrorKind::Network;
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

WithError<std::string> connectTcp4(const CancelToken& token, netinfo::Ipv4 address,
                                   std::uint16_t port, Clock::time_point deadline) {
  const std::string target = textf("%s:%d", address.text(), port);
  // Nothing is sent for an attempt that could not last.
  if (token.done()) return {{}, detail::dialEnded(target, token.reason())};
  if (Clock::now() >= deadline) return {{}, detail::dialTimedOut(target)};
  if (Error e = startSockets())
    return {{}, detail::dialError(target, e.text(), ErrorKind::Network)};
  Socket socket(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                             WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (socket.get() == INVALID_SOCKET) return {{}, failed(target, "socket", ::WSAGetLastError())};
  SocketEvent connected;
  if (connected.get() == WSA_INVALID_EVENT) {
    return {{}, failed(target, "WSACreateEvent", ::WSAGetLastError())};
  }
  // Also makes the socket non-blocking.
  if (::WSAEventSelect(socket.get(), connected.get(), FD_CONNECT) != 0) {
    return {{}, failed(target, "WSAEventSelect", ::WSAGetLastError())};
  }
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
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
    return peerOf(target, socket.get());
  }
  if (int code = ::WSAGetLastError(); code != WSAEWOULDBLOCK) {
    return {{}, failed(target, "connect", code)};
  }

  while (true) {
    if (token.done()) return {{}, detail::dialEnded(target, token.reason())};
    Clock::time_point now = Clock::now();
    if (now >= deadline) return {{}, detail::dialTimedOut(target)};
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    // The connection's event comes first, so it wins when both are set.
    WSAEVENT events[2] = {connected.get(), canceled.get()};
    DWORD woke = ::WSAWaitForMultipleEvents(
        2, events, FALSE, static_cast<DWORD>(std::min<decltype(left)>(left, 60'000)), FALSE);
    if (woke == WSA_WAIT_EVENT_0) {
      WSANETWORKEVENTS happened{};
      if (::WSAEnumNetworkEvents(socket.get(), connected.get(), &happened) != 0) {
        return {{}, failed(target, "WSAEnumNetworkEvents", ::WSAGetLastError())};
      }
      if (!(happened.lNetworkEvents & FD_CONNECT)) continue;
      if (int code = happened.iErrorCode[FD_CONNECT_BIT]; code != 0) {
        return {{}, failed(target, "connect", code)};
      }
      return peerOf(target, socket.get());
    }
    if (woke == WSA_WAIT_FAILED) {
      return {{}, failed(target, "WSAWaitForMultipleEvents", ::WSAGetLastError())};
    }
  }
}

}  // namespace vexo::probe
