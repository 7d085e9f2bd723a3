#include "base/win_util_windows.h"

#include <ipexport.h>

#include <cstddef>
#include <cstring>

#include "base/format.h"
#include "probe/icmp.h"
#include "probe/icmp_detail.h"

namespace vexo::probe {

namespace {

// The option record handed over with every request, laid out exactly as
// the system's IP_OPTION_INFORMATION.
struct IpOptionInformation {
  std::uint8_t Ttl = 0;
  std::uint8_t Tos = 0;
  std::uint8_t Flags = 0;
  std::uint8_t OptionsSize = 0;
  unsigned char* OptionsData = nullptr;
};
static_assert(sizeof(IpOptionInformation) == sizeof(IP_OPTION_INFORMATION));
static_assert(offsetof(IpOptionInformation, Ttl) == offsetof(IP_OPTION_INFORMATION, Ttl));
static_assert(offsetof(IpOptionInformation, Tos) == offsetof(IP_OPTION_INFORMATION, Tos));
static_assert(offsetof(IpOptionInformation, Flags) == offsetof(IP_OPTION_INFORMATION, Flags));
static_assert(offsetof(IpOptionInformation, OptionsSize) ==
              offsetof(IP_OPTION_INFORMATION, OptionsSize));
static_assert(offsetof(IpOptionInformation, OptionsData) ==
              offsetof(IP_OPTION_INFORMATION, OptionsData));

// Room for the reply record and the echoed data.
constexpr DWORD kReplySize = 32 + 104;
static_assert(sizeof(ICMP_ECHO_REPLY) <= kReplySize);

using IcmpCreateFileFn = HANDLE(WINAPI*)();
using IcmpSendEchoFn = DWORD(WINAPI*)(HANDLE, IPAddr, LPVOID, WORD, IpOptionInformation*, LPVOID,
                                      DWORD, DWORD);
using IcmpCloseHandleFn = BOOL(WINAPI*)(HANDLE);

// The ICMP functions are bound by name on the first echo, so a program
// that never pings loads nothing for it.
struct IcmpBinding {
  IcmpCreateFileFn createFile = nullptr;
  IcmpSendEchoFn sendEcho = nullptr;
  IcmpCloseHandleFn closeHandle = nullptr;
  Error error;
};

template <class Fn>
Error bind(HMODULE library, const char* name, Fn& function) {
  function = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
  if (function) return {};
  return errorf("%s: %s", name, win::errorText(::GetLastError()));
}

const IcmpBinding& icmpBinding() {
  // A function-local static is made once, even when echoes start on
  // several threads at the same moment.
  static const IcmpBinding binding = [] {
    IcmpBinding b;
    HMODULE library = ::LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) {
      b.error = errorf("iphlpapi.dll: %s", win::errorText(::GetLastError()));
      return b;
    }
    b.error = bind(library, "IcmpSendEcho", b.sendEcho);
    if (!b.error) b.error = bind(library, "IcmpCreateFile", b.createFile);
    if (!b.error) b.error = bind(library, "IcmpCloseHandle", b.closeHandle);
    return b;
  }();
  return binding;
}

// Closes an ICMP handle on every way out.
class IcmpHandle {
 public:
  IcmpHandle(HANDLE handle, IcmpCloseHandleFn close) : handle_(handle), close_(close) {}
  IcmpHandle(const IcmpHandle&) = delete;
  IcmpHandle& operator=(const IcmpHandle&) = delete;
  ~IcmpHandle() { close_(handle_); }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
  IcmpCloseHandleFn close_;
};

EchoOutcome failure(Error error) {
  EchoOutcome outcome;
  outcome.error = std::move(error);
  return outcome;
}

}  // namespace

EchoOutcome icmpEchoImpl(netinfo::Ipv4 address, int ttl, std::chrono::nanoseconds limit) {
  const IcmpBinding& icmp = icmpBinding();
  if (icmp.error) return failure(icmp.error);

  HANDLE created = icmp.createFile();
  if (created == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    return failure(errorf("IcmpCreateFile\uFF1A%w", Error::make(win::errorText(code))));
  }
  IcmpHandle handle(created, icmp.closeHandle);

  IpOptionInformation options;
  options.Ttl = static_cast<std::uint8_t>(ttl & 0xff);
  alignas(ICMP_ECHO_REPLY) unsigned char reply[kReplySize] = {};
  unsigned char payload[kEchoPayload.size()];
  std::memcpy(payload, kEchoPayload.data(), sizeof payload);
  IPAddr destination = 0;
  std::memcpy(&destination, address.bytes.data(), sizeof destination);

  const DWORD replies = icmp.sendEcho(handle.get(), destination, payload, sizeof payload, &options,
                                      reply, kReplySize, icmp::waitMillis(limit));
  // Read at once, before any other call can change it.
  const DWORD lastError = replies == 0 ? ::GetLastError() : 0;

  ICMP_ECHO_REPLY first;
  std::memcpy(&first, reply, sizeof first);
  icmp::EchoRecord record;
  record.replies = replies;
  record.lastError = lastError;
  record.status = first.Status;
  std::memcpy(record.address.bytes.data(), &first.Address, 4);
  record.roundTripMs = first.RoundTripTime;
  record.ttl = first.Options.Ttl;
  return icmp::classify(record);
}

}  // namespace vexo::probe
