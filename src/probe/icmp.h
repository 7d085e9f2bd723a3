#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

struct EchoOutcome {
  EchoKind kind = EchoKind::Timeout;
  std::optional<netinfo::Ipv4> from;  // Who answered; none for a time-out.
  std::chrono::milliseconds roundTrip{0};
  int replyTTL = 0;  // The time to live of the answer as it arrived.
  std::string text;  // For Unreachable: the reason in the current language.
  Error error;       // Set when no echo was made at all.
};

// The 32 bytes every echo request carries.
inline constexpr std::string_view kEchoPayload = "vexo-ping-abcdefghijklmnopqrstuv";

// The platform's echo: sends one echo with the given time to live and waits
// for its outcome at most `limit`. Safe to call from several threads at
// once.
EchoOutcome icmpEchoImpl(netinfo::Ipv4 address, int ttl, std::chrono::nanoseconds limit);

// Windows' IP_STATUS codes of the outcomes told apart.
inline constexpr std::uint32_t kIpSuccess = 0;
inline constexpr std::uint32_t kIpDestNetUnreachable = 11002;
inline constexpr std::uint32_t kIpDestHostUnreachable = 11003;
inline constexpr std::uint32_t kIpDestProtUnreachable = 11004;
inline constexpr std::uint32_t kIpDestPortUnreachable = 11005;
inline constexpr std::uint32_t kIpReqTimedOut = 11010;
inline constexpr std::uint32_t kIpTtlExpiredTransit = 11013;
inline constexpr std::uint32_t kIpTtlExpiredReassem = 11014;
inline constexpr std::uint32_t kIpGeneralFailure = 11050;

// The reason text for a destination-unreachable status code.
std::string unreachableText(std::uint32_t code);

}  // namespace vexo::probe
