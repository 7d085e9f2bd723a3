#pragma once

#include "base/win_util_windows.h"

#include <ipexport.h>

#include <cstdint>

#include "netinfo/address.h"
#include "probe/icmp.h"

// What IcmpSendEcho gives back, and how its IP_STATUS codes become an
// outcome.
namespace vexo::probe::icmp {

// What one echo call gave back.
struct EchoRecord {
  std::uint32_t replies = 0;    // How many reply records the call returned.
  std::uint32_t lastError = 0;  // The thread's last error when it returned none.
  std::uint32_t status = 0;     // The first reply record's IP_STATUS.
  netinfo::Ipv4 address{};      // The first reply record's sender.
  std::uint32_t roundTripMs = 0;
  std::uint8_t ttl = 0;
};

// The status code of a call: the first reply's status, else the last
// error, else IP_GENERAL_FAILURE.
std::uint32_t statusCode(const EchoRecord& record);

// The reason of a destination-unreachable status: IP_DEST_NET_UNREACHABLE,
// IP_DEST_HOST_UNREACHABLE and IP_DEST_PROT_UNREACHABLE give their own,
// anything else counts as the port.
UnreachableReason unreachableReason(std::uint32_t status);

// The outcome of a call, classified by its status code: a reply, an
// unreachable destination, a time to live run out or a time-out; an error
// of its own for a call that made no echo at all.
EchoOutcome classify(const EchoRecord& record);

}  // namespace vexo::probe::icmp
