#include "probe/resolve.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "base/background.h"
#include "base/duration.h"
#include "base/format.h"

namespace vexo::probe {

using Clock = std::chrono::steady_clock;

namespace {

// What the caller and the worker of one lookup share. The worker may
// outlive the caller, so both hold it by shared pointer.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable changed;
  bool answered = false;
  bool tokenEnded = false;
  LookupAnswer answer;
};

constexpr std::string_view kNoIPv4Address = "no IPv4 address";

Error lookupError(std::string_view host, std::string_view reason, Error cause = {}) {
  return Error::make(textf("lookup %s: %s", host, reason), ErrorKind::NameLookup, std::move(cause));
}

Error timedOut(std::string_view host, Error why = {}) {
  return lookupError(host, "i/o timeout",
                     Error::make("i/o timeout", ErrorKind::NameLookupTimeout, std::move(why)));
}

// The reason is also the cause, so that the case can be told apart.
Error noIPv4Address(std::string_view host) {
  return lookupError(host, kNoIPv4Address,
                     Error::make(std::string(kNoIPv4Address), ErrorKind::NoIPv4Address));
}

// The error for a lookup that the token ended: its deadline counts as a
// time-out like the caller's own.
Error ended(std::string_view host, const Error& reason) {
  if (reason.is(ErrorKind::DeadlinePassed)) return timedOut(host, reason);
  return lookupError(host, "operation was canceled", reason);
}

WithError<std::vector<netinfo::IpAddress>> fromAnswer(std::string_view host, LookupAnswer answer) {
  std::vector<netinfo::IpAddress> unique;
  for (const netinfo::IpAddress& address : answer.addresses) {
    bool seen = std::any_of(unique.begin(), unique.end(), [&](const netinfo::IpAddress& u) {
      return u.isV6 == address.isV6 && u.bytes == address.bytes;
    });
    if (!seen) unique.push_back(address);
  }
  switch (answer.status) {
    case LookupStatus::Found:
      if (!unique.empty()) return {std::move(unique), {}};
      return {{}, noIPv4Address(host)};  // Only addresses of other families.
    case LookupStatus::NoSuchHost:
      return {
          {},
          lookupError(host, "no such host", Error::make("no such host", ErrorKind::NameNotFound))};
    case LookupStatus::NoAddress:
      return {{}, noIPv4Address(host)};
    case LookupStatus::Failed:
      break;
  }
  return {{}, lookupError(host, answer.detail.empty() ? "lookup failed" : answer.detail)};
}

bool isLookupKind(ErrorKind kind) {
  return kind == ErrorKind::NameLookup || kind == ErrorKind::NameNotFound ||
         kind == ErrorKind::NameLookupTimeout;
}

class SystemHostLookup : public HostLookup {
 public:
  LookupAnswer lookup(const std::string& host) const override { return detail::systemLookup(host); }
};

}  // namespace

std::shared_ptr<const HostLookup> systemHostLookup() {
  // Never destroyed: a thread still running as the program ends may still
  // ask for it.
  static const auto* lookup =
      new std::shared_ptr<const HostLookup>(std::make_shared<SystemHostLookup>());
  return *lookup;
}

WithError<std::vector<netinfo::Ipv4>> resolveIPv4(const CancelToken& token, std::string_view host,
                                                  Clock::time_point deadline,
                                                  std::shared_ptr<const HostLookup> lookup) {
  if (auto literal = netinfo::parseIpv4(host)) return {{*literal}, {}};
  // A host name never holds a colon, so this is IPv6, perhaps with a zone.
  if (host.find(':') != std::string_view::npos) {
    return {{}, Error::make(textf("address %s: address family not supported", host))};
  }
  auto all = resolveAll(token, host, deadline, std::move(lookup));
  if (all.error) return {{}, all.error};
  std::vector<netinfo::Ipv4> v4;
  for (const netinfo::IpAddress& a : all.value) {
    if (auto ip = a.asIpv4(); ip && std::find(v4.begin(), v4.end(), *ip) == v4.end())
      v4.push_back(*ip);
  }
  if (v4.empty()) return {{}, noIPv4Address(host)};
  return {std::move(v4), {}};
}

WithError<std::vector<netinfo::IpAddress>> resolveAll(const CancelToken& token,
                                                      std::string_view host,
                                                      Clock::time_point deadline,
                                                      std::shared_ptr<const HostLookup> lookup) {
  if (auto literal = netinfo::parseIpv4(host)) return {{netinfo::IpAddress::v4(*literal)}, {}};
  if (auto literal = netinfo::parseIpv6(host)) return {{netinfo::IpAddress::v6(*literal)}, {}};
  if (host.empty()) return fromAnswer(host, {LookupStatus::NoSuchHost, {}, {}});
  if (token.done()) return {{}, ended(host, token.reason())};
  if (Clock::now() >= deadline) return {{}, timedOut(host)};

  auto pending = std::make_shared<PendingLookup>();
  // The worker owns copies of everything it reads, so the caller may leave
  // at any time; the worker then ends on its own and its answer is dropped
  // with the last reference to the shared state.
  Error started = runInBackground([pending, lookup = std::move(lookup), name = std::string(host)] {
    LookupAnswer answer = lookup->lookup(name);
    {
      std::lock_guard lock(pending->mutex);
      pending->answer = std::move(answer);
      pending->answered = true;
    }
    pending->changed.notify_all();
  });
  if (started) return {{}, lookupError(host, started.text())};

  CancelRegistration registration = token.onCancel([pending] {
    {
      std::lock_guard lock(pending->mutex);
      pending->tokenEnded = true;
    }
    pending->changed.notify_all();
  });
  // The token's deadline ends the token through a timer; the wait does not
  // rely on that timer being on time.
  Clock::time_point until = deadline;
  if (auto own = token.deadline(); own && *own < until) until = *own;
  {
    std::unique_lock lock(pending->mutex);
    vexo::waitUntil(pending->changed, lock, until,
                    [&] { return pending->answered || pending->tokenEnded; });
    if (pending->answered) return fromAnswer(host, std::move(pending->answer));
  }
  if (token.done()) return {{}, ended(host, token.reason())};
  return {{}, timedOut(host)};
}

bool isNameLookupError(const Error& error) {
  return error.is(ErrorKind::NameLookup) || error.is(ErrorKind::NameNotFound) ||
         error.is(ErrorKind::NameLookupTimeout);
}

Error findNameLookupError(const Error& error) {
  for (Error e = error; e; e = e.unwrap()) {
    if (isLookupKind(e.kind())) return e;
  }
  // Only a joined error hides its parts from `unwrap`; it then stands for
  // the lookup error it holds.
  return isNameLookupError(error) ? error : Error{};
}

bool isNoIPv4AddressError(const Error& error) {
  return error.is(ErrorKind::NoIPv4Address);
}

}  // namespace vexo::probe
