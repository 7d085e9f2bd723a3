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

// Only the start of a service's body is kept; a misbehaving service must not
// make the program store a large answer.
inline constexpr std::size_t kAnswerLimit = 64;

// A service's body as it arrives in pieces. Its start, up to kAnswerLimit
// bytes and ending on a character boundary, is kept; of the rest only
// whether it holds anything but white space is remembered, so that an
// address followed by blanks and then anything else is not taken for an
// answer, however long the body.
class AnswerBody {
 public:
  // Takes the next piece. False once something other than white space has
  // come after the kept start: the answer is unusable and the rest is not
  // wanted.
  bool add(std::string_view piece);
  // The address the body gives: without the white space around it, the
  // whole body must be an IPv4 address (or one in the IPv4-mapped IPv6
  // form), and it must lie within the kept start.
  std::optional<Ipv4> address() const;
  // The kept start.
  const std::string& start() const { return start_; }

 private:
  std::string start_;
  // Past the start: the first bytes of a character not complete yet.
  std::string unfinished_;
  bool full_ = false;
  bool moreThanBlanks_ = false;
};

// Sets up the HTTP client library; call once, before any thread starts.
void initHttpClient();

}  // namespace vexo::netinfo
