#include "netinfo/info.h"

#include "base/clock.h"
#include "base/format.h"
#include "i18n/i18n.h"

namespace vexo::netinfo {
namespace {

void field(std::string& out, std::string_view key, const std::string& value) {
  out += i18n::T("common.field", i18n::T(key), value);
  out += '\n';
}

}  // namespace

void setErr(ErrorMap& errs, const Field& field, const Error& error) {
  if (!error) return;
  errs[field] = error;
}

Error userErr(std::string msg, Error err) {
  return Error::make(std::move(msg), ErrorKind::Generic, std::move(err));
}

std::string textNone() {
  return i18n::T("common.none");
}

std::string joinOr(const std::vector<std::string>& items, const std::string& fallback) {
  if (items.empty()) return fallback;
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

std::vector<std::string> nonEmpty(const std::string& text) {
  if (text.empty()) return {};
  return {text};
}

std::string display(const std::string& value, const ErrorMap& errs, const Field& field) {
  if (!value.empty()) return value;
  auto it = errs.find(field);
  if (it != errs.end()) return i18n::T("common.unavailable_err", it->second.text());
  return i18n::T("common.unavailable");
}

std::string errDetail(const ErrorMap& errs, const Field& field) {
  auto it = errs.find(field);
  if (it == errs.end()) return {};
  std::string detail = it->second.text();
  if (Error cause = it->second.unwrap()) detail += "\n" + cause.text();
  return detail;
}

std::string Adapter::TabTitle() const {
  return Primary ? "★ " + Name : Name;
}

std::string Adapter::IPText() const {
  return joinOr(IPs, i18n::T("adapter.no_ipv4"));
}

std::string Adapter::DescText() const {
  return Desc.empty() ? Name : Desc;
}

std::string Adapter::MACText() const {
  return joinOr(nonEmpty(MAC), textNone());
}

std::string Adapter::GatewayText() const {
  return joinOr(nonEmpty(GatewayIP), textNone());
}

std::string Adapter::GatewayMACText() const {
  if (GatewayIP.empty()) return textNone();
  return display(GatewayMAC, Errs, kFieldGatewayMAC);
}

std::string Adapter::DNSText() const {
  return joinOr(DNS, textNone());
}

std::string Adapter::ErrDetail(const Field& field) const {
  return errDetail(Errs, field);
}

void Info::SetPublic(std::string address, const Error& error) {
  PublicIP = std::move(address);
  Errs.erase(kFieldPublic);
  setErr(kFieldPublic, error);
}

const Adapter* Info::Primary() const {
  if (!Adapters.empty() && Adapters.front().Primary) return &Adapters.front();
  return nullptr;
}

std::string Info::PrimaryIP() const {
  const Adapter* primary = Primary();
  if (!primary || primary->IPs.empty()) return {};
  return primary->IPs.front();
}

std::string Info::PublicText() const {
  return display(PublicIP, Errs, kFieldPublic);
}

std::string Info::Text(std::string_view title) const {
  std::string out = textf("[%s] %s", title, formatDateTime(toLocalTime(CollectedAt)));
  out += '\n';
  field(out, "row.host", Hostname);
  field(out, "row.public", PublicText());
  if (!Primary()) field(out, "row.public_adapter", display("", Errs, kFieldLocal));
  if (Adapters.empty()) {
    out += '\n';
    out += i18n::T("adapter.none");
    out += '\n';
    return out;
  }
  for (const Adapter& a : Adapters) {
    out += '\n';
    out += a.Primary ? i18n::T("adapter.primary", a.Name) : a.Name;
    out += '\n';
    field(out, "row.local_ip", a.IPText());
    field(out, "row.adapter", a.DescText());
    field(out, "row.mac", a.MACText());
    field(out, "row.gw_ip", a.GatewayText());
    field(out, "row.gw_mac", a.GatewayMACText());
    field(out, "row.dns", a.DNSText());
  }
  return out;
}

}  // namespace vexo::netinfo
