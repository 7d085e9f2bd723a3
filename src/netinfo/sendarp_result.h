#pragma once

#include <cstdint>

// The meaning of the Windows ARP request's return code. Kept apart from the
// Windows code so that the rule is checked on every system.
namespace vexo::netinfo {

enum class SendArpResult {
  Answered,  // The neighbour replied; its hardware address was written.
  NoReply,   // Nobody answered: the gateway is silent or absent.
  Failed,    // The request itself failed; the code says why.
};

// A request that nobody answers returns ERROR_BAD_NET_NAME (67) since
// Vista, and ERROR_GEN_FAILURE (31) on older systems; neither is a fault of
// the request. A success that wrote no bytes is no reply either.
constexpr SendArpResult classifySendArp(std::uint32_t code, std::uint32_t length) {
  constexpr std::uint32_t kNoError = 0;
  constexpr std::uint32_t kGenFailure = 31;
  constexpr std::uint32_t kBadNetName = 67;
  if (code == kNoError) return length == 0 ? SendArpResult::NoReply : SendArpResult::Answered;
  if (code == kBadNetName || code == kGenFailure) return SendArpResult::NoReply;
  return SendArpResult::Failed;
}

}  // namespace vexo::netinfo
