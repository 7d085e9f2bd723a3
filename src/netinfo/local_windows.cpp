/*
 * Gathers the local machine's network facts on Windows: the IPv4 adapter table as SystemAdapter
 * records, the source address and interface the routing table picks for a destination, an ARP
 * lookup, and the host name. readAdapterAddresses runs the buffer-sizing loop through an
 * AdapterAddressesCall, then toRecord converts each adapter entry, and decodeList walks its linked
 * address lists. SendARP is resolved once and kept for the life of the process. If that binding
 * fails, each ARP reply reports the failure and the other queries still work. NewLocalSystem hands
 * out the WindowsSystem that ties these together.
 */
#include "netinfo/local_windows.h"

#include <cstring>
#include <vector>

#include "base/format.h"
#include "base/win_util_windows.h"
#include "base/winsock_windows.h"
#include "netinfo/sendarp_result.h"

namespace vexo::netinfo {
namespace {

constexpr ULONG kAdapterFlags =
    GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_INCLUDE_GATEWAYS;  // 0x86

// Decodes a socket address the system lists; none for other families or
// short lengths.
std::optional<IpAddress> decode(const SOCKET_ADDRESS& address) {
  const sockaddr* raw = address.lpSockaddr;
  if (!raw) return std::nullopt;
  // 16 and 28 are the sizes of sockaddr_in and sockaddr_in6, so the casts below never read past
  // the length the system reported.
  if (raw->sa_family == AF_INET && address.iSockaddrLength >= 16) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(raw);
    Ipv4 v4;
    // The bytes are copied as they lie in the structure, in network order, so bytes[0] is the
    // first octet.
    std::memcpy(v4.bytes.data(), &in->sin_addr, 4);
    return IpAddress::v4(v4);
  }
  if (raw->sa_family == AF_INET6 && address.iSockaddrLength >= 28) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(raw);
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &in6->sin6_addr, 16);
    return IpAddress::v6(bytes);
  }
  return std::nullopt;
}

// Serves the unicast, DNS server and gateway lists alike, since each entry type has Next and
// Address. An entry that does not decode is skipped and does not end the list.
template <class Entry>
std::vector<IpAddress> decodeList(const Entry* first) {
  std::vector<IpAddress> out;
  for (const Entry* e = first; e; e = e->Next) {
    if (auto a = decode(e->Address)) out.push_back(*a);
  }
  return out;
}

SystemAdapter toRecord(const IP_ADAPTER_ADDRESSES& a) {
  SystemAdapter r;
  r.IfIndex = a.IfIndex;
  // A null name becomes an empty string instead of being narrowed.
  r.FriendlyName = a.FriendlyName ? win::narrow(a.FriendlyName) : std::string();
  r.Description = a.Description ? win::narrow(a.Description) : std::string();
  // PhysicalAddress is an array of MAX_ADAPTER_ADDRESS_LENGTH (8) bytes, so the clamp keeps the
  // copy inside it whatever length is reported.
  ULONG length = a.PhysicalAddressLength > 8 ? 8 : a.PhysicalAddressLength;
  r.PhysicalAddress.assign(a.PhysicalAddress, a.PhysicalAddress + length);
  r.Unicast = decodeList(a.FirstUnicastAddress);
  r.Dns = decodeList(a.FirstDnsServerAddress);
  r.Gateways = decodeList(a.FirstGatewayAddress);
  r.Kind = detail::adapterKind(a.IfType);
  r.State = detail::adapterState(a.OperStatus);
  return r;
}

class SystemAdapterAddresses : public detail::AdapterAddressesCall {
 public:
  ULONG call(IP_ADAPTER_ADDRESSES* buffer, ULONG& size) override {
    // The system updates `size` in place, which is how readAdapterAddresses learns the size for
    // its next attempt.
    return ::GetAdaptersAddresses(AF_INET, kAdapterFlags, nullptr, buffer, &size);
  }
};

using win::Socket;

sockaddr_in socketAddress(Ipv4 address, std::uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  // htons puts the port in network order. The address bytes are already in that order.
  in.sin_port = htons(port);
  std::memcpy(&in.sin_addr, address.bytes.data(), 4);
  return in;
}

using SendArpFn = DWORD(WINAPI*)(IPAddr, IPAddr, PVOID, PULONG);

// SendARP is bound by name when first used, so that a system without it
// still runs everything else.
struct ArpBinding {
  SendArpFn function = nullptr;
  Error error;
};

// Built on the first call. A function-local static is initialised once even when threads race. The
// library handle is never freed, so the function pointer stays valid. LOAD_LIBRARY_SEARCH_SYSTEM32
// limits the search to the system directory.
const ArpBinding& sendArpBinding() {
  // Never destroyed: a collection that the program's end did not wait for
  // may still use it while the process exits.
  static const ArpBinding& binding = *new ArpBinding([] {
    ArpBinding b;
    HMODULE library = ::LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) {
      b.error = errorf("iphlpapi.dll: %s", win::errorText(::GetLastError()));
      return b;
    }
    b.function =
        reinterpret_cast<SendArpFn>(reinterpret_cast<void*>(::GetProcAddress(library, "SendARP")));
    if (!b.function) b.error = errorf("SendARP: %s", win::errorText(::GetLastError()));
    return b;
  }());
  return binding;
}

class WindowsSystem : public LocalSystem {
 public:
  WithError<std::vector<SystemAdapter>> readAdapters() override {
    SystemAdapterAddresses call;
    return detail::readAdapterAddresses(call);
  }

  std::optional<IpAddress> routeSource(Ipv4 destination, std::uint16_t port) override {
    // Each failure on this path yields no address rather than an error.
    if (win::startSockets()) return std::nullopt;
    Socket s(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (s.get() == INVALID_SOCKET) return std::nullopt;
    sockaddr_in to = socketAddress(destination, port);
    // Connecting a UDP socket only asks the routing table; nothing is sent.
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
      return std::nullopt;
    // getsockname reports the local address the route chose for the connected socket.
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
      return std::nullopt;
    Ipv4 v4;
    std::memcpy(v4.bytes.data(), &local.sin_addr, 4);
    return IpAddress::v4(v4);
  }

  std::optional<std::uint32_t> bestInterface(Ipv4 destination) override {
    // Port 0: only the address matters to the route lookup.
    sockaddr_in to = socketAddress(destination, 0);
    DWORD index = 0;
    if (::GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&to), &index) != NO_ERROR)
      return std::nullopt;
    return index;
  }

  ArpReply sendArp(Ipv4 address) override {
    ArpReply reply;
    const ArpBinding& binding = sendArpBinding();
    if (!binding.function) {
      reply.unavailable = binding.error;
      return reply;
    }
    IPAddr destination;
    std::memcpy(&destination, address.bytes.data(), 4);
    // Two ULONGs give the 8-byte buffer. `length` goes in as its size and comes back as the number
    // of bytes written. Source 0 lets the system pick the sending address.
    ULONG mac[2] = {0, 0};
    ULONG length = 8;
    DWORD rc = binding.function(destination, 0, mac, &length);
    // classifySendArp decides from the status and length. NoReply returns a reply with neither
    // failure nor address.
    switch (classifySendArp(rc, length)) {
      case SendArpResult::NoReply:
        return reply;
      case SendArpResult::Failed:
        reply.failure = Error::make(win::errorText(rc));
        return reply;
      case SendArpResult::Answered:
        break;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(mac);
    // Clamped to the 8-byte buffer.
    reply.hardwareAddress.assign(bytes, bytes + (length > 8 ? 8 : length));
    return reply;
  }

  std::string hostName() override {
    // With a null buffer the call fails but sets `size` to the length needed, including the
    // terminating zero. The second call sets it to the length without the zero, so the resize
    // drops that zero.
    DWORD size = 0;
    ::GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    if (size == 0) return {};
    std::wstring name(size, L'\0');
    if (!::GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size)) return {};
    name.resize(size);
    return win::narrow(name);
  }
};

}  // namespace

namespace detail {

AdapterKind adapterKind(IFTYPE type) {
  switch (type) {
    case IF_TYPE_SOFTWARE_LOOPBACK:
      return AdapterKind::Loopback;
    case IF_TYPE_ETHERNET_CSMACD:
      return AdapterKind::Ethernet;
    case IF_TYPE_PPP:
      return AdapterKind::Ppp;
    case IF_TYPE_TUNNEL:
      return AdapterKind::Tunnel;
    default:
      return AdapterKind::Other;
  }
}

AdapterState adapterState(IF_OPER_STATUS status) {
  // Every status other than up counts as Down.
  return status == IfOperStatusUp ? AdapterState::Up : AdapterState::Down;
}

// Each attempt allocates what the previous call reported. For example, the first 15360 bytes give
// (15360+7)/8+1 = 1921 ULONGLONGs. If every attempt overflows, the coded error is returned.
// ERROR_NO_DATA gives an empty list with no error.
WithError<std::vector<SystemAdapter>> readAdapterAddresses(AdapterAddressesCall& call) {
  ULONG size = kFirstAdapterBufferSize;
  for (int attempt = 0; attempt < kAdapterReadAttempts; ++attempt) {
    // ULONGLONG storage, aligned as the structures need.
    std::vector<ULONGLONG> buffer((size + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG) + 1);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    const ULONG rc = call.call(first, size);
    if (rc == ERROR_BUFFER_OVERFLOW) continue;
    if (rc == ERROR_NO_DATA) return {{}, {}};  // No adapters at all.
    if (rc != NO_ERROR) {
      return {{}, errorf("GetAdaptersAddresses: %w", Error::make(win::errorText(rc)))};
    }
    std::vector<SystemAdapter> records;
    // The Next pointers point into `buffer`, so every entry is converted to owned strings and
    // vectors before the buffer is freed.
    for (const IP_ADAPTER_ADDRESSES* a = first; a; a = a->Next)
      records.push_back(toRecord(*a));
    return {std::move(records), {}};
  }
  return {{}, Error::coded(say("net.buffer"))};
}

}  // namespace detail

std::unique_ptr<LocalSystem> NewLocalSystem() {
  return std::make_unique<WindowsSystem>();
}

}  // namespace vexo::netinfo
