#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancel.h"
#include "base/error.h"
#include "netinfo/address.h"

// One ICMP echo request and its outcome.
namespace vexo::probe {

enum class EchoKind {
  Reply = 0,        // The destination answered.
  TTLExpired = 1,   // A router on the way reported the time to live ran out.
  Timeout = 2,      // No answer in time.
  Unreachable = 3,  // A router or the destination reported it unreachable.
};

// Why a destination was reported unreachable: the network, the host, the
// protocol or the port; every other reason counts as the host.
enum class UnreachableReason { Network = 0, Host = 1, Protocol = 2, Port = 3 };

struct EchoOutcome {
  EchoKind kind = EchoKind::Timeout;
  std::optional<netinfo::Ipv4> from;  // Who answered; none for a time-out.
  std::chrono::milliseconds roundTrip{0};
  int replyTTL = 0;  // The time to live of the answer as it arrived.
  UnreachableReason reason = UnreachableReason::Host;  // For Unreachable.
  Error error;                                         // Set when no echo was made at all.
};

// The 32 bytes every echo request carries.
inline constexpr std::string_view kEchoPayload = "vexo-ping-abcdefghijklmnopqrstuv";

// The platform's echo: sends one echo with the given time to live and waits
// for its outcome at most `limit`, and, when a token is given, not past its
// end: an echo cut short has no answer (a time-out). Safe to call from
// several threads at once.
EchoOutcome icmpEchoImpl(netinfo::Ipv4 address, int ttl, std::chrono::nanoseconds limit,
                         const CancelToken* token = nullptr);

// Echoes to one address in flight together, each with its own time to live
// and its own time-out counted from its own send. Every echo sent comes out
// of `next` exactly once, under the tag it was sent with: its answer, its
// time-out or its error. An answer that comes after its echo's time-out
// has been given out is dropped. One batch is used by one thread at a time;
// echoes still in flight when it is destroyed are abandoned.
class EchoBatch {
 public:
  using Clock = std::chrono::steady_clock;
  struct Done {
    int tag = 0;
    EchoOutcome outcome;
  };

  virtual ~EchoBatch() = default;
  // Sends one echo; it never waits for the answer.
  virtual void send(int tag, int ttl, std::chrono::nanoseconds limit) = 0;
  // The next echo whose outcome is known, waiting for one until `until` at
  // most, and, when a token is given, not past its end. None when the time
  // came or the token ended first.
  virtual std::optional<Done> next(Clock::time_point until, const CancelToken* token) = 0;
};

// The platform's batch: on Linux one ICMP socket for all its echoes; on
// Windows each echo as icmpEchoImpl makes it, on a thread of its own.
std::unique_ptr<EchoBatch> icmpEchoBatch(netinfo::Ipv4 address);

}  // namespace vexo::probe
