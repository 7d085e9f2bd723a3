// netinet/in.h comes first so that the kernel's headers leave its
// definitions alone.
#include <netinet/in.h>

#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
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

// The reason of a send that this host refused for want of a route: the
// destination is unreachable from here, and no one sent a report. None for
// every other failure of a send.
std::optional<UnreachableReason> unreachableFromHere(int code) {
  switch (code) {
    case ENETUNREACH:
      return UnreachableReason::Network;
    case EHOSTUNREACH:
      return UnreachableReason::Host;
    default:
      return std::nullopt;
  }
}

// An echo that this host could not send, unreachable without a sender.
EchoOutcome unreachable(UnreachableReason reason) {
  EchoOutcome outcome;
  outcome.kind = EchoKind::Unreachable;
  outcome.reason = reason;
  return outcome;
}

// The largest IPv4 packet, so that no answer is ever cut short.
constexpr std::size_t kPacketRoom = 65536;

// How often one echo's send is tried while reports of earlier echoes keep
// failing it: far more than the echoes that can be in flight on a socket
// and answered by one report each, so only a flood exhausts it.
constexpr int kSendAttempts = 64;

// The system clock's time of a send or an arrival, as the kernel stamps
// arrivals.
std::chrono::nanoseconds wallNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The kernel's time of arrival of a message read with its control data,
// when the socket asked for one.
std::optional<std::chrono::nanoseconds> arrivalTime(msghdr& message) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec at{};
      std::memcpy(&at, CMSG_DATA(c), sizeof at);
      return std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec);
    }
  }
  return std::nullopt;
}

// Lets a raw socket queue only what can answer an echo with this
// identifier: its replies, or reports that quote its requests. A raw
// socket is otherwise handed the answers to every echo of the host, and
// while its owner waits for a turn to run, those of busy neighbours can
// fill its queue until its own answers are dropped.
Error keepOnlyAnswersTo(int socket, std::uint16_t id) {
  // Offsets count from the start of the IP header; ldh reads network order.
  constexpr std::uint32_t kAccept = 0xffffffff;
  sock_filter program[] = {
      BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // x = length of the IP header
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),   // ICMP type
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kEchoReply, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kDestUnreachable, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kTimeExceeded, 2, 12),
      // A reply carries the identifier itself.
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 9, 10),
      // A report quotes the request after its own 8 bytes: step over the
      // quoted IP header, whose length the quote gives.
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0f),
      BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),
      BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
      BPF_STMT(BPF_MISC | BPF_TAX, 0),
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kEchoRequest, 0, 3),
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 12),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kAccept),
      BPF_STMT(BPF_RET | BPF_K, 0),
  };
  sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  if (::setsockopt(socket, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0)
    return failed("setsockopt SO_ATTACH_FILTER", errno);
  return {};
}

EchoOutcome failure(Error error) {
  EchoOutcome outcome;
  outcome.error = std::move(error);
  return outcome;
}

// Echoes to one destination on one socket: a datagram ICMP socket where
// the system lets this process have one, else a raw socket. Each echo gets
// a sequence number of its own and its time to live set just before it is
// sent; answers are matched to their echo by that sequence number.
class LinuxEchoBatch : public EchoBatch {
 public:
  explicit LinuxEchoBatch(Ipv4 destination) : destination_(destination) { opened_ = open(); }

  void send(int tag, int ttl, std::chrono::nanoseconds limit) override {
    if (opened_) {
      done_.push_back({tag, failure(opened_)});
      return;
    }
    // Only the low 8 bits of the time to live go into the request.
    const int value = ttl & 0xff;
    if (::setsockopt(socket_.get(), IPPROTO_IP, IP_TTL, &value, sizeof value) != 0) {
      done_.push_back({tag, failure(failed("setsockopt IP_TTL", errno))});
      return;
    }
    const std::uint16_t sequence = nextSequence_++;
    const std::vector<std::uint8_t> request = icmp::echoRequest(id_, sequence);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, destination_.bytes.data(), 4);
    const auto wait = std::chrono::milliseconds(icmp::waitMillis(limit));
    int code = 0;
    // A datagram socket keeps the error of each report it is given, and the
    // next send fails with it: such a failure belongs to an earlier echo.
    // The reports are read and the send made again for as long as reading
    // finds reports or a pending error behind the failure, since another
    // may come in between; a failure with nothing behind it is the send's
    // own.
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
      const Clock::time_point sentAt = Clock::now();
      const std::chrono::nanoseconds sentWall = wallNow();
      if (::sendto(socket_.get(), request.data(), request.size(), 0,
                   reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) {
        pending_.push_back({tag, sequence, sentAt, sentWall, wait});
        return;
      }
      code = errno;
      if (code == EINTR) continue;
      if (!datagram_ || !readErrors()) break;
    }
    if (const auto reason = unreachableFromHere(code)) {
      done_.push_back({tag, unreachable(*reason)});
    } else {
      done_.push_back({tag, failure(failed("send", code))});
    }
  }

  std::optional<Done> next(Clock::time_point until, const CancelToken* token) override {
    // The token's callback may run on any thread; it only writes to the
    // descriptor, and the registration is dropped before it is closed.
    UniqueFd wake;
    CancelRegistration registration;
    for (;;) {
      if (!done_.empty()) return take();
      // What is waiting is read first: an answer that came in time counts,
      // however late it is read, and one that came late does not.
      const Clock::time_point now = Clock::now();
      if (!pending_.empty()) {
        readErrors();
        readAnswers();
      }
      expire(now);
      if (!done_.empty()) return take();
      if (token && token->done()) return std::nullopt;
      if (now >= until) return std::nullopt;

      Clock::time_point wakeAt = until;
      for (const Pending& p : pending_)
        wakeAt = std::min(wakeAt, p.deadline());
      if (token && wake.get() < 0) {
        wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (wake.get() >= 0) {
          registration = token->onCancel([fd = wake.get()] {
            std::uint64_t one = 1;
            [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
          });
        }
      }
      pollfd ready[2] = {{socket_.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
      // Without echoes in flight the socket has nothing to say.
      const nfds_t count = pending_.empty() ? 0 : 1;
      pollfd* first = count == 0 ? &ready[1] : &ready[0];
      const nfds_t watched = count + (wake.get() >= 0 ? 1 : 0);
      timespec timeout{};
      const timespec* limit = nullptr;
      if (wakeAt != Clock::time_point::max()) {
        const auto left = std::max<std::chrono::nanoseconds>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(wakeAt - now),
            std::chrono::nanoseconds::zero());
        timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        limit = &timeout;
      } else if (watched == 0) {
        // Nothing could ever end this wait.
        return std::nullopt;
      }
      if (::ppoll(watched == 0 ? nullptr : first, watched, limit, nullptr) < 0 && errno != EINTR) {
        // A wait that cannot be made ends every echo in flight with its
        // reason, rather than spinning.
        const Error error = failed("poll", errno);
        for (const Pending& p : pending_)
          done_.push_back({p.tag, failure(error)});
        pending_.clear();
      }
    }
  }

 private:
  struct Pending {
    int tag = 0;
    std::uint16_t sequence = 0;
    Clock::time_point sentAt;
    std::chrono::nanoseconds sentWall;  // On the clock the kernel stamps arrivals with.
    std::chrono::milliseconds wait;
    Clock::time_point deadline() const { return sentAt + wait; }
  };

  Error open() {
    socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
    datagram_ = socket_.get() >= 0;
    if (!datagram_) {
      socket_.reset(::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
      // The raw socket's reason is the one worth telling: a datagram socket
      // is only refused for the group the process runs in.
      if (socket_.get() < 0) return failed("socket", errno);
    }
    chooseIdentity();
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
    // Each answer comes with the kernel's time of arrival, so that its round
    // trip does not depend on when it is read. Without it the time of
    // reading stands in.
    const int on = 1;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    buffer_.resize(kPacketRoom);
    // What came before the filter belongs to other echoes: while this
    // thread waited to run, it may have filled the queue. Without the
    // filter the matching below still holds; only a reply lost to a full
    // queue is then possible.
    if (!datagram_ && !keepOnlyAnswersTo(socket_.get(), id_)) {
      while (::recv(socket_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT) >= 0) {
      }
    }
    return {};
  }

  // A raw socket sees the answers to every echo of the host, so each batch
  // gets an identifier that no other batch of this process has at the same
  // time; the process id keeps it apart from other processes. A datagram
  // socket's identifier is chosen by the kernel, which then hands it only
  // the answers carrying that identifier. Sequence numbers go up by one
  // from a starting point that differs from batch to batch.
  void chooseIdentity() {
    static std::atomic<std::uint32_t> counter{0};
    const std::uint32_t n = counter.fetch_add(1, std::memory_order_relaxed);
    const auto salt = static_cast<std::uint32_t>(::getpid()) * 0x9E3779B1u;
    // Multiplying by an odd number keeps 65536 successive batches apart.
    id_ = static_cast<std::uint16_t>((salt >> 16) ^ (n * 0x9E37u));
    nextSequence_ = static_cast<std::uint16_t>(n * 0x0100u + (salt & 0xffff));
  }

  Done take() {
    Done done = std::move(done_.front());
    done_.pop_front();
    return done;
  }

  // Gives every echo whose time is up its time-out, earliest first.
  void expire(Clock::time_point now) {
    std::vector<Pending> left;
    std::vector<Pending> expired;
    for (const Pending& p : pending_)
      (p.deadline() <= now ? expired : left).push_back(p);
    if (expired.empty()) return;
    std::stable_sort(expired.begin(), expired.end(), [](const Pending& a, const Pending& b) {
      return a.deadline() < b.deadline();
    });
    for (const Pending& p : expired)
      done_.push_back({p.tag, icmp::timedOut()});
    pending_ = std::move(left);
  }

  // The answer to the echo in flight with this sequence number, when there
  // is one: it is done, with the round trip from its send to the answer's
  // arrival; an answer that arrived after the echo's time-out is none.
  void complete(std::uint16_t sequence, const icmp::Answer& answer,
                std::optional<std::chrono::nanoseconds> arrived) {
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [&](const Pending& p) { return p.sequence == sequence; });
    if (it == pending_.end()) return;
    const std::chrono::nanoseconds sinceSend = Clock::now() - it->sentAt;
    std::chrono::nanoseconds roundTrip = sinceSend;
    // The stamp is on the system clock, which may have been set meanwhile:
    // it counts only when it lies between the send and now.
    if (arrived && *arrived >= it->sentWall && *arrived - it->sentWall <= sinceSend)
      roundTrip = *arrived - it->sentWall;
    done_.push_back(
        {it->tag, roundTrip > it->wait ? icmp::timedOut() : icmp::answered(answer, roundTrip)});
    pending_.erase(it);
  }

  // Reads every waiting packet and completes the echoes they answer.
  void readAnswers() {
    // Errors that an earlier report left on the socket come back once,
    // ahead of the packets; they are no reason to stop.
    for (int errors = 0; errors < 4;) {
      sockaddr_in from{};
      alignas(
          cmsghdr) char control[CMSG_SPACE(sizeof(int)) * 2 + CMSG_SPACE(sizeof(timespec))] = {};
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
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        if (errno != EINTR) ++errors;
        continue;
      }
      const std::span<const std::uint8_t> bytes(buffer_.data(), static_cast<std::size_t>(got));
      if (!datagram_) {
        if (auto answer = icmp::readRawAnswer(bytes, destination_, id_))
          complete(answer->sequence, answer->answer, arrivalTime(message));
        continue;
      }
      // A datagram socket gives the ICMP message alone; the kernel has
      // checked it and its identifier already.
      const Ipv4 source = ipv4Of(from);
      const auto sequence = icmp::echoSequence(bytes, icmp::kEchoReply);
      if (source != destination_ || !sequence) continue;
      const icmp::Answer reply{
          .kind = EchoKind::Reply, .from = source, .ttl = receivedTtl(message)};
      complete(*sequence, reply, arrivalTime(message));
    }
  }

  // Empties the error queue and completes the echoes its reports are about.
  // True when there was anything to read: a report of any kind, or a
  // pending error.
  bool readErrors() {
    bool found = false;
    while (datagram_) {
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
      found = true;
      const sock_extended_err* report = nullptr;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR)
          report = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
      }
      if (!report || report->ee_origin != SO_EE_ORIGIN_ICMP) continue;
      auto answer = icmp::reportAnswer(report->ee_type, report->ee_code);
      // The queue gives the request's destination and the start of its
      // ICMP message as the report quoted them.
      const std::span<const std::uint8_t> quoted(buffer_.data(), static_cast<std::size_t>(got));
      const auto sequence = icmp::echoSequence(quoted, icmp::kEchoRequest);
      if (!answer || ipv4Of(original) != destination_ || !sequence) continue;
      sockaddr_in offender{};
      std::memcpy(&offender, SO_EE_OFFENDER(report), sizeof offender);
      answer->from = ipv4Of(offender);
      answer->ttl = receivedTtl(message);
      complete(*sequence, *answer, arrivalTime(message));
    }
    // A pending error that came without a queue entry would keep the
    // socket ready for ever; reading it clears it.
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending != 0)
      found = true;
    return found;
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
  Error opened_;
  UniqueFd socket_;
  bool datagram_ = false;
  std::uint16_t id_ = 0;
  std::uint16_t nextSequence_ = 0;
  std::vector<Pending> pending_;  // In the order they were sent.
  std::deque<Done> done_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<EchoBatch> icmpEchoBatch(Ipv4 address) {
  return std::make_unique<LinuxEchoBatch>(address);
}

// One echo is a batch of one, on a socket of its own.
EchoOutcome icmpEchoImpl(Ipv4 address, int ttl, std::chrono::nanoseconds limit,
                         const CancelToken* token) {
  LinuxEchoBatch batch(address);
  batch.send(0, ttl, limit);
  for (;;) {
    if (auto done = batch.next(Clock::time_point::max(), token)) return done->outcome;
    // What had come is read before the token counts.
    if (token && token->done()) return icmp::timedOut();
  }
}

}  // namespace vexo::probe
