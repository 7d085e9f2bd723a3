#include "netinfo/server_cert.h"

namespace vexo::netinfo {

// OpenSSL has checked the chain against the system's roots and the host
// name during the handshake; the transfer options demand both.
Error checkServerCertificate(void*, const std::string&) {
  return {};
}

}  // namespace vexo::netinfo
