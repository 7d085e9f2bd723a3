// netinet/in.h comes first so that the kernel's headers leave its
// definitions alone.
#include <netinet/in.h>

#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/fd_linux.h"
#include "base/format.h"
#include "probe/icmp.h"
#include "probe/icmp_detail.h"

namespace vexo::probe {

namespace {

using Clock = std::chrono::steady_clock;
using netinfo::Ipv4;
using posix::errnoText;
using posix::UniqueFd;

Error failed(const char* what, int code) {
  return errorf("ICMP %s: %s", what, errnoText(code));
}

Ipv4 ipv4Of(const sockaddr_in& address) {
  Ipv4 ip;
  if (address.sin_family == AF_INET) std::memcpy(ip.bytes.data(), &address.sin_addr, 4);
  return ip;
}

// What comes back from an echo that got no answer at all.
EchoOutcome noAnswer(std::uint32_t status) {
  icmp::EchoRecord record;
  record.lastError = status;
  return icmp::classify(record);
}

// The largest IPv4 packet, so that no answer is ever cut short.
constexpr std::size_t kPacketRoom = 65536;

// Lets a raw socket queue only what can answer the echo with this
// identifier and sequence: its reply, or a report that quotes its request.
// A raw socket is otherwise handed the answers to every echo of the host,
// and while its owner waits for a turn to run, those of busy neighbours
// can fill its queue until its own answer is dropped.
Error keepOnlyAnswersTo(int socket, std::uint16_t id, std::uint16_t sequence) {
  // Offsets count from the start of the IP header; ldh reads network order.
  constexpr std::uint32_t kAccept = 0xffffffff;
  sock_filter program[] = {
      BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // x = length of the IP header
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),   // ICMP type
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kEchoReply, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kDestUnreachable, 5, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kTimeExceeded, 4, 16),
      // A reply carries the identifier and sequence itself.
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 14),
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 6),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, sequence, 11, 12),
      // A report quotes the request after its own 8 bytes: step over the
      // quoted IP header, whose length the quote gives.
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0f),
      BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),
      BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
      BPF_STMT(BPF_MISC | BPF_TAX, 0),
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kEchoRequest, 0, 5),
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 12),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 3),
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 14),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, sequence, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kAccept),
      BPF_STMT(BPF_RET | BPF_K, 0),
  };
  sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  if (::setsockopt(socket, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0)
    return failed("setsockopt SO_ATTACH_FILTER", errno);
  return {};
}

// One echo on its own socket: a datagram ICMP socket where the system lets
// this process have one, else a raw socket.
class Echo {
 public:
  explicit Echo(Ipv4 destination) : destination_(destination) {}

  Error open() {
    socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
    datagram_ = socket_.get() >= 0;
    if (!datagram_) {
      socket_.reset(::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
      // The raw socket's reason is the one worth telling: a datagram socket
      // is only refused for the group the process runs in.
      if (socket_.get() < 0) return failed("socket", errno);
    }
    return {};
  }

  Error prepare(int ttl) {
    // Only the low 8 bits of the time to live go into the request.
    const int value = ttl & 0xff;
    if (::setsockopt(socket_.get(), IPPROTO_IP, IP_TTL, &value, sizeof value) != 0)
      return failed("setsockopt IP_TTL", errno);
    if (datagram_) {
      // Reports of routers then come on the error queue with the router's
      // address, and replies say their time to live.
      const int on = 1;
      if (::setsockopt(socket_.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0)
        return failed("setsockopt IP_RECVERR", errno);
      if (::setsockopt(socket_.get(), IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0)
        return failed("setsockopt IP_RECVTTL", errno);
    } else {
      // A raw socket sees every ICMP message of the host; the kernel keeps
      // back all but those that can answer an echo. Without the filter the
      // matching below still holds, so a failure here does not matter.
      icmp_filter filter{};
      filter.data = ~((1u << icmp::kEchoReply) | (1u << icmp::kDestUnreachable) |
                      (1u << icmp::kTimeExceeded));
      ::setsockopt(socket_.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
    return {};
  }

  EchoOutcome run(std::chrono::milliseconds wait) {
    chooseIdentity();
    buffer_.resize(kPacketRoom);
    // What came before the filter belongs to other echoes: while this
    // thread waited to run, it may have filled the queue. Without the
    // filter the matching below still holds; only a reply lost to a full
    // queue is then possible.
    if (!datagram_ && !keepOnlyAnswersTo(socket_.get(), id_, sequence_)) {
      while (::recv(socket_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT) >= 0) {
      }
    }
    const std::vector<std::uint8_t> request = icmp::echoRequest(id_, sequence_);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, destination_.bytes.data(), 4);
    sentAt_ = Clock::now();
    const Clock::time_point deadline = sentAt_ + wait;
    if (::sendto(socket_.get(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) < 0) {
      const int code = errno;
      // No route here is what Windows reports as an unreachable destination
      // without a sender.
      if (code == ENETUNREACH) return noAnswer(kIpDestNetUnreachable);
      if (code == EHOSTUNREACH) return noAnswer(kIpDestHostUnreachable);
      EchoOutcome outcome;
      outcome.error = failed("send", code);
      return outcome;
    }
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (now >= deadline) return noAnswer(kIpReqTimedOut);
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
      timespec timeout{};
      timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
      pollfd ready{socket_.get(), POLLIN, 0};
      const int n = ::ppoll(&ready, 1, &timeout, nullptr);
      if (n < 0) {
        if (errno == EINTR) continue;
        EchoOutcome outcome;
        outcome.error = failed("poll", errno);
        return outcome;
      }
      if (n == 0) continue;
      if (ready.revents & POLLERR) {
        if (auto outcome = readErrors()) return *outcome;
      }
      if (ready.revents & POLLIN) {
        if (auto outcome = readAnswers()) return *outcome;
      }
    }
  }

 private:
  // A raw socket sees the answers to every echo of the host, so each echo
  // gets an identifier that no other echo of this process has at the same
  // time; the process id keeps it apart from other processes. A datagram
  // socket's identifier is chosen by the kernel, which then hands it only
  // the answers carrying that identifier.
  void chooseIdentity() {
    static std::atomic<std::uint32_t> counter{0};
    const std::uint32_t n = counter.fetch_add(1, std::memory_order_relaxed);
    const auto salt = static_cast<std::uint32_t>(::getpid()) * 0x9E3779B1u;
    // Multiplying by an odd number keeps 65536 successive echoes apart.
    id_ = static_cast<std::uint16_t>((salt >> 16) ^ (n * 0x9E37u));
    sequence_ = static_cast<std::uint16_t>(n + (salt & 0xffff));
  }

  EchoOutcome answer(icmp::EchoRecord record) const {
    return icmp::answered(record, Clock::now() - sentAt_);
  }

  // Reads every waiting packet; the answer to this echo, when among them.
  std::optional<EchoOutcome> readAnswers() {
    // Errors that an earlier report left on the socket come back once,
    // ahead of the packets; they are no reason to stop.
    for (int errors = 0; errors < 4;) {
      sockaddr_in from{};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int)) * 2] = {};
      iovec data{buffer_.data(), buffer_.size()};
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t got = ::recvmsg(socket_.get(), &message, MSG_DONTWAIT);
      if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        if (errno != EINTR) ++errors;
        continue;
      }
      const std::span<const std::uint8_t> bytes(buffer_.data(), static_cast<std::size_t>(got));
      if (!datagram_) {
        if (auto record = icmp::readRawAnswer(bytes, destination_, id_, sequence_))
          return answer(*record);
        continue;
      }
      // A datagram socket gives the ICMP message alone; the kernel has
      // checked it and its identifier already.
      const Ipv4 source = ipv4Of(from);
      if (source != destination_ || !icmp::isEcho(bytes, icmp::kEchoReply, std::nullopt, sequence_))
        continue;
      icmp::EchoRecord record;
      record.status = kIpSuccess;
      record.address = source;
      record.ttl = receivedTtl(message);
      return answer(record);
    }
    return std::nullopt;
  }

  // Empties the error queue; the report about this echo, when among it.
  std::optional<EchoOutcome> readErrors() {
    for (;;) {
      sockaddr_in original{};
      alignas(cmsghdr) char control[512] = {};
      iovec data{buffer_.data(), buffer_.size()};
      msghdr message{};
      message.msg_name = &original;
      message.msg_namelen = sizeof original;
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t got = ::recvmsg(socket_.get(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
      if (got < 0) {
        if (errno == EINTR) continue;
        break;
      }
      const sock_extended_err* report = nullptr;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR)
          report = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
      }
      if (!report || report->ee_origin != SO_EE_ORIGIN_ICMP) continue;
      const auto status = icmp::reportStatus(report->ee_type, report->ee_code);
      // The queue gives the request's destination and the start of its
      // ICMP message as the report quoted them.
      const std::span<const std::uint8_t> quoted(buffer_.data(), static_cast<std::size_t>(got));
      if (!status || ipv4Of(original) != destination_ ||
          !icmp::isEcho(quoted, icmp::kEchoRequest, std::nullopt, sequence_))
        continue;
      sockaddr_in offender{};
      std::memcpy(&offender, SO_EE_OFFENDER(report), sizeof offender);
      icmp::EchoRecord record;
      record.status = *status;
      record.address = ipv4Of(offender);
      record.ttl = receivedTtl(message);
      return answer(record);
    }
    // A pending error that came without a queue entry would keep the
    // socket ready for ever; reading it clears it.
    int pending = 0;
    socklen_t length = sizeof pending;
    ::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &pending, &length);
    return std::nullopt;
  }

  static std::uint8_t receivedTtl(msghdr& message) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
        int ttl = 0;
        std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
        return static_cast<std::uint8_t>(ttl);
      }
    }
    return 0;
  }

  Ipv4 destination_;
  UniqueFd socket_;
  bool datagram_ = false;
  std::uint16_t id_ = 0;
  std::uint16_t sequence_ = 0;
  Clock::time_point sentAt_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

EchoOutcome icmpEchoImpl(Ipv4 address, int ttl, std::chrono::nanoseconds limit) {
  Echo echo(address);
  Error error = echo.open();
  if (!error) error = echo.prepare(ttl);
  if (error) {
    EchoOutcome outcome;
    outcome.error = error;
    return outcome;
  }
  return echo.run(std::chrono::milliseconds(icmp::waitMillis(limit)));
}

}  // namespace vexo::probe
