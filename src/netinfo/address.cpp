/*
 * Converts IPv4 and IPv6 addresses between bytes and text. Parsing runs through parseDotted for
 * dotted decimal and parseIpv6 for colon-hex text. parseIpv4 tries the first, then falls back to
 * the second and keeps only an IPv4-mapped result, checked by IpAddress::asIpv4. Going the other
 * way, addressText writes anything that maps to IPv4 as dotted decimal and the rest in compressed
 * IPv6 form. IpAddress keeps IPv4 in its first four bytes with isV6 false, and asIpv4 is where the
 * two layouts are told apart.
 */
#include "netinfo/address.h"

#include <vector>

namespace vexo::netinfo {

std::string Ipv4::text() const {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += '.';
    out += std::to_string(bytes[i]);
  }
  return out;
}

// Only the first four of the sixteen bytes are set; the rest stay zero and isV6 stays false.
IpAddress IpAddress::v4(Ipv4 address) {
  IpAddress a;
  for (size_t i = 0; i < 4; ++i)
    a.bytes[i] = address.bytes[i];
  return a;
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& bytes) {
  IpAddress a;
  a.isV6 = true;
  a.bytes = bytes;
  return a;
}

std::optional<Ipv4> IpAddress::asIpv4() const {
  if (!isV6) return Ipv4{{bytes[0], bytes[1], bytes[2], bytes[3]}};
  for (size_t i = 0; i < 10; ++i)
    if (bytes[i] != 0) return std::nullopt;
  if (bytes[10] != 0xFF || bytes[11] != 0xFF) return std::nullopt;
  return Ipv4{{bytes[12], bytes[13], bytes[14], bytes[15]}};
}

namespace {

// Exactly four parts separated by single dots, with nothing after the fourth.
std::optional<Ipv4> parseDotted(std::string_view text) {
  Ipv4 address;
  size_t part = 0;
  size_t pos = 0;
  while (part < 4) {
    size_t start = pos;
    unsigned value = 0;
    // Reading stops after three digits, so value never exceeds 999 and cannot overflow.
    // "1234.0.0.0" reads 123, then fails because '4' is not a dot.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    size_t digits = pos - start;
    // "256" fails the range check and "01" fails the leading-zero check, but a lone "0" passes.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    address.bytes[part++] = static_cast<std::uint8_t>(value);
    if (part < 4) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
  }
  if (pos != text.size()) return std::nullopt;
  return address;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// head gathers groups before "::" and tail those after it. For "2001:db8::1", head is
// {0x2001,0xdb8} and tail is {1}; head fills bytes 0 to 3 and tail bytes 14 and 15, with zeros
// between.
std::optional<std::array<std::uint8_t, 16>> parseIpv6(std::string_view text) {
  // Groups before and after a "::", each up to four hex digits; the last
  // group may be a dotted IPv4 address.
  std::vector<std::uint16_t> head, tail;
  bool compressed = false;
  std::vector<std::uint16_t>* groups = &head;
  size_t pos = 0;
  // A leading "::" starts straight in tail. "::" alone is the all-zero address, and a single
  // leading colon is never valid.
  if (text.starts_with("::")) {
    compressed = true;
    groups = &tail;
    pos = 2;
    if (text.size() == 2) return std::array<std::uint8_t, 16>{};
  } else if (text.starts_with(":")) {
    return std::nullopt;
  }
  while (pos < text.size()) {
    size_t end = text.find(':', pos);
    // With no further colon, npos as the length takes the rest of the text.
    std::string_view group = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    // A dotted part is accepted only as the last group and fills two 16-bit groups.
    if (group.find('.') != std::string_view::npos) {
      if (end != std::string_view::npos) return std::nullopt;
      auto v4 = parseDotted(group);
      if (!v4) return std::nullopt;
      groups->push_back(static_cast<std::uint16_t>(v4->bytes[0] << 8 | v4->bytes[1]));
      groups->push_back(static_cast<std::uint16_t>(v4->bytes[2] << 8 | v4->bytes[3]));
      pos = text.size();
      break;
    }
    // An empty group arises from three colons in a row, as in "1:::2".
    if (group.empty() || group.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : group) {
      int h = hexValue(c);
      if (h < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(h);
    }
    groups->push_back(static_cast<std::uint16_t>(value));
    if (end == std::string_view::npos) {
      pos = text.size();
      break;
    }
    pos = end + 1;
    // A colon right after a separator marks "::"; a second "::" in the same text is rejected.
    if (pos < text.size() && text[pos] == ':') {
      if (compressed) return std::nullopt;
      compressed = true;
      groups = &tail;
      ++pos;
    } else if (pos == text.size()) {
      return std::nullopt;  // A trailing single colon.
    }
  }
  size_t total = head.size() + tail.size();
  // With "::", at least one group must be left to zero fill, so at most seven are written; without
  // it, all eight must be present.
  if (compressed ? total > 7 : total != 8) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  size_t i = 0;
  for (std::uint16_t g : head) {
    bytes[i++] = static_cast<std::uint8_t>(g >> 8);
    bytes[i++] = static_cast<std::uint8_t>(g & 0xFF);
  }
  // Tail groups are right-aligned: one tail group lands in bytes 14 and 15.
  i = 16 - tail.size() * 2;
  for (std::uint16_t g : tail) {
    bytes[i++] = static_cast<std::uint8_t>(g >> 8);
    bytes[i++] = static_cast<std::uint8_t>(g & 0xFF);
  }
  return bytes;
}

std::optional<Ipv4> parseIpv4(std::string_view text) {
  if (auto v4 = parseDotted(text)) return v4;
  if (auto v6 = parseIpv6(text)) return IpAddress::v6(*v6).asIpv4();
  return std::nullopt;
}

// Example: groups 2001,db8,0,0,0,0,0,1 have a zero run starting at 2 of length 5, which writes
// "2001:db8::1". All zeros gives "::".
std::string ipv6Text(const std::array<std::uint8_t, 16>& bytes) {
  std::array<unsigned, 8> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i)
    groups[i] = static_cast<unsigned>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  // The longest run of two or more zero groups becomes "::"; the first one
  // wins a tie.
  std::size_t bestStart = groups.size(), bestLength = 1;
  // bestLength starts at 1 and the comparison is strict, so a single zero group is never
  // compressed. bestStart stays at 8 when there is no run and then matches no index.
  for (std::size_t i = 0; i < groups.size();) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < groups.size() && groups[i] == 0)
      ++i;
    if (i - start > bestLength) {
      bestStart = start;
      bestLength = i - start;
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i == bestStart) {
      out += "::";
      // Skips the rest of the run; the loop's own increment moves past its last group.
      i += bestLength - 1;
      continue;
    }
    // No colon is added right after "::", which already ends in one.
    if (!out.empty() && out.back() != ':') out += ':';
    bool started = false;
    // Leading zero digits are dropped but the last digit is always written, so 0x0db8 gives "db8"
    // and 0 gives "0".
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned digit = (groups[i] >> shift) & 0xF;
      if (digit == 0 && !started && shift > 0) continue;
      started = true;
      out += kHex[digit];
    }
  }
  return out;
}

std::string addressText(const IpAddress& address) {
  if (auto v4 = address.asIpv4()) return v4->text();
  return ipv6Text(address.bytes);
}

}  // namespace vexo::netinfo
