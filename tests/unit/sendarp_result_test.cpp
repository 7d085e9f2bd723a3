#include <gtest/gtest.h>

#include "netinfo/sendarp_result.h"

namespace vexo::netinfo {
namespace {

TEST(SendArpResult, SilentNeighboursAreNoReplyAndOtherCodesFailures) {
  struct Case {
    std::uint32_t code;
    std::uint32_t length;
    SendArpResult expected;
  };
  const Case cases[] = {
      {0, 6, SendArpResult::Answered},   // An Ethernet address.
      {0, 8, SendArpResult::Answered},   // The longest the buffer holds.
      {0, 0, SendArpResult::NoReply},    // Success without an address.
      {67, 8, SendArpResult::NoReply},   // ERROR_BAD_NET_NAME: nobody answered.
      {67, 0, SendArpResult::NoReply},   //
      {31, 8, SendArpResult::NoReply},   // ERROR_GEN_FAILURE on older systems.
      {50, 8, SendArpResult::Failed},    // ERROR_NOT_SUPPORTED, as under Wine.
      {87, 8, SendArpResult::Failed},    // ERROR_INVALID_PARAMETER.
      {111, 8, SendArpResult::Failed},   // ERROR_BUFFER_OVERFLOW.
      {1231, 8, SendArpResult::Failed},  // ERROR_NETWORK_UNREACHABLE.
      {66, 8, SendArpResult::Failed},    // Neighbours of 67 are not it.
      {68, 8, SendArpResult::Failed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifySendArp(c.code, c.length), c.expected)
        << "code " << c.code << ", length " << c.length;
  }
}

}  // namespace
}  // namespace vexo::netinfo
