#include "probe/tcp.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/duration.h"
#include "base/format.h"
#include "probe/dns.h"
#include "probe/resolve.h"
#include "probe/socket.h"

namespace vexo::probe {

using Clock = std::chrono::steady_clock;

namespace {

// Each address gets an equal share of the time left, but no less than this
// while there is that much, so one slow address cannot starve the others
// and a short share does not cut a sound connection short.
constexpr Clock::duration kShareFloor = std::chrono::seconds(2);

Clock::time_point shareOfTimeLeft(Clock::time_point now, Clock::time_point deadline,
                                  std::size_t addressesLeft) {
  Clock::duration left = deadline - now;
  Clock::duration share = left / static_cast<Clock::rep>(addressesLeft);
  if (share < kShareFloor) share = std::min(left, kShareFloor);
  return now + share;
}

// Resolves the host and tries its addresses in order until one connects;
// the remote end's text on success, else the first address's error.
WithError<std::string> dial(const CancelToken& token, const std::string& host, std::uint16_t port,
                            const std::string& address, Clock::time_point deadline,
                            std::shared_ptr<const HostLookup> lookup) {
  auto resolved = resolveIPv4(token, host, deadline, std::move(lookup));
  if (resolved.error) {
    if (isNameLookupError(resolved.error)) return {{}, errorf("dial tcp: %w", resolved.error)};
    return {{}, errorf("dial tcp %s: %w", address, resolved.error)};
  }
  const auto& addresses = resolved.value;
  Error first;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    Clock::time_point now = Clock::now();
    if (i > 0 && now >= deadline) break;
    auto connected = connectTcp4(token, addresses[i], port,
                                 shareOfTimeLeft(now, deadline, addresses.size() - i));
    if (!connected.error) return connected;
    // The token's end ends the whole attempt, with its own error.
    if (token.done()) return connected;
    if (!first) first = connected.error;
  }
  if (!first) first = errorf("dial tcp %s: no address to connect to", address);
  return {{}, first};
}

}  // namespace

Result TCP(const CancelToken& token, const config::Check& item,
           std::shared_ptr<const HostLookup> lookup) {
  const std::string address = item.Host.find(':') == std::string::npos
                                  ? textf("%s:%d", item.Host, item.Port)
                                  : textf("[%s]:%d", item.Host, item.Port);
  const Clock::time_point start = Clock::now();
  Clock::time_point deadline = deadlineAfter(start, timeoutOf(item));
  if (auto own = token.deadline(); own && *own < deadline) deadline = *own;

  auto connected = dial(token, item.Host, static_cast<std::uint16_t>(item.Port), address, deadline,
                        std::move(lookup));
  Result result;
  TcpRecord& tcp = result.What.emplace<TcpRecord>();
  tcp.host = item.Host;
  tcp.port = item.Port;
  tcp.timeoutMS = item.TimeoutMS;
  tcp.elapsed = Clock::now() - start;
  if (connected.error) {
    result.Status = Status::Fail;
    tcp.failure = connected.error;
    return result;
  }
  result.Status = Status::Pass;
  tcp.remote = connected.value;
  const std::size_t colon = tcp.remote.rfind(':');
  result.Addr = colon == std::string::npos ? tcp.remote : tcp.remote.substr(0, colon);
  return result;
}

Error connectFailure(const Error& error, std::int64_t timeoutMS) {
  if (Error lookup = findNameLookupError(error)) {
    return Error::coded(say("tcp.resolve_fail", lookupFailure(lookup)), ErrorKind::NameLookup,
                        error);
  }
  if (error.is(ErrorKind::Timeout) || error.is(ErrorKind::DeadlinePassed)) {
    return Error::coded(say("tcp.timeout", timeoutMS), ErrorKind::Timeout, error);
  }
  if (error.is(ErrorKind::ConnectionRefused))
    return Error::coded(say("tcp.refused"), ErrorKind::ConnectionRefused, error);
  return error;
}

}  // namespace vexo::probe
