#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"

// What this computer's addresses are: one collection of local information
// plus the public address. Its words are made in render/info.h.
namespace vexo::netinfo {

// Names one piece of information in an error dictionary.
using Field = std::string;
inline const Field kFieldLocal = "local";
inline const Field kFieldPublic = "public";
inline const Field kFieldGatewayMAC = "gateway_mac";

// Per-field errors; empty until the first error is recorded, and never
// holding an empty error.
using ErrorMap = std::map<Field, Error>;

void setErr(ErrorMap& errs, const Field& field, const Error& error);

// An error that says a short message and whose cause holds the details,
// for a row that shows the message and a tooltip that shows all.
Error userErr(Message message, Error cause);

struct Adapter {
  std::uint32_t IfIndex = 0;
  std::string Name;  // The friendly name the system shows.
  std::string Desc;  // The model.
  std::string MAC;   // As formatMAC writes it; empty when there is none.
  std::vector<std::string> IPs;
  std::string GatewayIP;
  std::string GatewayMAC;
  std::vector<std::string> DNS;
  bool Primary = false;  // Carries the default route: the Internet adapter.
  ErrorMap Errs;

  void setErr(const Field& field, const Error& error) { netinfo::setErr(Errs, field, error); }
};

struct Info {
  std::string Hostname;
  // The connected adapters; the primary one, when there is one, first.
  std::vector<Adapter> Adapters;
  std::string PublicIP;
  ErrorMap Errs;
  std::chrono::system_clock::time_point CollectedAt;

  void setErr(const Field& field, const Error& error) { netinfo::setErr(Errs, field, error); }
  // Records the outcome of a public address lookup.
  void SetPublic(std::string address, const Error& error);

  // The first adapter when it is the primary one; null otherwise.
  const Adapter* Primary() const;
  // The primary adapter's first address; empty without one.
  std::string PrimaryIP() const;
};

// The text as a list of one, or an empty list for an empty text.
std::vector<std::string> nonEmpty(const std::string& text);

}  // namespace vexo::netinfo
