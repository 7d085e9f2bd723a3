/*
 * Linux versions of the UDP receive and send calls. They convert the peer's IPv4 address and port
 * between network and host order, so UdpPeer always holds host order.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/dns_server.h"

namespace vexo::testing::detail {

long receiveDatagram(std::intptr_t socket, char* buffer, size_t size, UdpPeer& from) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ssize_t n;
  do {
    n = ::recvfrom(static_cast<int>(socket), buffer, size, 0, reinterpret_cast<sockaddr*>(&address),
                   &length);
  } while (n < 0 && errno == EINTR);
  // A sender that is not IPv4 is reported as an error, since UdpPeer holds only an IPv4 address.
  if (n < 0 || address.sin_family != AF_INET) return -1;
  from.address = ntohl(address.sin_addr.s_addr);
  from.port = ntohs(address.sin_port);
  return static_cast<long>(n);
}

bool sendDatagram(std::intptr_t socket, std::string_view bytes, const UdpPeer& to) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(to.address);
  address.sin_port = htons(to.port);
  ssize_t n = ::sendto(static_cast<int>(socket), bytes.data(), bytes.size(), 0,
                       reinterpret_cast<sockaddr*>(&address), sizeof address);
  // A partial send counts as a failure.
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace vexo::testing::detail
