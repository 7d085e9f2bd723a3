#pragma once

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <vector>

#include "base/error.h"
#include "netinfo/local.h"

// The reading of the adapter table on Windows, whose size the system only
// tells when a buffer turns out too small.
namespace vexo::netinfo::detail {

// One call of GetAdaptersAddresses with the collection's family and flags,
// so that the reading can be tried on scripted answers.
class AdapterAddressesCall {
 public:
  virtual ~AdapterAddressesCall() = default;
  // Fills the buffer of `size` bytes and returns the system's status; on
  // ERROR_BUFFER_OVERFLOW `size` is the size the table needs.
  virtual ULONG call(IP_ADAPTER_ADDRESSES* buffer, ULONG& size) = 0;
};

// The first buffer's size, as the documentation suggests, and how many
// times the table is asked for: it may grow between two calls.
inline constexpr ULONG kFirstAdapterBufferSize = 15 * 1024;
inline constexpr int kAdapterReadAttempts = 3;

// Reads the whole adapter table, each time into a buffer of the size the
// last call asked for. The error names GetAdaptersAddresses.
WithError<std::vector<SystemAdapter>> readAdapterAddresses(AdapterAddressesCall& call);

// The system's interface type and operational state as the collection's
// own kinds and states.
AdapterKind adapterKind(IFTYPE type);
AdapterState adapterState(IF_OPER_STATUS status);

}  // namespace vexo::netinfo::detail
