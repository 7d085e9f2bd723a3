#pragma once

#include <string>

#include "base/error.h"

// A check of the certificate an HTTPS server presented, made by the program
// itself where the system's TLS layer cannot be trusted to make it.
namespace vexo::netinfo {

// Checks the server certificate of the connection that a curl transfer
// (`transfer` is its CURL handle) has just made to `host`, the host part of
// the URL: a name, or an address for a URL that names one. Call it once
// the TLS handshake is over and before the request is sent. The result is
// empty when the certificate chains to a root the system trusts, is valid
// now and for a server, and names the host; otherwise it says why not.
// Where the TLS layer has already made the same check it returns at once.
Error checkServerCertificate(void* transfer, const std::string& host);

}  // namespace vexo::netinfo
