#include "probe/icmp_windows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/format.h"
#include "probe/icmp_detail.h"

namespace vexo::probe {

namespace icmp {

std::uint32_t statusCode(const EchoRecord& record) {
  if (record.replies > 0) return record.status;
  return record.lastError != 0 ? record.lastError : IP_GENERAL_FAILURE;
}

UnreachableReason unreachableReason(std::uint32_t status) {
  switch (status) {
    case IP_DEST_NET_UNREACHABLE:
      return UnreachableReason::Network;
    case IP_DEST_HOST_UNREACHABLE:
      return UnreachableReason::Host;
    case IP_DEST_PROT_UNREACHABLE:
      return UnreachableReason::Protocol;
    default:
      return UnreachableReason::Port;
  }
}

EchoOutcome classify(const EchoRecord& record) {
  const std::uint32_t code = statusCode(record);
  EchoOutcome outcome;
  if (!record.address.isUnspecified()) outcome.from = record.address;
  outcome.roundTrip = std::chrono::milliseconds(record.roundTripMs);
  outcome.replyTTL = record.ttl;
  if (code == IP_SUCCESS) {
    outcome.kind = EchoKind::Reply;
  } else if (code >= IP_DEST_NET_UNREACHABLE && code <= IP_DEST_PORT_UNREACHABLE) {
    outcome.kind = EchoKind::Unreachable;
    outcome.reason = unreachableReason(code);
  } else if (code == IP_TTL_EXPIRED_TRANSIT || code == IP_TTL_EXPIRED_REASSEM) {
    outcome.kind = EchoKind::TTLExpired;
  } else if (record.replies == 0 && code != IP_REQ_TIMED_OUT && code != IP_GENERAL_FAILURE) {
    // No echo was made; the other fields mean nothing then.
    EchoOutcome failed;
    failed.error = Error::coded(say("icmp.error", code));
    return failed;
  } else {
    outcome.kind = EchoKind::Timeout;
    outcome.from.reset();
  }
  return outcome;
}

}  // namespace icmp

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
  // several threads at the same moment. Never destroyed: an echo's thread
  // may still be in the system's call while the process exits.
  static const IcmpBinding& binding = *new IcmpBinding([] {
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
  }());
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

// The echo itself, waited for on the calling thread: IcmpSendEcho on a
// handle of its own.
EchoOutcome blockingEcho(netinfo::Ipv4 address, int ttl, std::chrono::nanoseconds limit);

// The outcome of a reply buffer that the system has filled in.
EchoOutcome outcomeOf(const unsigned char* reply, DWORD replies, DWORD lastError) {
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

// How long past its own time-out an echo may stay without its outcome
// before it counts as timed out all the same, so that an echo the system
// never finishes cannot hold up a trace.
constexpr std::chrono::milliseconds kOverdue{1000};

// What the echoes of a batch hand back, shared with the threads that make
// them: those may outlive the batch.
struct Finished {
  std::mutex mutex;
  std::deque<EchoBatch::Done> done;
  win::Handle ready;  // Set while `done` holds an outcome.
};

// Echoes to one destination in flight together: each one is the echo that
// ping makes (IcmpSendEcho on a handle of its own), on a thread of its own,
// and the batch waits for the first to finish and the token at once.
//
// Not IcmpSendEcho2 with an event per request: under Wine 8 the
// asynchronous requests of one trace, finished in the process on the
// thread that sent them, left a later trace waiting for ever unless that
// thread waited for every one of them, and even then the window program
// crashed after a Stop. The synchronous echo has none of that.
class WindowsEchoBatch : public EchoBatch {
 public:
  explicit WindowsEchoBatch(netinfo::Ipv4 destination)
      : destination_(destination), finished_(std::make_shared<Finished>()) {
    finished_->ready.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }

  void send(int tag, int ttl, std::chrono::nanoseconds limit) override {
    if (!finished_->ready.valid()) {
      early_.push_back({tag, failure(errorf("CreateEvent: %s", win::errorText(::GetLastError())))});
      return;
    }
    const auto overdue =
        Clock::now() + std::chrono::milliseconds(icmp::waitMillis(limit)) + kOverdue;
    try {
      std::thread([finished = finished_, address = destination_, tag, ttl, limit] {
        EchoOutcome outcome = blockingEcho(address, ttl, limit);
        std::lock_guard lock(finished->mutex);
        finished->done.push_back({tag, std::move(outcome)});
        ::SetEvent(finished->ready.get());
      }).detach();
    } catch (const std::system_error& e) {
      early_.push_back({tag, failure(errorf("thread: %s", e.what()))});
      return;
    }
    overdue_.emplace_back(tag, overdue);
  }

  std::optional<Done> next(Clock::time_point until, const CancelToken* token) override {
    win::Handle canceled;
    CancelRegistration registration;
    for (;;) {
      if (auto done = take()) return done;
      if (token && token->done()) return std::nullopt;
      if (token && !canceled.valid()) {
        // The callback may run on any thread; it only sets the event, and
        // the registration is dropped before the event is closed.
        canceled.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (canceled.valid())
          registration = token->onCancel([event = canceled.get()] { ::SetEvent(event); });
      }
      HANDLE events[2] = {finished_->ready.get(), canceled.get()};
      const DWORD count = canceled.valid() ? 2 : 1;
      const Clock::time_point now = Clock::now();
      Clock::time_point wakeAt = until;
      for (const auto& [tag, overdue] : overdue_)
        wakeAt = std::min(wakeAt, overdue);
      DWORD wait = INFINITE;
      if (wakeAt != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count();
        wait = static_cast<DWORD>(std::clamp<std::int64_t>(left, 0, INFINITE - 1));
      }
      const DWORD woke = ::WaitForMultipleObjects(count, events, FALSE, wait);
      if (woke == WAIT_TIMEOUT && Clock::now() >= until && !anyOverdue(Clock::now()))
        return std::nullopt;
      if (woke == WAIT_FAILED) ::Sleep(1);  // Rather than spin.
    }
  }

 private:
  bool anyOverdue(Clock::time_point now) const {
    return std::any_of(overdue_.begin(), overdue_.end(),
                       [&](const auto& entry) { return now >= entry.second; });
  }

  // The next outcome: one known at once, one a thread finished (unless its
  // echo has been given out as timed out already), or the time-out of an
  // echo overdue.
  std::optional<Done> take() {
    if (!early_.empty()) {
      Done done = std::move(early_.front());
      early_.pop_front();
      return done;
    }
    {
      std::lock_guard lock(finished_->mutex);
      while (!finished_->done.empty()) {
        Done done = std::move(finished_->done.front());
        finished_->done.pop_front();
        if (finished_->done.empty()) ::ResetEvent(finished_->ready.get());
        const auto it = std::find_if(overdue_.begin(), overdue_.end(),
                                     [&](const auto& entry) { return entry.first == done.tag; });
        if (it == overdue_.end()) continue;  // Given out as timed out.
        overdue_.erase(it);
        return done;
      }
    }
    const Clock::time_point now = Clock::now();
    for (auto it = overdue_.begin(); it != overdue_.end(); ++it) {
      if (now >= it->second) {
        Done done{it->first, icmp::timedOut()};
        overdue_.erase(it);
        return done;
      }
    }
    return std::nullopt;
  }

  netinfo::Ipv4 destination_;
  std::shared_ptr<Finished> finished_;
  std::deque<Done> early_;
  // The echoes in flight, with the time past which they count as timed out.
  std::vector<std::pair<int, Clock::time_point>> overdue_;
};

}  // namespace

std::unique_ptr<EchoBatch> icmpEchoBatch(netinfo::Ipv4 address) {
  return std::make_unique<WindowsEchoBatch>(address);
}

EchoOutcome icmpEchoImpl(netinfo::Ipv4 address, int ttl, std::chrono::nanoseconds limit,
                         const CancelToken* token) {
  if (!token) return blockingEcho(address, ttl, limit);
  if (token->done()) return icmp::timedOut();
  // The echo runs on a thread of its own, which keeps the request and reply
  // buffers until the system is done with them; this thread waits for its
  // outcome or the token's end, whichever comes first, and an echo left
  // behind ends with its own time-out.
  auto shared = std::make_shared<Finished>();
  shared->ready.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!shared->ready.valid())
    return failure(errorf("CreateEvent: %s", win::errorText(::GetLastError())));
  try {
    std::thread([shared, address, ttl, limit] {
      EchoOutcome outcome = blockingEcho(address, ttl, limit);
      std::lock_guard lock(shared->mutex);
      shared->done.push_back({0, std::move(outcome)});
      ::SetEvent(shared->ready.get());
    }).detach();
  } catch (const std::system_error& e) {
    return failure(errorf("thread: %s", e.what()));
  }
  // The callback may run on any thread; it only sets the event, and the
  // registration is dropped before the event is closed.
  win::Handle canceled(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  CancelRegistration registration;
  if (canceled.valid())
    registration = token->onCancel([event = canceled.get()] { ::SetEvent(event); });
  HANDLE events[2] = {shared->ready.get(), canceled.get()};
  const auto wait = std::chrono::milliseconds(icmp::waitMillis(limit)) + kOverdue;
  ::WaitForMultipleObjects(canceled.valid() ? 2 : 1, events, FALSE,
                           static_cast<DWORD>(std::min<std::int64_t>(wait.count(), INFINITE - 1)));
  registration = {};
  std::lock_guard lock(shared->mutex);
  if (!shared->done.empty()) return std::move(shared->done.front().outcome);
  return icmp::timedOut();
}

namespace {

EchoOutcome blockingEcho(netinfo::Ipv4 address, int ttl, std::chrono::nanoseconds limit) {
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
  return outcomeOf(reply, replies, lastError);
}

}  // namespace

}  // namespace vexo::probe
