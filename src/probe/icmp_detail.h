#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "netinfo/address.h"
#include "probe/icmp.h"

// The parts of an echo that do not depend on the system: the ICMP messages
// that a socket sends and receives where the system offers no echo call of
// its own, and what their answers say.
namespace vexo::probe::icmp {

// An echo that got no answer in time.
inline EchoOutcome timedOut() {
  EchoOutcome outcome;
  outcome.kind = EchoKind::Timeout;
  return outcome;
}

// How long an echo waits: the whole milliseconds of the limit, truncated,
// and at least 1.
std::uint32_t waitMillis(std::chrono::nanoseconds limit);

// ---- ICMP messages ----

inline constexpr std::uint8_t kEchoReply = 0;
inline constexpr std::uint8_t kDestUnreachable = 3;
inline constexpr std::uint8_t kEchoRequest = 8;
inline constexpr std::uint8_t kTimeExceeded = 11;

inline constexpr std::uint8_t kProtocolIcmp = 1;
inline constexpr std::size_t kIcmpHeaderSize = 8;

// The Internet checksum (RFC 1071) of the bytes.
std::uint16_t checksum(std::span<const std::uint8_t> bytes);

// An echo request: the ICMP header with the checksum filled in, followed
// by the payload.
std::vector<std::uint8_t> echoRequest(std::uint16_t id, std::uint16_t sequence);

// What an answer to one of our echoes says, and who said it.
struct Answer {
  EchoKind kind = EchoKind::Reply;
  UnreachableReason reason = UnreachableReason::Host;  // For Unreachable.
  netinfo::Ipv4 from{};                                // The sender; 0.0.0.0 names nobody.
  std::uint8_t ttl = 0;                                // The answer's time to live as it arrived.
};

// The reason of a destination-unreachable report's code: network, host,
// protocol and port are told apart, every other reason counts as the host.
UnreachableReason unreachableReason(std::uint8_t code);

// What an ICMP report about an echo request says, its sender left to the
// caller: a time-exceeded report that the time to live ran out (also the
// time to put fragments back together), a destination-unreachable one its
// reason. None for a type that does not answer an echo.
std::optional<Answer> reportAnswer(std::uint8_t type, std::uint8_t code);

// Whether an ICMP message (header first) is of the given type and carries
// the echo's sequence number, and its identifier when one is given.
bool isEcho(std::span<const std::uint8_t> message, std::uint8_t type,
            std::optional<std::uint16_t> id, std::uint16_t sequence);

// The echo that a packet as read from a raw ICMP socket (IPv4 header
// first) answers, when it answers ours: an echo reply from the
// destination, or a time-exceeded or destination-unreachable report that
// quotes our request to the destination. None for every other packet.
std::optional<Answer> readRawAnswer(std::span<const std::uint8_t> packet, netinfo::Ipv4 destination,
                                    std::uint16_t id, std::uint16_t sequence);

// The same for any sequence number: the answer with the sequence number of
// the echo it answers, so that one socket can carry several echoes.
struct RawAnswer {
  Answer answer;
  std::uint16_t sequence = 0;
};
std::optional<RawAnswer> readRawAnswer(std::span<const std::uint8_t> packet,
                                       netinfo::Ipv4 destination, std::uint16_t id);

// The sequence number of an ICMP message (header first) of the given type
// and code 0; none when it is not one.
std::optional<std::uint16_t> echoSequence(std::span<const std::uint8_t> message, std::uint8_t type);

// The outcome of an answer that arrived `roundTrip` after the request was
// sent, in whole milliseconds.
EchoOutcome answered(const Answer& answer, std::chrono::nanoseconds roundTrip);

}  // namespace vexo::probe::icmp
