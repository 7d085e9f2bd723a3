/*
 * Linux side of the loopback socket and environment helpers in support/http_server.h. Each socket
 * is a file descriptor carried as std::intptr_t, and kNoSocket reports any failure. A caller binds
 * with bindLoopback, waits with waitReadable, takes a connection with acceptConnection, moves
 * bytes with receiveSome and sendAll, and ends with closeSocket. The receive and send loops retry
 * calls that a signal interrupts.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/http_server.h"

namespace vexo::testing {

bool envNamesAreCaseSensitive() {
  return true;
}

namespace detail {

std::intptr_t bindLoopback(LoopbackSocket kind, std::uint16_t& port) {
  const bool datagram = kind == LoopbackSocket::Datagram;
  const bool listen = kind == LoopbackSocket::Listening;
  // SOCK_CLOEXEC keeps the descriptor from passing into programs that a forked child execs.
  int fd = ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  // The address is zeroed, so the port is 0 and the kernel picks a free one; getsockname below
  // reads back which port it chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Any failing step closes the descriptor before returning. Only a Listening socket calls listen.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listen && ::listen(fd, 16) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  // The port is written only on success; on failure the caller's value is left as it was.
  port = ntohs(address.sin_port);
  return fd;
}

// poll returns 0 on timeout and -1 on error, so both give false.
bool waitReadable(std::intptr_t socket, std::chrono::milliseconds limit) {
  pollfd entry{static_cast<int>(socket), POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(limit.count())) > 0;
}

std::intptr_t acceptConnection(std::intptr_t listener) {
  int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? kNoSocket : fd;
}

long receiveSome(std::intptr_t socket, char* buffer, size_t size) {
  while (true) {
    ssize_t n = ::recv(static_cast<int>(socket), buffer, size, 0);
    // A call interrupted by a signal is tried again. Otherwise the result is the byte count, 0
    // when the peer closed, or negative for an error.
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

// send may take only part of the bytes, so the view is advanced by what went until it is empty. An
// error or a zero-byte send gives false.
bool sendAll(std::intptr_t socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // A client that hangs up early must not kill the test run by SIGPIPE.
    ssize_t n = ::send(static_cast<int>(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void closeSocket(std::intptr_t socket) {
  ::close(static_cast<int>(socket));
}

void setEnv(const std::string& name, const std::optional<std::string>& value) {
  // The overwrite flag 1 replaces an existing value; nullopt removes the variable.
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

}  // namespace detail
}  // namespace vexo::testing
