/*
 * Runs a UDP DNS responder on a loopback socket in a thread of its own. loop waits in short ticks
 * so that it sees the destructor's stopping_ flag, and handle parses each query's header and first
 * question, records it, and builds the reply that the name's script asks for. Scripts and the
 * query list are shared with the test thread under mutex_, and changed_ wakes waitForQueries after
 * each recorded query. With aaaaFirst, an A reply waits in heldA_ until the name's AAAA query has
 * been answered, and aaaaAnswered_ remembers a AAAA answer that came before its A query.
 */
#include "support/dns_server.h"

#include <cctype>
#include <utility>

#include "base/format.h"
#include "netinfo/address.h"

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;

// How long a wait on the socket lasts before the stop flag is looked at.
constexpr auto kTick = 20ms;
constexpr std::size_t kHeaderSize = 12;

constexpr int kNoError = 0;
constexpr int kServerFailure = 2;
constexpr int kNameError = 3;
constexpr int kRefused = 5;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::uint16_t read16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

void put16(std::string& out, unsigned value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

struct Question {
  std::uint16_t id = 0;
  std::uint16_t flags = 0;
  std::string name;
  std::uint16_t type = 0;
  std::string raw;  // The question section as sent, copied into replies.
};

std::optional<Question> readQuestion(std::string_view packet) {
  // Bytes 4 and 5 hold the question count. A packet shorter than the 12-byte header, or one with
  // no question, is dropped without a reply.
  if (packet.size() < kHeaderSize || read16(packet, 4) < 1) return std::nullopt;
  Question q;
  q.id = read16(packet, 0);
  q.flags = read16(packet, 2);
  std::size_t at = kHeaderSize;
  while (true) {
    if (at >= packet.size()) return std::nullopt;
    const std::size_t length = static_cast<unsigned char>(packet[at++]);
    if (length == 0) break;
    if (length > 63 || at + length > packet.size()) return std::nullopt;
    if (!q.name.empty()) q.name += '.';
    q.name.append(packet.substr(at, length));
    at += length;
  }
  if (at + 4 > packet.size()) return std::nullopt;
  q.type = read16(packet, at);
  // Skips type and class without checking the class; raw covers name, type and class, so each
  // reply repeats the question exactly as it was sent.
  at += 4;
  q.raw = std::string(packet.substr(kHeaderSize, at - kHeaderSize));
  return q;
}

// A reply header and the question; `answers` records follow.
std::string replyHead(const Question& q, int rcode, unsigned answers) {
  std::string out;
  put16(out, q.id);
  // A response that offers recursion and keeps the query's wish for it.
  put16(out, 0x8000u | 0x0080u | (q.flags & 0x0100u) | static_cast<unsigned>(rcode));
  // One question and `answers` answer records; the authority and additional counts are zero.
  put16(out, 1);
  put16(out, answers);
  put16(out, 0);
  put16(out, 0);
  return out + q.raw;
}

std::string answer(const Question& q, const DnsScript& script) {
  std::vector<std::string> records;
  if (q.type == kDnsTypeA) {
    for (const std::string& text : script.a) {
      auto v4 = netinfo::parseIpv4(text);
      // Text that does not parse as an address is skipped and not counted, so the answer count in
      // the header matches the records that follow.
      if (v4) records.emplace_back(v4->bytes.begin(), v4->bytes.end());
    }
  } else if (q.type == kDnsTypeAAAA) {
    for (const std::string& text : script.aaaa) {
      auto v6 = netinfo::parseIpv6(text);
      if (v6) records.emplace_back(v6->begin(), v6->end());
    }
  }
  // Types other than A and AAAA get a NOERROR reply with no records.
  std::string out = replyHead(q, kNoError, static_cast<unsigned>(records.size()));
  for (const std::string& data : records) {
    // 0xC000 | 12 is 0xC00C, a pointer to offset 12, where the question's name starts right after
    // the header.
    put16(out, 0xC000u | kHeaderSize);  // The name, pointing at the question's.
    put16(out, q.type);
    put16(out, 1);  // Class IN.
    put16(out, 0);  // TTL, 60 seconds.
    put16(out, 60);
    put16(out, static_cast<unsigned>(data.size()));
    out += data;
  }
  return out;
}

}  // namespace

DnsServer::DnsServer() {
  socket_ = detail::bindLoopback(detail::LoopbackSocket::Datagram, port_);
  // When binding fails, no thread starts; ok() then reports false, and the destructor has nothing
  // to join or close.
  if (socket_ != detail::kNoSocket) thread_ = std::thread([this] { loop(); });
}

DnsServer::~DnsServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The thread checks stopping_ after each wait of at most one kTick, so the join returns soon.
  if (thread_.joinable()) thread_.join();
  if (socket_ != detail::kNoSocket) detail::closeSocket(socket_);
}

void DnsServer::serve(const std::string& name, DnsScript script) {
  std::lock_guard lock(mutex_);
  scripts_[lower(name)] = std::move(script);
}

std::string DnsServer::hostPort() const {
  return textf("127.0.0.1:%d", port_);
}

std::vector<DnsQuery> DnsServer::queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

bool DnsServer::waitForQueries(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return queries_.size() >= count; });
}

void DnsServer::loop() {
  char buffer[2048];
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    if (!detail::waitReadable(socket_, kTick)) continue;
    detail::UdpPeer from;
    long n = detail::receiveDatagram(socket_, buffer, sizeof buffer, from);
    // Errors such as a report that an earlier reply was not delivered are
    // no reason to stop.
    if (n <= 0) continue;
    handle(std::string_view(buffer, static_cast<size_t>(n)), from);
  }
}

void DnsServer::handle(std::string_view packet, const detail::UdpPeer& from) {
  auto question = readQuestion(packet);
  if (!question) return;
  // Looked up in lower case, as serve stores names, while the recorded query keeps the name as it
  // was asked.
  const std::string key = lower(question->name);
  DnsScript script;
  {
    std::lock_guard lock(mutex_);
    queries_.push_back({question->name, question->type});
    auto found = scripts_.find(key);
    if (found != scripts_.end())
      script = found->second;
    else
      script.reply = DnsReply::NameError;
  }
  // Notified after the lock is released and before any reply goes out, so a waiter wakes even when
  // the reply is held back or never sent.
  changed_.notify_all();

  DnsReply reply = script.reply;
  // An unscripted name gets no aaaaReply, so both of its query types get NXDOMAIN.
  if (question->type == kDnsTypeAAAA && script.aaaaReply) reply = *script.aaaaReply;
  std::string bytes;
  switch (reply) {
    case DnsReply::Answer:
      bytes = answer(*question, script);
      break;
    case DnsReply::NameError:
      bytes = replyHead(*question, kNameError, 0);
      break;
    case DnsReply::ServerFailure:
      bytes = replyHead(*question, kServerFailure, 0);
      break;
    case DnsReply::Refused:
      bytes = replyHead(*question, kRefused, 0);
      break;
    // Returns before the aaaaFirst handling, so a silent A query is never held and never resets
    // aaaaAnswered_.
    case DnsReply::Silence:
      return;
    case DnsReply::Malformed:
      // One answer announced, and only the first bytes of it sent.
      bytes = replyHead(*question, kNoError, 1) + std::string("\xC0\x0C\x00", 3);
      break;
    case DnsReply::Garbage:
      // The query's ID, so that only the rest gives it away.
      bytes = std::string(packet.substr(0, 2)) + "not a DNS message at all";
      break;
  }

  // An A query is held while its AAAA has not been answered. A second A query arriving before the
  // AAAA replaces the held reply and its peer.
  if (script.aaaaFirst && question->type == kDnsTypeA && !aaaaAnswered_[key]) {
    heldA_[key] = {from, std::move(bytes)};
    return;
  }
  detail::sendDatagram(socket_, bytes, from);
  if (script.aaaaFirst && question->type == kDnsTypeAAAA) {
    auto held = heldA_.find(key);
    if (held != heldA_.end()) {
      detail::sendDatagram(socket_, held->second.reply, held->second.peer);
      heldA_.erase(held);
    } else {
      // The AAAA was answered with no A waiting, so the next A query for the name is sent at once.
      aaaaAnswered_[key] = true;
    }
  } else if (script.aaaaFirst && question->type == kDnsTypeA) {
    // Reset after each A reply is sent, so a later A query for the name waits for a new AAAA
    // answer.
    aaaaAnswered_[key] = false;
  }
}

}  // namespace vexo::testing
