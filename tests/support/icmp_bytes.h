#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "probe/icmp_detail.h"

// The bytes of ICMP messages, for tests that craft answers of their own.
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

}  // namespace vexo::testing
