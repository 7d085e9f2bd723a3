#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

// The one socket call of the DNS client that differs between systems.
namespace vexo::probe::detail {

// A socket of a DNS channel, what the channel waits for on it, and what
// the wait found.
struct DnsSocket {
  std::intptr_t socket = -1;
  bool wantRead = false;
  bool wantWrite = false;
  bool readable = false;
  bool writable = false;
};

// Waits until one of the sockets is ready or the time passes, and marks the
// ready ones; a socket with an error counts as ready both ways, so that the
// channel finds the error itself. A wait that fails marks none. The list is
// never empty.
void waitDnsSockets(std::vector<DnsSocket>& sockets, std::chrono::milliseconds limit);

}  // namespace vexo::probe::detail
