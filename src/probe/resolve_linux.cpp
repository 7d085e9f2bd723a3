/*
 * Runs one blocking lookup of the system resolver through getaddrinfo and turns its reply into a
 * LookupAnswer. Each returned entry becomes an IPv4 or IPv6 address, and each error code becomes
 * one of the lookup statuses.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "base/fd_linux.h"
#include "probe/resolve.h"

namespace vexo::probe {

namespace {

// Copies the raw address bytes in network order. Returns nothing for a null sockaddr or for a
// family other than IPv4 and IPv6, so such entries are dropped.
std::optional<netinfo::IpAddress> decode(int family, const sockaddr* raw) {
  if (!raw) return std::nullopt;
  if (family == AF_INET) {
    netinfo::Ipv4 ip;
    std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(raw)->sin_addr, 4);
    return netinfo::IpAddress::v4(ip);
  }
  if (family == AF_INET6) {
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(raw)->sin6_addr, 16);
    return netinfo::IpAddress::v6(bytes);
  }
  return std::nullopt;
}

}  // namespace

LookupAnswer detail::systemLookup(const std::string& host) {
  addrinfo hints{};
  // Asks for both families; resolveIPv4 keeps only the IPv4 ones later.
  hints.ai_family = AF_UNSPEC;
  // One entry per address instead of one per socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  // Saved at once because the calls below may change errno; it is only read for EAI_SYSTEM.
  int savedErrno = errno;
  LookupAnswer answer;
  switch (status) {
    case 0:
      answer.status = LookupStatus::Found;
      for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (auto address = decode(entry->ai_family, entry->ai_addr))
          answer.addresses.push_back(*address);
      }
      ::freeaddrinfo(list);
      return answer;
    case EAI_NONAME:
      answer.status = LookupStatus::NoSuchHost;
      return answer;
    // These codes mean the name exists but has no address of a wanted family.
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      answer.status = LookupStatus::NoAddress;
      return answer;
    case EAI_SYSTEM:
      answer.detail = posix::errnoText(savedErrno);
      return answer;
    // The status stays Failed, its default, with the resolver's text for the code.
    default:
      answer.detail = ::gai_strerror(status);
      return answer;
  }
}

}  // namespace vexo::probe
