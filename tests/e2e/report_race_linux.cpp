// Preloaded into vexo_trace_run by trace_path_test.sh, it makes the worst
// moment for a send on a datagram ICMP socket come every time: a router's
// report landing just before it. Such a socket fails its next send with the
// error of the last report it was given, so a send must tell a failure
// that earlier echoes' reports left behind from its own.
//
// It counts, per socket, the echoes sent and the answers read (replies and
// reports, redirects aside). Before a send, while at least two echoes are
// on their way (at least one when the send before it failed), it waits,
// as a thread that lost the processor would, until a report is waiting on
// the socket, at most a second. So a send fails, its reports are read, and
// the next attempt meets another report as soon as there is one to come.

// time.h first: the kernel's error queue header needs its timespec.
#include <time.h>

#include <dlfcn.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr int kIcmpRedirect = 5;
constexpr int kWaitMs = 1000;

struct SocketCount {
  long sent = 0;
  long answered = 0;
  bool lastSendFailed = false;
};

std::mutex mutex;
std::unordered_map<int, SocketCount> counts;

bool isIcmpDatagram(int fd) {
  int type = 0, protocol = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM)
    return false;
  length = sizeof protocol;
  return ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0 &&
         protocol == IPPROTO_ICMP;
}

// Whether a message read from the socket answers an echo.
bool answersAnEcho(const msghdr* message, int flags) {
  if (!(flags & MSG_ERRQUEUE)) return true;
  for (const cmsghdr* c = CMSG_FIRSTHDR(message); c;
       c = CMSG_NXTHDR(const_cast<msghdr*>(message), const_cast<cmsghdr*>(c))) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
    sock_extended_err report{};
    std::memcpy(&report, CMSG_DATA(c), sizeof report);
    return report.ee_origin == SO_EE_ORIGIN_ICMP && report.ee_type != kIcmpRedirect;
  }
  return false;
}

template <class Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* to,
                          socklen_t toLength) {
  static const auto real =
      next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
  const bool icmp = isIcmpDatagram(fd);
  if (icmp) {
    long onTheirWay = 0;
    bool retry = false;
    {
      std::lock_guard lock(mutex);
      const SocketCount& count = counts[fd];
      onTheirWay = count.sent - count.answered;
      retry = count.lastSendFailed;
    }
    if (onTheirWay >= (retry ? 1 : 2)) {
      pollfd waiting{fd, 0, 0};
      ::poll(&waiting, 1, kWaitMs);
    }
  }
  const ssize_t result = real(fd, data, size, flags, to, toLength);
  if (icmp) {
    std::lock_guard lock(mutex);
    SocketCount& count = counts[fd];
    count.lastSendFailed = result < 0;
    if (result >= 0) ++count.sent;
  }
  return result;
}

extern "C" ssize_t recvmsg(int fd, msghdr* message, int flags) {
  static const auto real = next<ssize_t (*)(int, msghdr*, int)>("recvmsg");
  const ssize_t result = real(fd, message, flags);
  if (result >= 0 && answersAnEcho(message, flags)) {
    std::lock_guard lock(mutex);
    const auto it = counts.find(fd);
    if (it != counts.end()) ++it->second.answered;
  }
  return result;
}

extern "C" int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  {
    std::lock_guard lock(mutex);
    counts.erase(fd);
  }
  return real(fd);
}
