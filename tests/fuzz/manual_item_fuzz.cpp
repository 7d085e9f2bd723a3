// The test page's typed host: the host-and-port split, the number rule for
// the port and the item made of them. A split joins back into the text, a
// number reads back as written, and an item is made exactly when the text
// allows one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/profile.h"
#include "fuzz_check.h"
#include "gui/check_page/manual_item.h"

namespace {

using namespace vexo;

// An optional sign and one or more digits, nothing else.
bool looksWhole(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether a whole-looking text is within a signed 64-bit integer, decided
// without converting it.
bool fits(std::string_view text) {
  const bool negative = text.front() == '-';
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  while (text.size() > 1 && text.front() == '0')
    text.remove_prefix(1);
  const std::string_view limit = negative ? "9223372036854775808" : "9223372036854775807";
  if (text.size() != limit.size()) return text.size() < limit.size();
  return text <= limit;
}

void checkSplit(std::string_view text) {
  const auto split = gui::splitHostPort(text);
  if (!split) return;
  const bool bracketed = !text.empty() && text.front() == '[';
  const std::string joined =
      bracketed ? "[" + split->host + "]:" + split->port : split->host + ":" + split->port;
  VEXO_FUZZ_CHECK(joined == text);
  VEXO_FUZZ_CHECK(split->port.find(':') == std::string::npos);
  if (!bracketed) VEXO_FUZZ_CHECK(split->host.find(':') == std::string::npos);
  VEXO_FUZZ_CHECK(split->host.find_first_of("[]") == std::string::npos);
}

void checkNumber(std::string_view text) {
  const auto number = gui::parseWholeNumber(text);
  VEXO_FUZZ_CHECK(number.has_value() == (looksWhole(text) && fits(text)));
  if (number) VEXO_FUZZ_CHECK(gui::parseWholeNumber(std::to_string(*number)) == number);
}

}  // namespace

// The first byte picks the item's type; the rest is the typed text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr const char* kTypes[] = {"ping", "tracert", "dns", "tcp", "TCP", "telnet"};
  const std::string_view type = kTypes[data[0] % std::size(kTypes)];
  const std::string_view typed(reinterpret_cast<const char*>(data + 1), size - 1);

  checkSplit(typed);
  checkNumber(typed);

  const config::CheckDefaults defaults;
  const gui::ManualItem made = gui::manualItem(type, typed, defaults);
  const std::string_view text = trimSpace(typed);
  if (text.empty()) {
    VEXO_FUZZ_CHECK(made.refusal == gui::ManualRefusal::NeedHost);
    return 0;
  }
  const auto split = gui::splitHostPort(text);
  if (type == "tcp") {
    const auto port = split ? gui::parseWholeNumber(split->port) : std::nullopt;
    VEXO_FUZZ_CHECK((made.refusal == gui::ManualRefusal::TcpFormat) == !port.has_value());
    if (!port) return 0;
    VEXO_FUZZ_CHECK(made.item.Port == *port);
  }
  VEXO_FUZZ_CHECK(made.refusal == gui::ManualRefusal::None);
  VEXO_FUZZ_CHECK(made.item.Kind == config::parseItemType(made.item.Type));
  VEXO_FUZZ_CHECK(made.item.Count > 0 && made.item.TimeoutMS > 0);
  // An item without a problem has a host to test.
  if (made.item.Problem.empty()) VEXO_FUZZ_CHECK(!made.item.Host.empty());
  (void)made.item.Label();
  return 0;
}
