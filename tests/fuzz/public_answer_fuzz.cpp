// The reading of a public address service's answer: only the first bytes of
// the body are kept however it arrives, and an address is taken only when
// the kept body, blanks around it aside, is an IPv4 address and nothing
// else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fuzz_check.h"
#include "netinfo/address.h"
#include "netinfo/publicip.h"

namespace {

using namespace vexo;

// Dotted decimal written the one way the program writes it: four parts of
// 0 to 255, each without leading zeros.
bool canonicalDottedQuad(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4) {
      value = value * 10 + (text[i] - '0');
      ++i;
    }
    const std::size_t digits = i - start;
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (digits > 1 && text[start] == '0') return false;
    if (++parts == 4) return i == text.size();
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
  }
}

}  // namespace

// The first byte is the size of the pieces the body arrives in; the rest is
// the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::string_view sent(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string body;
  bool wantsMore = true;
  std::size_t offered = 0;
  for (std::size_t at = 0; at < sent.size() && wantsMore; at += piece) {
    const std::string_view part = sent.substr(at, piece);
    offered += part.size();
    wantsMore = netinfo::keepAnswerStart(body, part);
  }
  // The kept body is the start of what was sent, never more than the limit;
  // reading stops only once the limit is passed.
  VEXO_FUZZ_CHECK(body == sent.substr(0, netinfo::kAnswerLimit));
  VEXO_FUZZ_CHECK(wantsMore == (offered <= netinfo::kAnswerLimit));

  const auto address = netinfo::answerAddress(body);
  const std::string_view trimmed = trimSpace(body);
  if (address) {
    // The address reads back as itself.
    VEXO_FUZZ_CHECK(netinfo::parseIpv4(address->text()) == address);
    VEXO_FUZZ_CHECK(canonicalDottedQuad(address->text()));
  }
  // Without a colon (the IPv4-mapped IPv6 form) the body is an address
  // exactly when it is a dotted quad as the program writes one.
  if (trimmed.find(':') == std::string_view::npos) {
    VEXO_FUZZ_CHECK(address.has_value() == canonicalDottedQuad(trimmed));
    if (address) VEXO_FUZZ_CHECK(address->text() == trimmed);
  }
  return 0;
}
