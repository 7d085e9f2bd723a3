/*
 * Builds echo requests and reads the packets that answer them, without touching a socket.
 * echoRequest fills in the ICMP header and stamps it with checksum. readRawAnswer checks a raw
 * packet's outer IPv4 header and checksum, then accepts either a reply from the destination or a
 * report whose quoted request names the destination, identifier and sequence. reportAnswer and
 * unreachableReason turn a report's type and code into an Answer, and answered turns that into an
 * EchoOutcome.
 */
#include "probe/icmp.h"

#include <algorithm>
#include <limits>

#include "probe/icmp_detail.h"

namespace vexo::probe::icmp {

namespace {

// Network order: bytes 0x12 0x34 read as 0x1234. Callers keep at + 1 inside the span.
std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

netinfo::Ipv4 readIpv4(std::span<const std::uint8_t> bytes, std::size_t at) {
  netinfo::Ipv4 address;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 4, address.bytes.begin());
  return address;
}

struct Ipv4Header {
  std::size_t length = 0;  // Of the header itself, options included.
  std::uint8_t ttl = 0;
  std::uint8_t protocol = 0;
  netinfo::Ipv4 source;
  netinfo::Ipv4 destination;
};

// The IPv4 header at the start of the bytes, when they hold a whole one.
std::optional<Ipv4Header> readIpv4Header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 20 || bytes[0] >> 4 != 4) return std::nullopt;
  Ipv4Header header;
  // The low four bits count 32-bit words: 5 gives 20 bytes, 15 gives 60 with options.
  header.length = static_cast<std::size_t>(bytes[0] & 0x0f) * 4;
  // A length below the minimum, or past the bytes at hand, would put the ICMP message outside the
  // packet.
  if (header.length < 20 || header.length > bytes.size()) return std::nullopt;
  header.ttl = bytes[8];
  header.protocol = bytes[9];
  header.source = readIpv4(bytes, 12);
  header.destination = readIpv4(bytes, 16);
  return header;
}

}  // namespace

std::uint32_t waitMillis(std::chrono::nanoseconds limit) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
  // Zero, negative or sub-millisecond limits still wait 1 ms: 999999 ns truncates to 0 and becomes
  // 1, and 1.7 ms becomes 1.
  if (ms <= 0) return 1;
  return static_cast<std::uint32_t>(
      std::min<std::int64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

std::uint16_t checksum(std::span<const std::uint8_t> bytes) {
  // Sums 16-bit words in network order, padding an odd last byte with a zero low byte. Carries are
  // folded back in, so 0x1FFFE becomes 0xFFFF. Over a message whose checksum field is already
  // correct the result is 0, which readRawAnswer tests.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    sum += read16(bytes, i);
  if (bytes.size() % 2 != 0) sum += static_cast<std::uint32_t>(bytes.back()) << 8;
  while (sum >> 16)
    sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> echoRequest(std::uint16_t id, std::uint16_t sequence) {
  std::vector<std::uint8_t> message(kIcmpHeaderSize + kEchoPayload.size());
  message[0] = kEchoRequest;
  message[4] = static_cast<std::uint8_t>(id >> 8);
  message[5] = static_cast<std::uint8_t>(id);
  message[6] = static_cast<std::uint8_t>(sequence >> 8);
  message[7] = static_cast<std::uint8_t>(sequence);
  std::copy(kEchoPayload.begin(), kEchoPayload.end(), message.begin() + kIcmpHeaderSize);
  // The checksum bytes are still zero when summed, so filling them in afterwards makes the whole
  // message sum to 0.
  const std::uint16_t sum = checksum(message);
  message[2] = static_cast<std::uint8_t>(sum >> 8);
  message[3] = static_cast<std::uint8_t>(sum);
  return message;
}

UnreachableReason unreachableReason(std::uint8_t code) {
  switch (code) {
    case 0:
      return UnreachableReason::Network;
    case 2:
      return UnreachableReason::Protocol;
    case 3:
      return UnreachableReason::Port;
    // Code 1 and every code not listed above count as the host.
    default:
      return UnreachableReason::Host;
  }
}

std::optional<Answer> reportAnswer(std::uint8_t type, std::uint8_t code) {
  Answer answer;
  if (type == kDestUnreachable) {
    answer.kind = EchoKind::Unreachable;
    answer.reason = unreachableReason(code);
    return answer;
  }
  // Code 1 is the time to put fragments back together running out, which
  // ends an echo the same way.
  if (type == kTimeExceeded) {
    answer.kind = EchoKind::TTLExpired;
    return answer;
  }
  return std::nullopt;
}

bool isEcho(std::span<const std::uint8_t> message, std::uint8_t type,
            std::optional<std::uint16_t> id, std::uint16_t sequence) {
  // An echo message always has code 0.
  if (message.size() < kIcmpHeaderSize || message[0] != type || message[1] != 0) return false;
  if (id && read16(message, 4) != *id) return false;
  return read16(message, 6) == sequence;
}

std::optional<std::uint16_t> echoSequence(std::span<const std::uint8_t> message,
                                          std::uint8_t type) {
  if (message.size() < kIcmpHeaderSize || message[0] != type || message[1] != 0)
    return std::nullopt;
  return read16(message, 6);
}

std::optional<RawAnswer> readRawAnswer(std::span<const std::uint8_t> packet,
                                       netinfo::Ipv4 destination, std::uint16_t id) {
  const auto outer = readIpv4Header(packet);
  if (!outer || outer->protocol != kProtocolIcmp) return std::nullopt;
  // Only the ICMP message that the IP header announces counts.
  const std::size_t total = std::min<std::size_t>(read16(packet, 2), packet.size());
  if (total < outer->length + kIcmpHeaderSize) return std::nullopt;
  const auto message = packet.subspan(outer->length, total - outer->length);
  // A raw socket receives messages the way they came, damaged ones too.
  if (checksum(message) != 0) return std::nullopt;

  if (message[0] == kEchoReply) {
    // A reply must come from the destination itself and carry this identifier. Its sequence goes
    // back to the caller to match.
    if (outer->source != destination || message[1] != 0 || read16(message, 4) != id)
      return std::nullopt;
    return RawAnswer{{.kind = EchoKind::Reply, .from = outer->source, .ttl = outer->ttl},
                     read16(message, 6)};
  }
  auto report = reportAnswer(message[0], message[1]);
  if (!report) return std::nullopt;
  // The report quotes the IP header of our request and the start of its
  // ICMP message.
  const auto quoted = message.subspan(kIcmpHeaderSize);
  const auto inner = readIpv4Header(quoted);
  // Only a quote of an ICMP packet sent to our destination qualifies. A report about other traffic
  // is dropped.
  if (!inner || inner->protocol != kProtocolIcmp || inner->destination != destination)
    return std::nullopt;
  const auto request = quoted.subspan(inner->length);
  const auto sequence = echoSequence(request, kEchoRequest);
  // echoSequence has already checked that the quote holds a whole ICMP header of type echo request
  // with code 0, so reading the identifier at offset 4 stays in range.
  if (!sequence || read16(request, 4) != id) return std::nullopt;
  // The report's sender and TTL come from the outer header, naming the router that reported rather
  // than the destination.
  report->from = outer->source;
  report->ttl = outer->ttl;
  return RawAnswer{*report, *sequence};
}

std::optional<Answer> readRawAnswer(std::span<const std::uint8_t> packet, netinfo::Ipv4 destination,
                                    std::uint16_t id, std::uint16_t sequence) {
  auto answer = readRawAnswer(packet, destination, id);
  // A packet with the same identifier but another sequence answers a different echo, and counts as
  // none here.
  if (!answer || answer->sequence != sequence) return std::nullopt;
  return answer->answer;
}

EchoOutcome answered(const Answer& answer, std::chrono::nanoseconds roundTrip) {
  EchoOutcome outcome;
  outcome.kind = answer.kind;
  if (answer.kind == EchoKind::Unreachable) outcome.reason = answer.reason;
  // An all-zero sender means nobody is known, so from stays empty.
  if (!answer.from.isUnspecified()) outcome.from = answer.from;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(roundTrip).count();
  // Truncated to whole milliseconds and clamped to 0 through the uint32 maximum, so a negative
  // round trip gives 0.
  outcome.roundTrip = std::chrono::milliseconds(
      std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::uint32_t>::max()));
  outcome.replyTTL = answer.ttl;
  return outcome;
}

}  // namespace vexo::probe::icmp
