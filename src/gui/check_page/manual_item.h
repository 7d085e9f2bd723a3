#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/profile.h"

// The one item that a quick-test button makes of the typed host.
namespace vexo::gui {

struct HostPort {
  std::string host;
  std::string port;
  bool operator==(const HostPort&) const = default;
};

// Splits "host:port" or "[host]:port" at the last colon. Either part may be
// empty; none when the text has no colon or its brackets are misplaced.
std::optional<HostPort> splitHostPort(std::string_view text);

// A whole number: an optional sign and decimal digits, nothing else, within
// a signed 64-bit integer.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);

// Why a typed host makes no item.
enum class ManualRefusal {
  None,
  NeedHost,   // The host box is empty.
  TcpFormat,  // A tcp test without a readable host:port.
};

struct ManualItem {
  config::Check item;  // Normalised as item 1; valid only without a refusal.
  ManualRefusal refusal = ManualRefusal::None;
};

// The item of type `type` ("ping", "tracert", "dns" or "tcp") for the typed
// text. Tcp takes its port from the text; the other types drop a port.
// A port outside 1 to 65535 is not refused here: the item carries the
// problem and fails when run.
ManualItem manualItem(std::string_view type, std::string_view typed,
                      const config::CheckDefaults& defaults);

}  // namespace vexo::gui
