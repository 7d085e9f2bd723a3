/*
 * Turns this computer's network information into texts in the current language, each looked up by
 * an i18n key. joinOr and valueText provide the fallbacks: a fixed word for an empty list, or
 * "unavailable" together with the field's recorded error. infoText builds the report from a header
 * with the local collection time, host and public address. One block of field lines follows for
 * each adapter.
 */
#include "render/info.h"

#include "base/clock.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "render/words.h"

namespace vexo::render {
namespace {

void field(std::string& out, std::string_view key, const std::string& value) {
  // The key is translated first and then set, with the value, into the shared "common.field"
  // pattern; each field takes one line.
  out += i18n::T("common.field", i18n::T(key), value);
  out += '\n';
}

}  // namespace

std::string noneText() {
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

std::string valueText(const std::string& value, const netinfo::ErrorMap& errs,
                      const netinfo::Field& field) {
  if (!value.empty()) return value;
  auto it = errs.find(field);
  // The error is consulted only when the value is empty, so a present value hides any recorded
  // error.
  if (it != errs.end()) return i18n::T("common.unavailable_err", words(it->second));
  return i18n::T("common.unavailable");
}

std::string errorDetail(const netinfo::ErrorMap& errs, const netinfo::Field& field) {
  auto it = errs.find(field);
  if (it == errs.end()) return {};
  std::string detail = words(it->second);
  // Appended piece by piece: the chained form trips a false -Wrestrict
  // warning of GCC 12.
  if (Error cause = it->second.unwrap()) {
    detail += '\n';
    detail += words(cause);
  }
  return detail;
}

std::string adapterTabTitle(const netinfo::Adapter& adapter) {
  return adapter.Primary ? "★ " + adapter.Name : adapter.Name;
}

std::string adapterIPText(const netinfo::Adapter& adapter) {
  return joinOr(adapter.IPs, i18n::T("adapter.no_ipv4"));
}

std::string adapterDescText(const netinfo::Adapter& adapter) {
  return adapter.Desc.empty() ? adapter.Name : adapter.Desc;
}

std::string adapterMACText(const netinfo::Adapter& adapter) {
  return joinOr(netinfo::nonEmpty(adapter.MAC), noneText());
}

std::string adapterGatewayText(const netinfo::Adapter& adapter) {
  return joinOr(netinfo::nonEmpty(adapter.GatewayIP), noneText());
}

std::string adapterGatewayMACText(const netinfo::Adapter& adapter) {
  // Without a gateway address, the gateway MAC reads as none instead of unavailable.
  if (adapter.GatewayIP.empty()) return noneText();
  return valueText(adapter.GatewayMAC, adapter.Errs, netinfo::kFieldGatewayMAC);
}

std::string adapterDNSText(const netinfo::Adapter& adapter) {
  return joinOr(adapter.DNS, noneText());
}

std::string publicText(const netinfo::Info& info) {
  return valueText(info.PublicIP, info.Errs, netinfo::kFieldPublic);
}

std::string infoText(const netinfo::Info& info, std::string_view title) {
  std::string out = textf("[%s] %s", title, formatDateTime(toLocalTime(info.CollectedAt)));
  out += '\n';
  field(out, "row.host", info.Hostname);
  field(out, "row.public", publicText(info));
  // With no primary adapter, the value passed is empty, so the row always reads unavailable, with
  // the local field's error when one was recorded.
  if (!info.Primary())
    field(out, "row.public_adapter", valueText("", info.Errs, netinfo::kFieldLocal));
  // With no adapters, the report ends after the header rows with a single "none" line.
  if (info.Adapters.empty()) {
    out += '\n';
    out += i18n::T("adapter.none");
    out += '\n';
    return out;
  }
  for (const netinfo::Adapter& a : info.Adapters) {
    out += '\n';
    out += a.Primary ? i18n::T("adapter.primary", a.Name) : a.Name;
    out += '\n';
    field(out, "row.local_ip", adapterIPText(a));
    field(out, "row.adapter", adapterDescText(a));
    field(out, "row.mac", adapterMACText(a));
    field(out, "row.gw_ip", adapterGatewayText(a));
    field(out, "row.gw_mac", adapterGatewayMACText(a));
    field(out, "row.dns", adapterDNSText(a));
  }
  return out;
}

}  // namespace vexo::render
