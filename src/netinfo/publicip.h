#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.h"
#include "base/error.h"
#include "netinfo/address.h"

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

// Only the start of a service's body matters; a misbehaving service must not
// make the program read a large answer.
inline constexpr std::size_t kAnswerLimit = 64;

// Adds a received piece of a body to what is kept of it, up to the limit.
// False once the limit is reached: the rest is not wanted.
bool keepAnswerStart(std::string& body, std::string_view piece);

// The address a service's body gives: the body without the white space
// around it must be an IPv4 address (or one in the IPv4-mapped IPv6 form).
std::optional<Ipv4> answerAddress(std::string_view body);

// Sets up the HTTP client library; call once, before any thread starts.
void initHttpClient();

}  // namespace vexo::netinfo
