#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/error.h"

// The public IPv4 address, asked from plain-text echo services over HTTPS.
namespace vexo::netinfo {

// Services that answer a GET with the caller's IPv4 address as the body.
const std::vector<std::string>& builtinServices();

// Asks the services one after another until one gives an IPv4 address.
// The token's deadline bounds the whole call; after a failed service the
// call stops once the token is done. On failure the error is a short
// summary ("Offline or timed out", "All lookup services failed") whose
// cause lists every service's own error, one per line.
WithError<std::string> PublicIP(const CancelToken& token, const std::vector<std::string>& services,
                                std::chrono::nanoseconds perServiceTimeout);

// Sets up the HTTP client library; call once, before any thread starts.
void initHttpClient();

}  // namespace vexo::netinfo
