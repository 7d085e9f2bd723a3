/*
 * Winsock versions of the UDP receive and send calls. They keep the peer in host order and return
 * a negative result on error, as the Linux versions do.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "support/dns_server.h"

namespace vexo::testing::detail {

long receiveDatagram(std::intptr_t socket, char* buffer, size_t size, UdpPeer& from) {
  sockaddr_in address{};
  int length = sizeof address;
  // The size is narrowed to int because recvfrom takes an int; the server passes a 2048-byte
  // buffer.
  int n = ::recvfrom(static_cast<SOCKET>(socket), buffer, static_cast<int>(size), 0,
                     reinterpret_cast<sockaddr*>(&address), &length);
  // Every SOCKET_ERROR becomes -1, including one that reports an earlier datagram as undelivered,
  // and the server loop skips it.
  if (n == SOCKET_ERROR || address.sin_family != AF_INET) return -1;
  from.address = ntohl(address.sin_addr.s_addr);
  from.port = ntohs(address.sin_port);
  return n;
}

bool sendDatagram(std::intptr_t socket, std::string_view bytes, const UdpPeer& to) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(to.address);
  address.sin_port = htons(to.port);
  int n = ::sendto(static_cast<SOCKET>(socket), bytes.data(), static_cast<int>(bytes.size()), 0,
                   reinterpret_cast<sockaddr*>(&address), sizeof address);
  // A partial send counts as a failure.
  return n == static_cast<int>(bytes.size());
}

}  // namespace vexo::testing::detail
