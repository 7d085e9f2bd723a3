// The ICMP echo: the echo messages that a socket sends and reads, what
// their answers say, and real echoes of the loopback address.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "probe/icmp.h"
#include "probe/icmp_detail.h"
#include "support/icmp_support.h"

namespace vexo::probe {
namespace {

using testing::Bytes;
using testing::icmpMessage;
using testing::kindName;
using testing::put16;
using testing::reasonName;
using testing::reasonOf;

using namespace std::chrono_literals;
using netinfo::Ipv4;

const Ipv4 kNone{};
const Ipv4 kSelf{{192, 0, 2, 7}};
const Ipv4 kTarget{{198, 51, 100, 9}};
const Ipv4 kRouter{{203, 0, 113, 1}};
const Ipv4 kOther{{198, 51, 100, 10}};

std::string fromText(const std::optional<Ipv4>& from) {
  return from ? from->text() : "none";
}

TEST(IcmpTest, WaitIsTheLimitInWholeMillisecondsAndAtLeastOne) {
  const struct {
    std::chrono::nanoseconds limit;
    std::uint32_t ms;
  } cases[] = {
      {0ns, 1},
      {-5ms, 1},
      {999us, 1},
      {1ms, 1},
      {1999999ns, 1},
      {2ms, 2},
      {300ms, 300},
      {1000ms + 999999ns, 1000},
      {std::chrono::hours(24 * 365 * 100), 0xffffffffu},
  };
  for (const auto& c : cases)
    EXPECT_EQ(icmp::waitMillis(c.limit), c.ms) << c.limit.count() << " ns";
}

// ---- ICMP messages ----

// An IPv4 packet around the payload; `optionWords` adds 4-byte options.
Bytes ipPacket(Ipv4 source, Ipv4 destination, std::uint8_t ttl, const Bytes& payload,
               std::uint8_t protocol = 1, int optionWords = 0) {
  const std::size_t headerSize = 20 + 4 * static_cast<std::size_t>(optionWords);
  Bytes packet(headerSize);
  packet[0] = static_cast<std::uint8_t>(0x40 | (headerSize / 4));
  put16(packet, 2, static_cast<std::uint16_t>(headerSize + payload.size()));
  packet[8] = ttl;
  packet[9] = protocol;
  std::copy(source.bytes.begin(), source.bytes.end(), packet.begin() + 12);
  std::copy(destination.bytes.begin(), destination.bytes.end(), packet.begin() + 16);
  for (std::size_t i = 20; i < headerSize; ++i)
    packet[i] = 1;  // No-operation options.
  put16(packet, 10, icmp::checksum(packet));
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

constexpr std::uint16_t kId = 0x4a21;
constexpr std::uint16_t kSeq = 0x0102;

// Our request as it left, and as a report quotes it: its IP header and the
// first 8 bytes of its ICMP message.
Bytes ourRequest(Ipv4 destination = kTarget, std::uint16_t id = kId, std::uint16_t seq = kSeq,
                 std::uint8_t protocol = 1, int optionWords = 0) {
  return ipPacket(kSelf, destination, 1, icmp::echoRequest(id, seq), protocol, optionWords);
}
Bytes quoted(const Bytes& request) {
  const std::size_t headerSize = static_cast<std::size_t>(request[0] & 0x0f) * 4;
  return Bytes(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(headerSize + 8));
}

Bytes report(Ipv4 sender, std::uint8_t type, std::uint8_t code, const Bytes& quote,
             int optionWords = 0) {
  return ipPacket(sender, kSelf, 252, icmpMessage(type, code, 0, 0, quote), 1, optionWords);
}

Bytes echoReply(Ipv4 sender = kTarget, std::uint16_t id = kId, std::uint16_t seq = kSeq) {
  Bytes data(kEchoPayload.begin(), kEchoPayload.end());
  return ipPacket(sender, kSelf, 57, icmpMessage(0, 0, id, seq, data));
}

TEST(IcmpTest, ChecksumFollowsRfc1071) {
  const struct {
    Bytes bytes;
    std::uint16_t sum;
  } cases[] = {
      {{}, 0xffff},
      // The worked example of RFC 1071 sums to 0xddf2.
      {{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}, 0x220d},
      // An odd last byte counts as the high half of a word.
      {{0x01}, 0xfeff},
      {{0x00, 0x01, 0xf2}, 0x0dfe},
      // Carries fold back in.
      {{0xff, 0xff, 0xff, 0xff}, 0x0000},
      {{0xff, 0xfe, 0x00, 0x03}, 0xfffd},
  };
  for (const auto& c : cases)
    EXPECT_EQ(icmp::checksum(c.bytes), c.sum) << ::testing::PrintToString(c.bytes);
}

TEST(IcmpTest, EchoRequestCarriesTheIdentityAndThePayload) {
  const Bytes request = icmp::echoRequest(0xbeef, 0x0a0b);
  ASSERT_EQ(request.size(), 8 + kEchoPayload.size());
  EXPECT_EQ(kEchoPayload.size(), 32u);
  EXPECT_EQ(request[0], 8);
  EXPECT_EQ(request[1], 0);
  EXPECT_EQ(request[4], 0xbe);
  EXPECT_EQ(request[5], 0xef);
  EXPECT_EQ(request[6], 0x0a);
  EXPECT_EQ(request[7], 0x0b);
  EXPECT_EQ(std::string(request.begin() + 8, request.end()), kEchoPayload);
  // A message that holds its own checksum sums to zero.
  EXPECT_EQ(icmp::checksum(request), 0);
  EXPECT_TRUE(icmp::isEcho(request, icmp::kEchoRequest, 0xbeef, 0x0a0b));
  EXPECT_TRUE(icmp::isEcho(request, icmp::kEchoRequest, std::nullopt, 0x0a0b));
  EXPECT_FALSE(icmp::isEcho(request, icmp::kEchoReply, std::nullopt, 0x0a0b));
  EXPECT_FALSE(icmp::isEcho(request, icmp::kEchoRequest, 0xbeee, 0x0a0b));
  EXPECT_FALSE(icmp::isEcho(request, icmp::kEchoRequest, std::nullopt, 0x0a0c));
  EXPECT_FALSE(icmp::isEcho(Bytes(request.begin(), request.begin() + 7), icmp::kEchoRequest,
                            std::nullopt, 0x0a0b));
}

// What an answer says, written as the kind and, for an unreachable
// destination, its reason.
std::string said(const icmp::Answer& answer) {
  std::string text = kindName(answer.kind);
  if (answer.kind == EchoKind::Unreachable) {
    text += ' ';
    text += reasonName(answer.reason);
  }
  return text;
}

TEST(IcmpTest, ReportsMapToOutcomes) {
  const struct {
    std::uint8_t type;
    std::uint8_t code;
    std::optional<std::string> said;
  } cases[] = {
      {3, 0, "Unreachable Network"},
      {3, 1, "Unreachable Host"},
      {3, 2, "Unreachable Protocol"},
      {3, 3, "Unreachable Port"},
      // Fragmentation needed, unknown network, administratively prohibited:
      // all other reasons count as the host.
      {3, 4, "Unreachable Host"},
      {3, 6, "Unreachable Host"},
      {3, 13, "Unreachable Host"},
      {3, 255, "Unreachable Host"},
      // In transit, and while putting fragments back together.
      {11, 0, "TTLExpired"},
      {11, 1, "TTLExpired"},
      {0, 0, std::nullopt},
      {5, 1, std::nullopt},
      {8, 0, std::nullopt},
      {12, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " code " << int(c.code));
    const auto answer = icmp::reportAnswer(c.type, c.code);
    ASSERT_EQ(answer.has_value(), c.said.has_value());
    if (!answer) continue;
    EXPECT_EQ(said(*answer), *c.said);
    // The sender is the caller's to fill in.
    EXPECT_TRUE(answer->from.isUnspecified());
    EXPECT_EQ(answer->ttl, 0);
  }
}

TEST(IcmpTest, RawAnswersToOurEchoAreRead) {
  const struct {
    const char* name;
    Bytes packet;
    std::string said;
    Ipv4 from;
    std::uint8_t ttl;
  } cases[] = {
      {"echo reply", echoReply(), "Reply", kTarget, 57},
      {"time exceeded", report(kRouter, 11, 0, quoted(ourRequest())), "TTLExpired", kRouter, 252},
      {"reassembly time exceeded", report(kRouter, 11, 1, quoted(ourRequest())), "TTLExpired",
       kRouter, 252},
      {"network unreachable", report(kRouter, 3, 0, quoted(ourRequest())), "Unreachable Network",
       kRouter, 252},
      {"host unreachable", report(kRouter, 3, 1, quoted(ourRequest())), "Unreachable Host", kRouter,
       252},
      {"protocol unreachable", report(kTarget, 3, 2, quoted(ourRequest())), "Unreachable Protocol",
       kTarget, 252},
      {"port unreachable", report(kTarget, 3, 3, quoted(ourRequest())), "Unreachable Port", kTarget,
       252},
      {"prohibited", report(kRouter, 3, 13, quoted(ourRequest())), "Unreachable Host", kRouter,
       252},
      // Reports usually quote more than the first 8 bytes.
      {"whole request quoted", report(kRouter, 11, 0, ourRequest()), "TTLExpired", kRouter, 252},
      {"options in both headers",
       report(kRouter, 3, 1, quoted(ourRequest(kTarget, kId, kSeq, 1, 3)), 2), "Unreachable Host",
       kRouter, 252},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = icmp::readRawAnswer(c.packet, kTarget, kId, kSeq);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(said(*answer), c.said);
    EXPECT_EQ(answer->from, c.from);
    EXPECT_EQ(answer->ttl, c.ttl);
    // The same packet read for any sequence number names ours.
    auto any = icmp::readRawAnswer(c.packet, kTarget, kId);
    ASSERT_TRUE(any.has_value());
    EXPECT_EQ(any->sequence, kSeq);
    EXPECT_EQ(said(any->answer), c.said);
  }
}

TEST(IcmpTest, RawPacketsThatAreNotOurAnswerAreIgnored) {
  Bytes badChecksum = echoReply();
  badChecksum[20 + 2] ^= 0x40;
  Bytes badQuotedVersion = quoted(ourRequest());
  badQuotedVersion[0] = 0x65;
  Bytes longerThanSent = echoReply();
  put16(longerThanSent, 2, static_cast<std::uint16_t>(longerThanSent.size() - 5));
  Bytes notIpv4 = echoReply();
  notIpv4[0] = 0x65;
  const Bytes whole = ourRequest();
  const struct {
    const char* name;
    Bytes packet;
  } cases[] = {
      {"reply with another identifier", echoReply(kTarget, kId + 1, kSeq)},
      {"reply with another sequence", echoReply(kTarget, kId, kSeq + 1)},
      {"reply from another address", echoReply(kOther)},
      {"reply from a router", echoReply(kRouter)},
      {"our own request seen on the way in", ipPacket(kSelf, kTarget, 64, whole)},
      {"request of someone else", ipPacket(kOther, kTarget, 64, icmp::echoRequest(kId, kSeq))},
      {"report about another destination", report(kRouter, 11, 0, quoted(ourRequest(kOther)))},
      {"report about another identifier",
       report(kRouter, 11, 0, quoted(ourRequest(kTarget, kId + 1)))},
      {"report about another sequence",
       report(kRouter, 3, 1, quoted(ourRequest(kTarget, kId, kSeq + 1)))},
      {"report about a UDP packet",
       report(kRouter, 3, 3, quoted(ourRequest(kTarget, kId, kSeq, 17)))},
      {"report quoting too little",
       report(kRouter, 11, 0, Bytes(whole.begin(), whole.begin() + 24))},
      {"report quoting no IPv4 header", report(kRouter, 11, 0, badQuotedVersion)},
      {"redirect", report(kRouter, 5, 1, quoted(ourRequest()))},
      {"damaged reply", badChecksum},
      {"reply cut short by its IP length", longerThanSent},
      {"not IPv4", notIpv4},
      {"UDP packet", ipPacket(kTarget, kSelf, 57, icmp::echoRequest(kId, kSeq), 17)},
      {"IP header alone", ipPacket(kTarget, kSelf, 57, {})},
      {"nothing", {}},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(icmp::readRawAnswer(c.packet, kTarget, kId, kSeq).has_value()) << c.name;
}

TEST(IcmpTest, AnswersGetTheRoundTripInWholeMilliseconds) {
  const icmp::Answer reply{.kind = EchoKind::Reply, .from = kTarget, .ttl = 61};
  EchoOutcome outcome = icmp::answered(reply, 1999us);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(kindName(outcome.kind), "Reply");
  EXPECT_EQ(outcome.roundTrip, 1ms);
  EXPECT_EQ(outcome.replyTTL, 61);
  EXPECT_EQ(fromText(outcome.from), "198.51.100.9");
  EXPECT_EQ(icmp::answered(reply, 999us).roundTrip, 0ms);
  EXPECT_EQ(icmp::answered(reply, 42ms).roundTrip, 42ms);

  const icmp::Answer unreachable{
      .kind = EchoKind::Unreachable, .reason = UnreachableReason::Protocol, .from = kRouter};
  outcome = icmp::answered(unreachable, 3ms);
  EXPECT_EQ(kindName(outcome.kind), "Unreachable");
  EXPECT_EQ(reasonOf(outcome), "Protocol");
  EXPECT_EQ(fromText(outcome.from), "203.0.113.1");
  EXPECT_EQ(outcome.roundTrip, 3ms);

  // A sender of 0.0.0.0 names nobody.
  const icmp::Answer expired{.kind = EchoKind::TTLExpired, .from = kNone, .ttl = 9};
  outcome = icmp::answered(expired, 5ms);
  EXPECT_EQ(kindName(outcome.kind), "TTLExpired");
  EXPECT_EQ(fromText(outcome.from), "none");
  EXPECT_EQ(outcome.replyTTL, 9);
}

TEST(IcmpTest, AnEchoWithoutAnswerIsATimeOutFromNobody) {
  const EchoOutcome outcome = icmp::timedOut();
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(kindName(outcome.kind), "Timeout");
  EXPECT_EQ(fromText(outcome.from), "none");
  EXPECT_EQ(outcome.roundTrip, 0ms);
  EXPECT_EQ(outcome.replyTTL, 0);
}

// ---- A real echo ----

TEST(IcmpTest, EchoesFromSeveralThreadsAtOnceAreAnswered) {
  // The first echoes of the program start together, so the system's ICMP
  // functions are looked up while others may want them too.
  const Ipv4 loopback{{127, 0, 0, 1}};
  std::vector<EchoOutcome> outcomes(8);
  std::vector<std::thread> workers;
  for (EchoOutcome& outcome : outcomes)
    workers.emplace_back([&outcome, loopback] { outcome = icmpEchoImpl(loopback, 128, 5s); });
  for (std::thread& worker : workers)
    worker.join();
  for (const EchoOutcome& outcome : outcomes) {
    EXPECT_FALSE(outcome.error) << outcome.error.text();
    EXPECT_EQ(kindName(outcome.kind), "Reply");
    EXPECT_EQ(fromText(outcome.from), "127.0.0.1");
  }
}

// An answer counts by when it came, not by when it is read: one that came
// in time is an answer with its own round trip, even when it is read only
// after its echo's time-out.
//
// The time of arrival is the kernel's stamp on the system clock. Linux
// turns its stamps on for the whole system only a moment after the first
// socket asks for them, from a worker thread, and stamps what came before
// at its reading; the system clock may also be set meanwhile. Either makes
// one answer's round trip its time of reading, so each case tries a few
// echoes on one socket: code that takes the time of reading fails them all.
TEST(IcmpTest, AnswersCountByTheirArrivalNotTheirReading) {
  const Ipv4 loopback{{127, 0, 0, 1}};
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
  } cases[] = {
      {"read within the time-out", 5000ms},
      {"read after the time-out", 100ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<EchoBatch> batch = icmpEchoBatch(loopback);
    std::optional<EchoBatch::Done> done;
    for (int tag = 0; tag < 5; ++tag) {
      batch->send(tag, 128, c.limit);
      std::this_thread::sleep_for(400ms);
      done = batch->next(std::chrono::steady_clock::now() + 10s, nullptr);
      ASSERT_TRUE(done.has_value());
      EXPECT_EQ(done->tag, tag);
      ASSERT_FALSE(done->outcome.error) << done->outcome.error.text();
      // A loopback answer takes well under a millisecond.
      if (kindName(done->outcome.kind) == "Reply" && done->outcome.roundTrip < 100ms) break;
    }
    EXPECT_EQ(kindName(done->outcome.kind), "Reply");
    EXPECT_LT(done->outcome.roundTrip, 100ms);
  }
}

TEST(IcmpTest, EchoOfTheLoopbackAddressIsAnswered) {
  const Ipv4 loopback{{127, 0, 0, 1}};
  EchoOutcome outcome = icmpEchoImpl(loopback, 128, 2s);
  ASSERT_FALSE(outcome.error) << outcome.error.text();
  EXPECT_EQ(kindName(outcome.kind), "Reply");
  EXPECT_EQ(fromText(outcome.from), "127.0.0.1");
  EXPECT_EQ(reasonOf(outcome), "");
  EXPECT_GT(outcome.replyTTL, 0);
  EXPECT_LE(outcome.replyTTL, 255);
}

}  // namespace
}  // namespace vexo::probe
