/*
 * Opens one IPv4 TCP connection on Linux and returns the connected end as "ip:port". connectTcp4
 * checks the token and deadline first, then creates a non-blocking socket and an eventfd that the
 * token's cancel callback writes to. It starts the connect and polls both descriptors until the
 * socket is ready, the token ends or the deadline passes. System failures go through failed, which
 * marks ECONNREFUSED as a refusal and anything else as a network error.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fd_linux.h"
#include "probe/socket.h"

namespace vexo::probe {

using Clock = std::chrono::steady_clock;

namespace {

using posix::errnoText;
using posix::UniqueFd;

// The system giving up on an unanswered connection is not the caller's
// time-out running out: it stays a network failure with the system's text.
Error failed(std::string_view target, const char* call, int code) {
  ErrorKind kind = code == ECONNREFUSED ? ErrorKind::ConnectionRefused : ErrorKind::Network;
  return detail::dialError(target, textf("%s: %s", call, errnoText(code)), kind);
}

// Reads the address the socket is actually connected to, so the text reflects the system's view of
// the peer.
WithError<std::string> peerOf(std::string_view target, int socket) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
    return {{}, failed(target, "getpeername", errno)};
  }
  netinfo::Ipv4 ip;
  std::memcpy(ip.bytes.data(), &peer.sin_addr, 4);
  // The port is stored in network byte order; ntohs turns it back, so port 80 prints as 80 and not
  // 20480.
  return {textf("%s:%d", ip.text(), ntohs(peer.sin_port)), {}};
}

}  // namespace

// Linux needs no socket library start-up; the empty Error means success.
Error startSockets() {
  return {};
}

WithError<std::string> connectTcp4(const CancelToken& token, netinfo::Ipv4 address,
                                   std::uint16_t port, Clock::time_point deadline) {
  const std::string target = textf("%s:%d", address.text(), port);
  // Nothing is sent for an attempt that could not last.
  if (token.done()) return {{}, detail::dialEnded(target, token.reason())};
  if (Clock::now() >= deadline) return {{}, detail::dialTimedOut(target)};
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (socket.get() < 0) return {{}, failed(target, "socket", errno)};
  // The token's callback may run on any thread; it only writes here, and
  // the registration below is dropped before this descriptor is closed.
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) return {{}, failed(target, "eventfd", errno)};
  CancelRegistration registration = token.onCancel([fd = wake.get()] {
    std::uint64_t one = 1;
    // The result is ignored because an eventfd counter only adds up, so a second cancel keeps it
    // readable all the same.
    [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
  });

  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  std::memcpy(&remote.sin_addr, address.bytes.data(), 4);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
    return peerOf(target, socket.get());
  }
  // On a non-blocking socket an interrupted connect keeps going in the background, so EINTR is
  // waited on like EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return {{}, failed(target, "connect", errno)};

  while (true) {
    if (token.done()) return {{}, detail::dialEnded(target, token.reason())};
    Clock::time_point now = Clock::now();
    if (now >= deadline) return {{}, detail::dialTimedOut(target)};
    // Rounded up so that, say, 0.4 ms left becomes a 1 ms poll and not a 0 ms poll that would
    // return at once and spin.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd waits[2] = {{socket.get(), POLLOUT, 0}, {wake.get(), POLLIN, 0}};
    // Waits are capped at 60 s; a longer deadline just loops and rechecks the token and the clock.
    int ready = ::poll(waits, 2, static_cast<int>(std::min<decltype(left)>(left, 60'000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {{}, failed(target, "poll", errno)};
    }
    // Only the socket's readiness is read here; a woken eventfd falls through to the loop's top,
    // where token.done() ends the attempt.
    if (waits[0].revents != 0) {
      int code = 0;
      socklen_t length = sizeof code;
      // SO_ERROR holds the outcome of the background connect; if it cannot be read, getsockopt's
      // own errno is reported instead.
      if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
      if (code != 0) return {{}, failed(target, "connect", code)};
      return peerOf(target, socket.get());
    }
  }
}

}  // namespace vexo::probe
