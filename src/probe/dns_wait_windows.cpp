#include <winsock2.h>

#include <vector>

#include "probe/dns_wait.h"

namespace vexo::probe::detail {

// select rather than WSAPoll: WSAPoll does not report a failed TCP connect
// on every Windows version, and the client may fall back to TCP.
void waitDnsSockets(std::vector<DnsSocket>& sockets, std::chrono::milliseconds limit) {
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  for (const DnsSocket& s : sockets) {
    const auto socket = static_cast<SOCKET>(s.socket);
    if (s.wantRead) FD_SET(socket, &readable);
    if (s.wantWrite) FD_SET(socket, &writable);
    FD_SET(socket, &failed);
  }
  timeval time{};
  time.tv_sec = static_cast<long>(limit.count() / 1000);
  time.tv_usec = static_cast<long>(limit.count() % 1000 * 1000);
  if (::select(0, &readable, &writable, &failed, &time) <= 0) return;
  for (DnsSocket& s : sockets) {
    const auto socket = static_cast<SOCKET>(s.socket);
    const bool error = FD_ISSET(socket, &failed) != 0;
    s.readable = s.wantRead && (FD_ISSET(socket, &readable) != 0 || error);
    s.writable = s.wantWrite && (FD_ISSET(socket, &writable) != 0 || error);
  }
}

}  // namespace vexo::probe::detail
