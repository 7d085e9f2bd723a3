#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::netinfo {

// An IPv4 address, its bytes in network order.
struct Ipv4 {
  std::array<std::uint8_t, 4> bytes{};

  bool isUnspecified() const { return bytes == std::array<std::uint8_t, 4>{}; }
  // Dotted decimal without leading zeros.
  std::string text() const;
  bool operator==(const Ipv4&) const = default;
};

// An address as the system lists it: IPv4, or IPv6 (which counts as IPv4
// only in its IPv4-mapped form ::ffff:a.b.c.d).
struct IpAddress {
  bool isV6 = false;
  std::array<std::uint8_t, 16> bytes{};  // The first 4 bytes for IPv4.

  static IpAddress v4(Ipv4 address);
  static IpAddress v6(const std::array<std::uint8_t, 16>& bytes);
  // The IPv4 address, also of the IPv4-mapped form; none for other IPv6.
  std::optional<Ipv4> asIpv4() const;
  bool operator==(const IpAddress&) const = default;
};

// Parses dotted decimal (four parts of 0 to 255, no leading zeros beyond a
// lone 0) or an IPv6 text in the IPv4-mapped form; none otherwise.
std::optional<Ipv4> parseIpv4(std::string_view text);
// Parses any IPv6 text form; none when it is not IPv6.
std::optional<std::array<std::uint8_t, 16>> parseIpv6(std::string_view text);

// The compressed IPv6 form ("2001:db8::1"): the longest run of two or more
// zero groups becomes "::".
std::string ipv6Text(const std::array<std::uint8_t, 16>& bytes);
// Dotted decimal for IPv4 (also for IPv4-mapped IPv6), else the compressed
// IPv6 form.
std::string addressText(const IpAddress& address);

}  // namespace vexo::netinfo
