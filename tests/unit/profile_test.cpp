/*
 * Tests the configuration side of checks: Normalize validating and completing one Check, Target
 * and Label, normalizeProfiles over a whole list, FindProfile matching names, and placeholder
 * expansion by NewExpander and ExpandChecks. Problems are rendered through render::words with
 * English set in SetUp, so expected texts are English sentences. A default-constructed
 * CheckDefaults supplies the values that Normalize fills in.
 */
#include <gtest/gtest.h>

#include "render/report.h"
#include "render/words.h"

#include "config/config.h"
#include "config/expand.h"
#include "config/profile.h"
#include "i18n/i18n.h"

namespace vexo::config {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }
  CheckDefaults defaults_;
};

struct NormalizeCase {
  const char* name;
  Check input;
  // The item number Normalize puts in its message; it is taken from here, not from any list.
  int index;
  // The expected rendered problem, or empty when the check is valid.
  const char* err;
};

class NormalizeTest : public ProfileTest, public ::testing::WithParamInterface<NormalizeCase> {};

TEST_P(NormalizeTest, Validates) {
  const auto& c = GetParam();
  EXPECT_EQ(render::words(c.input.Normalize(defaults_, c.index).Problem), c.err);
}

// Only the type, kind, host and port are set; the limits keep Check's own values so that
// Normalize's filling in can be seen.
Check item(std::string type, std::string host, std::int64_t port = 0) {
  Check c;
  c.Type = std::move(type);
  c.Kind = config::parseItemType(c.Type);
  c.Host = std::move(host);
  c.Port = port;
  return c;
}

// Cases are named by their name field. The type is trimmed and lowered before the check, so ICMP
// is reported as icmp; only tcp checks range-test the port, so ping with port 99999 passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTest,
    ::testing::Values(
        NormalizeCase{"valid_ping", item(" PING ", "8.8.8.8"), 1, ""},
        NormalizeCase{"bad_type", item("icmp", "x"), 2,
                      "Item 2: unsupported type \"icmp\" (use ping / tracert / dns / tcp)"},
        NormalizeCase{"bad_type_lowered", item("ICMP", "x"), 1,
                      "Item 1: unsupported type \"icmp\" (use ping / tracert / dns / tcp)"},
        NormalizeCase{"no_type_no_host", item("", ""), 3,
                      "Item 3: missing type (ping / tracert / dns / tcp)"},
        NormalizeCase{"no_host", item("dns", "  "), 1, "Item 1: missing host"},
        NormalizeCase{"tcp_no_port", item("tcp", "a"), 1, "Item 1: tcp is missing port"},
        NormalizeCase{"tcp_port_high", item("tcp", "a", 70000), 1,
                      "Item 1: port 70000 out of range (1–65535)"},
        NormalizeCase{"tcp_port_negative", item("tcp", "a", -1), 4,
                      "Item 4: port -1 out of range (1–65535)"},
        NormalizeCase{"tcp_ok", item("tcp", "a", 65535), 1, ""},
        NormalizeCase{"ping_with_port", item("ping", "a", 99999), 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, NormalizeTrimsAndCompletes) {
  // A zero count and a negative time-out become 4 and 1000, MaxHops 12 is kept, StopAfter is
  // filled in as 5, and the text fields are trimmed.
  Check c = item(" Tcp ", "  host  ", 443);
  c.Name = " web ";
  c.Server = " 1.1.1.1 ";
  c.Count = 0;
  c.TimeoutMS = -1;
  c.MaxHops = 12;
  Check n = c.Normalize(defaults_, 1);
  EXPECT_EQ(n.Type, "tcp");
  EXPECT_EQ(n.Kind, config::ItemType::Tcp);
  EXPECT_EQ(n.Host, "host");
  EXPECT_EQ(n.Name, "web");
  EXPECT_EQ(n.Server, "1.1.1.1");
  EXPECT_EQ(n.Count, 4);
  EXPECT_EQ(n.TimeoutMS, 1000);
  EXPECT_EQ(n.MaxHops, 12);
  EXPECT_EQ(n.StopAfter, 5);
  EXPECT_EQ(n.Port, 443);
}

// tcp adds :port and dns adds @server when one is set; Label is Name when set and otherwise
// Target.
TEST_F(ProfileTest, TargetAndLabel) {
  EXPECT_EQ(item("tcp", "h", 443).Target(), "h:443");
  EXPECT_EQ(item("ping", "h", 443).Target(), "h");
  Check dns = item("dns", "example.com");
  EXPECT_EQ(dns.Target(), "example.com");
  dns.Server = "8.8.8.8";
  EXPECT_EQ(dns.Target(), "example.com @8.8.8.8");
  EXPECT_EQ(dns.Label(), "example.com @8.8.8.8");
  dns.Name = "Google";
  EXPECT_EQ(dns.Label(), "Google");
}

TEST_F(ProfileTest, NormalizeProfilesKeepsEveryProfileAndItem) {
  // The bad item and unnamed profiles are kept: the item's problem carries its position, Item 2,
  // and each unnamed profile is named from its position.
  std::vector<Profile> raw{{" A ", {item("ping", "x"), item("bad", "y")}}, {"", {}}, {"  ", {}}};
  auto out = normalizeProfiles(raw, defaults_);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].Name, "A");
  ASSERT_EQ(out[0].Checks.size(), 2u);
  EXPECT_EQ(render::words(out[0].Checks[1].Problem).rfind("Item 2: ", 0), 0u);
  EXPECT_EQ(render::profileName(out[1]), "Profile 2 (unnamed)");
  EXPECT_EQ(render::profileName(out[2]), "Profile 3 (unnamed)");
}

TEST_F(ProfileTest, FindProfileIgnoresCaseAndSpaces) {
  Config c;
  c.Profiles = {{"Quick", {}},
                {"QUICK", {item("ping", "second")}},
                {"DNS 伺服器", {}},
                {"Σίσυφος", {}},
                {"", {}, 5}};
  // Case is ignored, including Greek and other non-ASCII letters, as are surrounding spaces; of
  // the two matches the first in the list is returned.
  auto quick = c.FindProfile("  quick ", render::profileName);
  ASSERT_TRUE(quick);
  EXPECT_TRUE(quick->Checks.empty());  // The first of the two.
  EXPECT_TRUE(c.FindProfile("dns 伺服器", render::profileName));
  EXPECT_TRUE(c.FindProfile("ΣΊΣΥΦΟΣ", render::profileName));
  // The unnamed fifth profile is found by the name profileName gives it.
  EXPECT_TRUE(c.FindProfile("profile 5 (UNNAMED)", render::profileName));
  EXPECT_FALSE(c.FindProfile("missing", render::profileName));
  // An empty query matches nothing, even though one profile has an empty name.
  EXPECT_FALSE(c.FindProfile("", render::profileName));
}

struct ExpandCase {
  const char* text;
  const char* expected;
};

TEST_F(ProfileTest, ExpanderReplacesKnownNamesOnly) {
  // Names match whatever their case, but only names in the table are replaced; anything else in
  // angle brackets stays as written, as does the outer pair around a known name.
  Expander expand = NewExpander({{"Gateway", "192.168.1.1"}, {"hostname", "PC-1"}, {"dns", ""}});
  const ExpandCase cases[] = {
      {"<gateway>", "192.168.1.1"},
      {"ping <GateWay> now", "ping 192.168.1.1 now"},
      {"<hostname>-<hostname>", "PC-1-PC-1"},
      {"<dns>", ""},  // Present with an empty value: replaced.
      {"<foo> <1x> <a-b> <>", "<foo> <1x> <a-b> <>"},
      {"<<gateway>>", "<192.168.1.1>"},
      {"no placeholders", "no placeholders"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expand(c.text), c.expected) << c.text;
  // Replaced text is not scanned again.
  EXPECT_EQ(NewExpander({{"a", "<b>"}, {"b", "x"}})("<a>"), "<b>");
}

TEST_F(ProfileTest, ExpandChecksMarksMissingRequiredValues) {
  Check gw = item("ping", "<gateway>");
  Check dns = item("dns", "example.com");
  dns.Server = "<DNS>";
  Check foo = item("ping", "<foo>");
  Check ip = item("tcp", "<ip>", 80);
  Check broken = item("ping", "<gateway>");
  broken.Problem = say("config.item_err", 5, "earlier problem");
  Check host = item("ping", "<hostname>");
  std::vector<Check> checks{gw, dns, foo, ip, broken, host};

  // An empty value for gateway, DNS or ip gives the check a problem naming the value and quoting
  // the placeholder as written; an unknown placeholder is left with no problem.
  auto out = ExpandChecks(checks, {{"gateway", ""}, {"dns", ""}, {"ip", ""}, {"hostname", "PC"}});
  ASSERT_EQ(out.size(), checks.size());
  EXPECT_EQ(render::words(out[0].Problem),
            "This computer has no gateway; cannot replace <gateway>");
  EXPECT_EQ(render::words(out[1].Problem), "This computer has no DNS; cannot replace <DNS>");
  EXPECT_EQ(render::words(out[2].Problem), "");
  EXPECT_EQ(out[2].Host, "<foo>");
  EXPECT_EQ(render::words(out[3].Problem), "This computer has no local IP; cannot replace <ip>");
  // An existing problem is kept in place of the one for the missing gateway.
  EXPECT_EQ(render::words(out[4].Problem), "Item 5: earlier problem");
  EXPECT_EQ(out[5].Host, "PC");
  EXPECT_EQ(checks[0].Host, "<gateway>");  // The given list is unchanged.

  auto filled =
      ExpandChecks(checks, {{"gateway", "10.0.0.1"}, {"dns", "10.0.0.53"}, {"ip", "10.0.0.9"}});
  EXPECT_EQ(filled[0].Host, "10.0.0.1");
  EXPECT_EQ(filled[1].Server, "10.0.0.53");
  EXPECT_EQ(filled[3].Host, "10.0.0.9");
  EXPECT_EQ(render::words(filled[0].Problem), "");
}

}  // namespace
}  // namespace vexo::config
