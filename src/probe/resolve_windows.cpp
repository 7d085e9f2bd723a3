/*
 * Runs one blocking lookup through GetAddrInfoW and turns its reply into a LookupAnswer. The
 * socket library is started first. Each IPv4 or IPv6 entry becomes an address, and each error code
 * becomes a lookup status.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <memory>

#include "base/win_util_windows.h"
#include "probe/resolve.h"
#include "probe/socket.h"

namespace vexo::probe {

LookupAnswer detail::systemLookup(const std::string& host) {
  LookupAnswer answer;
  // GetAddrInfoW needs the socket library started. If that fails, the answer stays Failed and
  // carries that error's text.
  if (Error e = startSockets()) {
    answer.detail = e.text();
    return answer;
  }
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  // One entry per address instead of one per socket type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* list = nullptr;
  // The wide call needs the host in UTF-16.
  int status = ::GetAddrInfoW(win::widen(host).c_str(), nullptr, &hints, &list);
  switch (status) {
    case 0:
      answer.status = LookupStatus::Found;
      for (const ADDRINFOW* entry = list; entry; entry = entry->ai_next) {
        // Entries without an address, and families other than IPv4 and IPv6, are skipped.
        if (!entry->ai_addr) continue;
        if (entry->ai_family == AF_INET) {
          netinfo::Ipv4 ip;
          std::memcpy(ip.bytes.data(),
                      &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
          answer.addresses.push_back(netinfo::IpAddress::v4(ip));
        } else if (entry->ai_family == AF_INET6) {
          std::array<std::uint8_t, 16> bytes;
          std::memcpy(bytes.data(),
                      &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr, 16);
          answer.addresses.push_back(netinfo::IpAddress::v6(bytes));
        }
      }
      ::FreeAddrInfoW(list);
      return answer;
    // Mapped to the same statuses as on other platforms, so callers see one set of outcomes.
    case WSAHOST_NOT_FOUND:
      answer.status = LookupStatus::NoSuchHost;
      return answer;
    case WSANO_DATA:
      answer.status = LookupStatus::NoAddress;
      return answer;
    // The return value is the error code itself, so its system text becomes the detail while the
    // status stays Failed.
    default:
      answer.detail = win::errorText(static_cast<DWORD>(status));
      return answer;
  }
}

}  // namespace vexo::probe
