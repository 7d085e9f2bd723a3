/*
 * Windows side of the same helpers, over Winsock. A SOCKET handle is carried as std::intptr_t, and
 * native turns it back. Unlike the Linux side, this side starts Winsock before each bind and holds
 * the port with SO_EXCLUSIVEADDRUSE. It also does not retry interrupted calls, and it reports
 * environment names as case-insensitive.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>

#include "base/winsock_windows.h"
#include "support/http_server.h"

namespace vexo::testing {

bool envNamesAreCaseSensitive() {
  return false;
}

namespace detail {
namespace {

// This converts back from the std::intptr_t that every helper here takes and returns.
SOCKET native(std::intptr_t socket) {
  return static_cast<SOCKET>(socket);
}

}  // namespace

std::intptr_t bindLoopback(LoopbackSocket kind, std::uint16_t& port) {
  const bool datagram = kind == LoopbackSocket::Datagram;
  const bool listen = kind == LoopbackSocket::Listening;
  // Any truthy result of win::startSockets ends the call before a socket is made.
  if (win::startSockets()) return kNoSocket;
  SOCKET s = datagram ? ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)
                      : ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  // Without this another program could take the port over while we hold it.
  BOOL exclusive = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
  // The address is zeroed, so the port is 0 and the system picks a free one, which getsockname
  // reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // A failing bind, listen or getsockname closes the handle, so none is left open; only a
  // Listening socket calls listen.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listen && ::listen(s, 16) != 0) ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  port = ntohs(address.sin_port);
  return static_cast<std::intptr_t>(s);
}

bool waitReadable(std::intptr_t socket, std::chrono::milliseconds limit) {
  // WSAPoll returns 0 on timeout and SOCKET_ERROR on failure, so both give false.
  WSAPOLLFD entry{native(socket), POLLRDNORM, 0};
  return ::WSAPoll(&entry, 1, static_cast<INT>(limit.count())) > 0;
}

std::intptr_t acceptConnection(std::intptr_t listener) {
  // Failure becomes kNoSocket, as on Linux.
  SOCKET s = ::accept(native(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<std::intptr_t>(s);
}

// recv's result passes straight through: the byte count, 0 when the peer closed, or SOCKET_ERROR.
long receiveSome(std::intptr_t socket, char* buffer, size_t size) {
  return ::recv(native(socket), buffer, static_cast<int>(size), 0);
}

bool sendAll(std::intptr_t socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the view is advanced by what went and the loop
    // sends the rest; an error or zero gives false.
    int n = ::send(native(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void closeSocket(std::intptr_t socket) {
  ::closesocket(native(socket));
}

void setEnv(const std::string& name, const std::optional<std::string>& value) {
  // _putenv_s changes the C library's copy, which getenv reads, as well as
  // the process environment; an empty value removes the variable.
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
}

}  // namespace detail
}  // namespace vexo::testing
