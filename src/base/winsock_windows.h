#pragma once

#include <winsock2.h>

#include "base/error.h"

// Winsock pieces shared by the code that opens sockets on Windows.
namespace vexo::win {

// Starts Winsock once for the whole program; later calls report how that
// went.
Error startSockets();

// Closes a socket on every way out.
class Socket {
 public:
  explicit Socket(SOCKET socket = INVALID_SOCKET) : socket_(socket) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_;
};

}  // namespace vexo::win
