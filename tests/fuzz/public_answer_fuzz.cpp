// The reading of a public address service's answer: only the first bytes of
// the body are kept however it arrives, and an address is taken only when
// the whole body, blanks around it aside, is an IPv4 address and nothing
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

  netinfo::AnswerBody body;
  bool wantsMore = true;
  for (std::size_t at = 0; at < sent.size() && wantsMore; at += piece)
    wantsMore = body.add(sent.substr(at, piece));
  // The kept start is the start of what was sent: all of it up to the
  // limit, and past that the limit less at most the three first bytes of a
  // character that the limit cuts.
  const std::size_t kept = body.start().size();
  VEXO_FUZZ_CHECK(body.start() == sent.substr(0, kept));
  if (sent.size() <= netinfo::kAnswerLimit)
    VEXO_FUZZ_CHECK(kept == sent.size());
  else
    VEXO_FUZZ_CHECK(kept <= netinfo::kAnswerLimit && kept + 3 >= netinfo::kAnswerLimit);

  // However the body arrives, the answer is the one the whole body gives
  // when all but blanks lies within the kept start, and none otherwise.
  const std::string_view trimmed = trimSpace(sent);
  const std::size_t endOfContent =
      static_cast<std::size_t>(trimmed.data() - sent.data()) + trimmed.size();
  const bool withinStart = trimmed.empty() || endOfContent <= kept;
  const auto address = body.address();
  VEXO_FUZZ_CHECK(address == (withinStart ? netinfo::parseIpv4(trimmed) : std::nullopt));
  // Reading stops early only when the answer is known to be unusable.
  if (!wantsMore) VEXO_FUZZ_CHECK(!address && !withinStart);
  if (address) {
    // The address reads back as itself.
    VEXO_FUZZ_CHECK(netinfo::parseIpv4(address->text()) == address);
    VEXO_FUZZ_CHECK(canonicalDottedQuad(address->text()));
  }
  // Without a colon (the IPv4-mapped IPv6 form) the body is an address
  // exactly when it is a dotted quad as the program writes one.
  if (withinStart && trimmed.find(':') == std::string_view::npos) {
    VEXO_FUZZ_CHECK(address.has_value() == canonicalDottedQuad(trimmed));
    if (address) VEXO_FUZZ_CHECK(address->text() == trimmed);
  }
  return 0;
}
