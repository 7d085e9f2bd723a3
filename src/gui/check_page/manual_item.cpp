/*
 * Turns the text typed in the host box into the one check item a quick-test button runs.
 * manualItem trims the text and splits it with splitHostPort; for a kind whose needsPort is set,
 * the port is read with parseWholeNumber, and the item is normalised as item 1 with the given
 * defaults.
 */
#include "gui/check_page/manual_item.h"

#include <charconv>

#include "base/text.h"

namespace vexo::gui {

std::optional<HostPort> splitHostPort(std::string_view text) {
  // Splitting at the last colon lets "[::1]:53" keep its inner colons: the colon at 5 follows "]"
  // at 4, so the host is "::1" and the port "53".
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  std::string_view port = text.substr(colon + 1);
  if (!text.empty() && text.front() == '[') {
    // "[host]:port": the brackets enclose the host and nothing else.
    size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 != colon) return std::nullopt;
    if (text.find('[', 1) != std::string_view::npos) return std::nullopt;
    if (text.find(']', close + 1) != std::string_view::npos) return std::nullopt;
    return HostPort{std::string(text.substr(1, close - 1)), std::string(port)};
  }
  // An unbracketed host with a colon, as in "a:b:80", is refused.
  if (host.find(':') != std::string_view::npos) return std::nullopt;
  if (text.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  return HostPort{std::string(host), std::string(port)};
}

std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
  // from_chars reads a minus sign itself but no plus sign; a sign must be
  // followed by a digit.
  bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // Only the minus is skipped for the digit check; from_chars still reads it. "+-5" is refused.
  std::string_view digits = !plus && !text.empty() && text.front() == '-' ? text.substr(1) : text;
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A stop before the end, as in "80x", is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ManualItem manualItem(std::string_view type, std::string_view typed,
                      const config::CheckDefaults& defaults) {
  std::string_view text = trimSpace(typed);
  if (text.empty()) return {{}, ManualRefusal::NeedHost};
  config::Check item;
  item.Type = std::string(type);
  item.Host = std::string(text);
  std::optional<HostPort> split = splitHostPort(text);
  const config::Kind* kind = config::kindOf(config::parseItemType(type));
  if (kind && kind->needsPort) {
    // A port comes only from a split, so split->host below always exists.
    std::optional<std::int64_t> port = split ? parseWholeNumber(split->port) : std::nullopt;
    if (!port) return {{}, ManualRefusal::TcpFormat};
    item.Host = split->host;
    item.Port = *port;
  } else if (split) {
    item.Host = split->host;
  }
  return {item.Normalize(defaults, 1), ManualRefusal::None};
}

}  // namespace vexo::gui
