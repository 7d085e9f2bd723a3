// The reading of packets from a raw ICMP socket: whatever a router sends,
// an answer is taken only when it is an intact echo reply from the
// destination or a report that quotes our request, and nothing past the
// packet's own length is read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "probe/icmp.h"
#include "probe/icmp_detail.h"

namespace {

using namespace vexo::probe;
using vexo::netinfo::Ipv4;

// The echo the seeds answer.
const Ipv4 kDestination{{198, 51, 100, 9}};
constexpr std::uint16_t kId = 0x1234;
constexpr std::uint16_t kSequence = 0x0042;

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Fills in the checksum of the ICMP message the packet's header announces,
// so that the fuzzer also reaches what lies behind the checksum test.
void sealChecksum(std::vector<std::uint8_t>& packet) {
  if (packet.size() < 20) return;
  const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
  const std::size_t total = std::min<std::size_t>(read16(packet, 2), packet.size());
  if (header < 20 || total < header + 4) return;
  packet[header + 2] = 0;
  packet[header + 3] = 0;
  const std::uint16_t sum = icmp::checksum(std::span(packet).subspan(header, total - header));
  packet[header + 2] = static_cast<std::uint8_t>(sum >> 8);
  packet[header + 3] = static_cast<std::uint8_t>(sum);
}

void checkAnswer(std::span<const std::uint8_t> packet) {
  const auto answer = icmp::readRawAnswer(packet, kDestination, kId, kSequence);

  // Only the bytes the IP header counts belong to the packet: whatever
  // follows them changes nothing.
  if (packet.size() >= 4) {
    const std::size_t total = read16(packet, 2);
    if (total < packet.size()) {
      const auto alone = icmp::readRawAnswer(packet.first(total), kDestination, kId, kSequence);
      VEXO_FUZZ_CHECK(alone.has_value() == answer.has_value());
      if (alone) {
        VEXO_FUZZ_CHECK(alone->kind == answer->kind && alone->reason == answer->reason);
        VEXO_FUZZ_CHECK(alone->from == answer->from && alone->ttl == answer->ttl);
      }
    }
  }
  // Read for any sequence number, the packet answers the same echo, or
  // none when it answers none of this identifier's.
  const auto any = icmp::readRawAnswer(packet, kDestination, kId);
  if (answer) {
    VEXO_FUZZ_CHECK(any && any->sequence == kSequence && any->answer.kind == answer->kind &&
                    any->answer.reason == answer->reason);
  } else {
    VEXO_FUZZ_CHECK(!any || any->sequence != kSequence);
  }
  if (!answer) return;

  // An answer is an intact IPv4 ICMP packet, and what it says comes from
  // its header.
  VEXO_FUZZ_CHECK(packet.size() >= 28 && packet[0] >> 4 == 4 && packet[9] == icmp::kProtocolIcmp);
  const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
  const std::size_t total = std::min<std::size_t>(read16(packet, 2), packet.size());
  VEXO_FUZZ_CHECK(total >= header + icmp::kIcmpHeaderSize);
  VEXO_FUZZ_CHECK(icmp::checksum(packet.subspan(header, total - header)) == 0);
  VEXO_FUZZ_CHECK(answer->ttl == packet[8]);
  const Ipv4 source{{packet[12], packet[13], packet[14], packet[15]}};
  VEXO_FUZZ_CHECK(answer->from == source);

  const EchoOutcome outcome = icmp::answered(*answer, std::chrono::milliseconds(3));
  VEXO_FUZZ_CHECK(!outcome.error);
  VEXO_FUZZ_CHECK(outcome.kind == answer->kind);
  VEXO_FUZZ_CHECK(outcome.replyTTL == packet[8]);
  switch (answer->kind) {
    case EchoKind::Reply:
      // Only the destination itself answers an echo.
      VEXO_FUZZ_CHECK(source == kDestination && packet[header] == icmp::kEchoReply);
      VEXO_FUZZ_CHECK(packet[header + 1] == 0);
      break;
    case EchoKind::TTLExpired:
      VEXO_FUZZ_CHECK(packet[header] == icmp::kTimeExceeded);
      break;
    case EchoKind::Unreachable: {
      // The reason is the report's own code: network, host, protocol and
      // port, every other one the host.
      VEXO_FUZZ_CHECK(packet[header] == icmp::kDestUnreachable);
      const std::uint8_t code = packet[header + 1];
      const UnreachableReason expected = code == 0   ? UnreachableReason::Network
                                         : code == 2 ? UnreachableReason::Protocol
                                         : code == 3 ? UnreachableReason::Port
                                                     : UnreachableReason::Host;
      VEXO_FUZZ_CHECK(answer->reason == expected && outcome.reason == expected);
      break;
    }
    default:
      VEXO_FUZZ_CHECK(!"an answer of a kind no packet gives");
  }
  // A sender of 0.0.0.0 names nobody: the report then shows no address.
  if (source.isUnspecified()) {
    VEXO_FUZZ_CHECK(!outcome.from);
  } else {
    VEXO_FUZZ_CHECK(outcome.from == source);
  }
}

}  // namespace

// The first byte says whether to fill in the checksum; the rest is the
// packet as the socket returned it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool seal = data[0] & 1;
  std::vector<std::uint8_t> packet(data + 1, data + size);
  if (seal) sealChecksum(packet);
  checkAnswer(packet);

  // The ICMP message alone, as a datagram socket gives it.
  const std::span<const std::uint8_t> message(packet);
  if (icmp::isEcho(message, icmp::kEchoReply, kId, kSequence)) {
    VEXO_FUZZ_CHECK(message.size() >= icmp::kIcmpHeaderSize && message[0] == icmp::kEchoReply);
    VEXO_FUZZ_CHECK(read16(message, 4) == kId && read16(message, 6) == kSequence);
  }

  // The request we send reads back as ours, with a valid checksum.
  if (packet.size() >= 4) {
    const std::uint16_t id = read16(packet, 0);
    const std::uint16_t sequence = read16(packet, 2);
    const auto request = icmp::echoRequest(id, sequence);
    VEXO_FUZZ_CHECK(icmp::checksum(request) == 0);
    VEXO_FUZZ_CHECK(icmp::isEcho(request, icmp::kEchoRequest, id, sequence));
  }
  return 0;
}
