#include "probe/tcp.h"

namespace vexo::probe {

// The connect test arrives with the socket layer; until then it fails
// honestly.
Result TCP(const CancelToken&, const config::Check&) {
  return {Status::Fail, "tcp is not built yet", {}, {}};
}

std::string tcpErrText(const Error& error, std::int64_t) { return error.text(); }
std::string dnsErrText(const Error& error) { return error.text(); }

}  // namespace vexo::probe
