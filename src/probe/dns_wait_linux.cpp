/*
 * Waits on the DNS channel's sockets with poll. Each socket becomes one pollfd in the same order,
 * so the results are copied back by index.
 */
#include <poll.h>

#include <vector>

#include "probe/dns_wait.h"

namespace vexo::probe::detail {

void waitDnsSockets(std::vector<DnsSocket>& sockets, std::chrono::milliseconds limit) {
  std::vector<pollfd> entries;
  entries.reserve(sockets.size());
  for (const DnsSocket& s : sockets) {
    short events = 0;
    if (s.wantRead) events |= POLLIN;
    if (s.wantWrite) events |= POLLOUT;
    entries.push_back({static_cast<int>(s.socket), events, 0});
  }
  // An interrupted wait simply marks nothing; the caller comes back.
  if (::poll(entries.data(), entries.size(), static_cast<int>(limit.count())) <= 0) return;
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    const short got = entries[i].revents;
    // Error, hang-up or a bad descriptor counts as ready in each wanted direction, so the
    // channel's own read or write meets the error.
    const bool failed = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    sockets[i].readable = sockets[i].wantRead && ((got & POLLIN) != 0 || failed);
    sockets[i].writable = sockets[i].wantWrite && ((got & POLLOUT) != 0 || failed);
  }
}

}  // namespace vexo::probe::detail
