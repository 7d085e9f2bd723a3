/*
 * Helpers for the collected information: per-field error recording that ignores empty errors, a
 * short user-facing error that wraps its cause, and access to the primary adapter, which the
 * collection places first.
 */
#include "netinfo/info.h"

namespace vexo::netinfo {

void setErr(ErrorMap& errs, const Field& field, const Error& error) {
  if (!error) return;
  errs[field] = error;
}

Error userErr(Message message, Error cause) {
  return Error::coded(std::move(message), ErrorKind::Generic, std::move(cause));
}

std::vector<std::string> nonEmpty(const std::string& text) {
  if (text.empty()) return {};
  return {text};
}

// Erasing first means a successful lookup clears an error left by an earlier one.
void Info::SetPublic(std::string address, const Error& error) {
  PublicIP = std::move(address);
  Errs.erase(kFieldPublic);
  setErr(kFieldPublic, error);
}

// Only the front is checked; the collection puts the primary adapter there.
const Adapter* Info::Primary() const {
  if (!Adapters.empty() && Adapters.front().Primary) return &Adapters.front();
  return nullptr;
}

std::string Info::PrimaryIP() const {
  const Adapter* primary = Primary();
  if (!primary || primary->IPs.empty()) return {};
  return primary->IPs.front();
}

}  // namespace vexo::netinfo
