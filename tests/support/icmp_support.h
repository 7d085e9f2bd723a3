#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "probe/icmp.h"
#include "probe/icmp_detail.h"

// Pieces shared by the ICMP tests: the bytes of crafted messages and the
// names of the kinds of outcome and of the reasons of unreachable ones.
namespace vexo::testing {

using Bytes = std::vector<std::uint8_t>;

// Writes a 16-bit value in network order.
inline void put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// An ICMP message with its checksum filled in.
inline Bytes icmpMessage(std::uint8_t type, std::uint8_t code, std::uint16_t id,
                         std::uint16_t sequence, const Bytes& body) {
  Bytes message(8 + body.size());
  message[0] = type;
  message[1] = code;
  put16(message, 4, id);
  put16(message, 6, sequence);
  std::copy(body.begin(), body.end(), message.begin() + 8);
  put16(message, 2, probe::icmp::checksum(message));
  return message;
}

// The name of an outcome's kind, for messages and encoded results.
inline std::string kindName(probe::EchoKind kind) {
  switch (kind) {
    case probe::EchoKind::Reply:
      return "Reply";
    case probe::EchoKind::TTLExpired:
      return "TTLExpired";
    case probe::EchoKind::Timeout:
      return "Timeout";
    case probe::EchoKind::Unreachable:
      return "Unreachable";
  }
  return "?";
}

// The name of an unreachable reason, for messages and encoded results.
inline std::string reasonName(probe::UnreachableReason reason) {
  switch (reason) {
    case probe::UnreachableReason::Network:
      return "Network";
    case probe::UnreachableReason::Host:
      return "Host";
    case probe::UnreachableReason::Protocol:
      return "Protocol";
    case probe::UnreachableReason::Port:
      return "Port";
  }
  return "?";
}

// The reason of an outcome as its name; empty for anything but an
// unreachable destination, which is the only outcome with a reason.
inline std::string reasonOf(const probe::EchoOutcome& outcome) {
  return outcome.kind == probe::EchoKind::Unreachable ? reasonName(outcome.reason) : "";
}

}  // namespace vexo::testing
