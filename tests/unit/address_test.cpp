/*
 * Checks that IPv4 parsing accepts dotted quads and the IPv6 forms that carry an IPv4 address,
 * that IPv6 parsing accepts or refuses the expected texts, and that an IPv6 address counts as IPv4
 * only in its exact mapped form.
 */
#include <gtest/gtest.h>

#include "netinfo/address.h"

namespace vexo::netinfo {
namespace {

TEST(Address, ParseIpv4) {
  // Each pair is input text and expected dotted text. The hex groups cb00:7107 hold the bytes
  // 0xcb=203, 0x00=0, 0x71=113 and 0x07=7, so they give the same address as the dotted mapped
  // form.
  const std::pair<const char*, const char*> cases[] = {
      {"203.0.113.7", "203.0.113.7"},         {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"}, {"::ffff:203.0.113.7", "203.0.113.7"},
      {"::FFFF:cb00:7107", "203.0.113.7"},    {"0:0:0:0:0:ffff:1.2.3.4", "1.2.3.4"},
  };
  for (const auto& [text, expected] : cases) {
    auto parsed = parseIpv4(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->text(), expected);
  }
  // The parser refuses leading zeros ("01"), octets over 255, any trailing space or "/24" suffix,
  // and IPv6 texts that are not the mapped form, such as "::1" and "::".
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "01.2.3.4", "1.2.3.4 ", "a.b.c.d",
                          "2001:db8::1", "::1", "::", "1..2.3", "-1.2.3.4", "1.2.3.4/24"}) {
    EXPECT_FALSE(parseIpv4(bad)) << bad;
  }
}

TEST(Address, ParseIpv6) {
  for (const char* good : {"::", "::1", "2001:db8::1", "fe80::1:2:3:4", "1:2:3:4:5:6:7:8",
                           "::ffff:1.2.3.4", "2001:DB8:0:0:8:800:200C:417A"}) {
    EXPECT_TRUE(parseIpv6(good)) << good;
  }
  for (const char* bad : {"", ":", ":::", "1::2::3", "1:2:3:4:5:6:7:8:9", "12345::", "g::1",
                          "1:2:3:4:5:6:7", "1::2:", ":1::2", "1.2.3.4"}) {
    EXPECT_FALSE(parseIpv6(bad)) << bad;
  }
  auto loopback = parseIpv6("::1");
  // The parsed IPv6 address indexes as sixteen bytes, and loopback ends in byte 1.
  EXPECT_EQ((*loopback)[15], 1);
}

TEST(Address, MappedFormCountsAsIpv4) {
  std::array<std::uint8_t, 16> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 1, 2, 3};
  EXPECT_EQ(IpAddress::v6(mapped).asIpv4()->text(), "10.1.2.3");
  // A nonzero byte inside the ten leading zero bytes breaks the mapped prefix, so the address no
  // longer counts as IPv4.
  mapped[9] = 1;
  EXPECT_FALSE(IpAddress::v6(mapped).asIpv4());
  // A default-built Ipv4 is the unspecified address.
  EXPECT_TRUE(Ipv4{}.isUnspecified());
}

}  // namespace
}  // namespace vexo::netinfo
