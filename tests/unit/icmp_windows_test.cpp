// How what IcmpSendEcho gives back becomes an outcome: its IP_STATUS codes,
// the last error of a call without replies, and the reasons of unreachable
// destinations.

#include "probe/icmp_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "support/icmp_support.h"

namespace vexo::probe {
namespace {

using testing::kindName;
using testing::reasonName;
using testing::reasonOf;

using netinfo::Ipv4;

// The default address; the cases below expect a record whose sender is this address to come out
// with no sender at all.
const Ipv4 kNone{};
const Ipv4 kTarget{{198, 51, 100, 9}};
const Ipv4 kRouter{{203, 0, 113, 1}};

// Writes an absent sender as "none", so expectations compare plain strings and a failure prints a
// readable address.
std::string fromText(const std::optional<Ipv4>& from) {
  return from ? from->text() : "none";
}

// A coded error as its key and arguments, "key(1, "text")"; any other
// error as its text.
std::string coded(const Error& error) {
  // A null message means the error carries no key and arguments; the prefix keeps its text visible
  // when an expectation fails.
  const Message* message = error.message();
  if (!message) return "not coded: " + error.text();
  std::string text = message->key + "(";
  for (std::size_t i = 0; i < message->args.size(); ++i) {
    if (i > 0) text += ", ";
    // Numbers print as decimals and strings in double quotes; any other kind of argument prints as
    // "?". For example, key "icmp.error" with the single number 1231 gives "icmp.error(1231)".
    const auto& value = message->args[i].value;
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      text += std::to_string(*number);
    } else if (const auto* word = std::get_if<std::string>(&value)) {
      text += '"' + *word + '"';
    } else {
      text += "?";
    }
  }
  return text + ")";
}

// Only the four destination-unreachable statuses get their own reason; success, a time-out, a
// small buffer and an unknown value such as 0xffffffff all come back as Port.
TEST(IcmpWindowsTest, UnreachableReasonNamesTheStatusAndCountsEverythingElseAsPort) {
  const struct {
    std::uint32_t status;
    UnreachableReason reason;
  } cases[] = {
      {IP_DEST_NET_UNREACHABLE, UnreachableReason::Network},
      {IP_DEST_HOST_UNREACHABLE, UnreachableReason::Host},
      {IP_DEST_PROT_UNREACHABLE, UnreachableReason::Protocol},
      {IP_DEST_PORT_UNREACHABLE, UnreachableReason::Port},
      {IP_SUCCESS, UnreachableReason::Port},
      {IP_REQ_TIMED_OUT, UnreachableReason::Port},
      {IP_BUF_TOO_SMALL, UnreachableReason::Port},
      {0xffffffffu, UnreachableReason::Port},
  };
  // Compared through reasonName so that a mismatch prints names, with the status as context.
  for (const auto& c : cases)
    EXPECT_EQ(reasonName(icmp::unreachableReason(c.status)), reasonName(c.reason)) << c.status;
}

// Each record begins with the reply count, the last error and the reply's status, in that order.
// Once replies is zero, the last error stands in for the status.
TEST(IcmpWindowsTest, ClassifiesEveryStatusCode) {
  const struct {
    icmp::EchoRecord record;
    EchoKind kind;
    std::optional<Ipv4> from;
    std::string reason;  // For Unreachable.
  } cases[] = {
      // The first reply record's status decides when there is one.
      {{1, 0, IP_SUCCESS, kTarget, 7, 117}, EchoKind::Reply, kTarget, ""},
      {{1, 0, IP_SUCCESS, kNone, 0, 64}, EchoKind::Reply, std::nullopt, ""},
      {{1, 0, IP_DEST_NET_UNREACHABLE, kRouter, 3, 250}, EchoKind::Unreachable, kRouter, "Network"},
      {{1, 0, IP_DEST_HOST_UNREACHABLE, kRouter, 3, 250}, EchoKind::Unreachable, kRouter, "Host"},
      {{1, 0, IP_DEST_PROT_UNREACHABLE, kTarget, 3, 250},
       EchoKind::Unreachable,
       kTarget,
       "Protocol"},
      {{1, 0, IP_DEST_PORT_UNREACHABLE, kTarget, 3, 250}, EchoKind::Unreachable, kTarget, "Port"},
      {{1, 0, IP_TTL_EXPIRED_TRANSIT, kRouter, 2, 254}, EchoKind::TTLExpired, kRouter, ""},
      {{1, 0, IP_TTL_EXPIRED_REASSEM, kRouter, 2, 254}, EchoKind::TTLExpired, kRouter, ""},
      // A timed-out, failed or unlisted reply status is a time-out with no sender.
      {{1, 0, IP_REQ_TIMED_OUT, kTarget, 0, 0}, EchoKind::Timeout, std::nullopt, ""},
      {{1, 0, IP_GENERAL_FAILURE, kTarget, 0, 0}, EchoKind::Timeout, std::nullopt, ""},
      {{1, 0, IP_BUF_TOO_SMALL, kTarget, 0, 0}, EchoKind::Timeout, std::nullopt, ""},
      {{1, 0, IP_NO_RESOURCES, kTarget, 0, 0}, EchoKind::Timeout, std::nullopt, ""},
      {{1, 0, IP_BAD_ROUTE, kTarget, 0, 0}, EchoKind::Timeout, std::nullopt, ""},
      // Without a reply the last error is the status; the reply record's
      // own status no longer counts.
      {{0, IP_REQ_TIMED_OUT, IP_SUCCESS, kNone, 0, 0}, EchoKind::Timeout, std::nullopt, ""},
      {{0, IP_GENERAL_FAILURE, IP_SUCCESS, kNone, 0, 0}, EchoKind::Timeout, std::nullopt, ""},
      {{0, 0, IP_SUCCESS, kNone, 0, 0}, EchoKind::Timeout, std::nullopt, ""},
      {{0, IP_SUCCESS, IP_DEST_HOST_UNREACHABLE, kTarget, 0, 0},
       EchoKind::Timeout,
       std::nullopt,
       ""},
      {{0, IP_DEST_HOST_UNREACHABLE, 0, kNone, 0, 0}, EchoKind::Unreachable, std::nullopt, "Host"},
      {{0, IP_DEST_NET_UNREACHABLE, 0, kRouter, 0, 0}, EchoKind::Unreachable, kRouter, "Network"},
      {{0, IP_TTL_EXPIRED_TRANSIT, 0, kRouter, 0, 0}, EchoKind::TTLExpired, kRouter, ""},
  };
  for (const auto& c : cases) {
    const icmp::EchoRecord& r = c.record;
    SCOPED_TRACE(::testing::Message() << "replies " << r.replies << ", last error " << r.lastError
                                      << ", status " << r.status);
    // Every case here is a classified echo, so none may carry an error; a coded error is printed
    // as key and arguments to show why.
    EchoOutcome outcome = icmp::classify(r);
    EXPECT_FALSE(outcome.error) << coded(outcome.error);
    EXPECT_EQ(kindName(outcome.kind), kindName(c.kind));
    EXPECT_EQ(fromText(outcome.from), fromText(c.from));
    EXPECT_EQ(reasonOf(outcome), c.reason);
    // A time-out reports no sender, so its round trip and TTL are not taken from the record and
    // are left unchecked.
    if (c.kind != EchoKind::Timeout) {
      EXPECT_EQ(outcome.roundTrip, std::chrono::milliseconds(r.roundTripMs));
      EXPECT_EQ(outcome.replyTTL, r.ttl);
    }
  }
}

// With no replies, a last error that is neither a time-out nor an ICMP report becomes the error
// "icmp.error(n)" instead of an outcome kind.
TEST(IcmpWindowsTest, AnUnlistedErrorWithoutReplyMeansNoEchoWasMade) {
  const struct {
    std::uint32_t lastError;
    const char* coded;
  } cases[] = {
      {1231, "icmp.error(1231)"},  // ERROR_NETWORK_UNREACHABLE
      {87, "icmp.error(87)"},
      {IP_BUF_TOO_SMALL, "icmp.error(11001)"},
      {IP_BAD_ROUTE, "icmp.error(11012)"},
      // Kept as the unsigned number it is.
      {0xC0000001u, "icmp.error(3221225473)"},
  };
  for (const auto& c : cases) {
    // Only the reply count and last error are set; the other record fields keep their defaults.
    EchoOutcome outcome = icmp::classify({.replies = 0, .lastError = c.lastError});
    ASSERT_TRUE(outcome.error) << c.lastError;
    EXPECT_EQ(coded(outcome.error), c.coded);
    // No echo was made, so the outcome says nothing else.
    EXPECT_EQ(fromText(outcome.from), "none");
  }
}

TEST(IcmpWindowsTest, StatusCodeComesFromTheReplyElseTheLastErrorElseGeneralFailure) {
  // With two replies, the status 11013 wins over last error 5.
  EXPECT_EQ(icmp::statusCode({.replies = 2, .lastError = 5, .status = 11013}), 11013u);
  // With one reply, a status of zero is still taken as is and does not fall through to the last
  // error.
  EXPECT_EQ(icmp::statusCode({.replies = 1, .lastError = 0, .status = 0}), 0u);
  // With no replies, the last error 11010 is the status.
  EXPECT_EQ(icmp::statusCode({.replies = 0, .lastError = 11010, .status = 0}), 11010u);
  // With no replies and a last error of zero, statusCode falls back to IP_GENERAL_FAILURE.
  EXPECT_EQ(icmp::statusCode({.replies = 0, .lastError = 0, .status = 0}),
            std::uint32_t{IP_GENERAL_FAILURE});
}

}  // namespace
}  // namespace vexo::probe
