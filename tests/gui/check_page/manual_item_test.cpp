/*
 * Tests the manual quick-test path of the check page. splitHostPort splits text at the last colon
 * and takes a bracketed IPv6 host. parseWholeNumber reads a signed 64-bit decimal.
 * CheckPageLogic::runManual turns the host box text into a one-item manual session, or it flashes
 * a refusal and puts focus back in the host box. The PageFixture supplies the fake view, host
 * window, network and probes, and each started run is ended with finishRun. Placeholders such as
 * <gateway> are filled from the adapter collection, which the page gathers itself when the window
 * has none.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "gui/check_page/manual_item.h"
#include "gui/support/page_fixture.h"
#include "render/report.h"
#include "render/words.h"

namespace vexo::gui::testing {
namespace {

// A split of nullopt means the text is not accepted as host and port at all.
struct SplitCase {
  std::string text;
  std::optional<HostPort> split;
};

// An empty host or an empty port still splits. A host that holds a colon must be bracketed. Any
// bracket other than the single pair wrapping the whole host rejects the text.
TEST(SplitHostPort, SplitsAtTheLastColonWithBracketsOnlyAroundTheHost) {
  const SplitCase cases[] = {
      {"nas:8080", HostPort{"nas", "8080"}},
      {"nas:web", HostPort{"nas", "web"}},
      {"nas:+443", HostPort{"nas", "+443"}},
      {"nas:", HostPort{"nas", ""}},
      {":53", HostPort{"", "53"}},
      {":", HostPort{"", ""}},
      {"nas", std::nullopt},
      {"", std::nullopt},
      {"[2001:db8::1]:53", HostPort{"2001:db8::1", "53"}},
      {"[2001:db8::1]:", HostPort{"2001:db8::1", ""}},
      {"[]:53", HostPort{"", "53"}},
      // A host with a colon needs brackets.
      {"2001:db8::1", std::nullopt},
      {"a:b:c", std::nullopt},
      // The closing bracket must stand right before the last colon.
      {"[2001:db8::1]", std::nullopt},
      {"[2001:db8::1]x:53", std::nullopt},
      {"[2001:db8::1:53", std::nullopt},
      {"[nas]:53:54", std::nullopt},
      // Brackets anywhere else.
      {"[a[b]:53", std::nullopt},
      {"[a]]:53", std::nullopt},
      {"[a]:53]", std::nullopt},
      {"[a]:5]3", std::nullopt},
      {"x[a]:53", std::nullopt},
      {"a]:53", std::nullopt},
      {"a[:53", std::nullopt},
      {"nas:[53]", std::nullopt},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitHostPort(c.text), c.split);
  }
}

TEST(ParseWholeNumber, ReadsASignAndDigitsWithinSixtyFourBits) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // One leading sign and then only decimal digits are read. Leading zeros do not count toward the
  // limit, so "+0009223372036854775807" still gives the maximum. One past either end of the 64-bit
  // range gives nullopt instead of wrapping.
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"443", 443},
      {"+443", 443},
      {"-1", -1},
      {"0", 0},
      {"-0", 0},
      {"000443", 443},
      {"70000", 70000},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"+0009223372036854775807", kMax},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"--5", std::nullopt},
      {"++5", std::nullopt},
      {"web", std::nullopt},
      {"44 3", std::nullopt},
      {" 443", std::nullopt},
      {"443 ", std::nullopt},
      {"443x", std::nullopt},
      {"0x1F", std::nullopt},
      {"1e3", std::nullopt},
      {"4.0", std::nullopt},
      {"\xEF\xBC\x94\xEF\xBC\x94\xEF\xBC\x93", std::nullopt},  // Full-width digits.
  };
  for (const auto& [text, number] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseWholeNumber(text), number);
  }
}

// What a quick-test button makes of the host box: the item that runs, or
// the refusal flashed with the focus back in the host box.
struct ManualCase {
  // The quick-test type given to runManual.
  std::string type;
  // The raw text placed in the host box before the button is pressed.
  std::string typed;
  std::string host;     // Of the item; empty with a refusal.
  std::int64_t port;    // Of the item.
  std::string err;      // The item's problem text.
  std::string refusal;  // The flashed message key; empty when the item runs.
};

using ManualTests = PageFixture;

// The typed text is trimmed of spaces, tabs and ideographic spaces. Ping, tracert and dns take the
// host from a working split and drop its port, or keep the whole text when the split fails, as
// "[nas]]:443" shows. Only tcp requires a split and a port parseWholeNumber can read; anything
// else is refused with check.tcp_format. Ports that can be read but fall outside 1 to 65535 are
// not refused. They become the item's problem text, and so do empty hosts.
TEST_F(ManualTests, MakeOneItemOfTheTypedHost) {
  const ManualCase cases[] = {
      {"ping", "  nas \t", "nas", 0, "", ""},
      {"ping", "\u3000nas\u3000", "nas", 0, "", ""},
      {"ping", "nas:8080", "nas", 0, "", ""},
      {"tracert", "nas:8080", "nas", 0, "", ""},
      {"tcp", "nas:8080", "nas", 8080, "", ""},
      {"dns", "[2001:db8::1]:53", "2001:db8::1", 0, "", ""},
      {"ping", "2001:db8::1", "2001:db8::1", 0, "", ""},
      {"tcp", "[2001:db8::1]:443", "2001:db8::1", 443, "", ""},
      {"tcp", "2001:db8::1", "", 0, "", "check.tcp_format"},
      {"tcp", "nas", "", 0, "", "check.tcp_format"},
      {"tcp", "nas:", "", 0, "", "check.tcp_format"},
      {"tcp", "nas:web", "", 0, "", "check.tcp_format"},
      {"tcp", "nas:+443", "nas", 443, "", ""},
      {"tcp", "nas:00443", "nas", 443, "", ""},
      {"tcp", "nas:9223372036854775808", "", 0, "", "check.tcp_format"},
      {"tcp", "[nas]]:443", "", 0, "", "check.tcp_format"},
      {"ping", "[nas]]:443", "[nas]]:443", 0, "", ""},
      // Readable ports out of range, and missing hosts, fail as items.
      {"tcp", "nas:0", "nas", 0, "Item 1: tcp is missing port", ""},
      {"tcp", "nas:70000", "nas", 70000, "Item 1: port 70000 out of range (1–65535)", ""},
      {"tcp", "nas:-1", "nas", -1, "Item 1: port -1 out of range (1–65535)", ""},
      {"ping", ":80", "", 0, "Item 1: missing host", ""},
      {"tcp", ":80", "", 80, "Item 1: missing host", ""},
      // Placeholders are expanded like a profile's.
      {"ping", "<gateway>", "192.168.7.1", 0, "", ""},
      {"", "   ", "", 0, "", "check.need_host"},
      {"ping", "", "", 0, "", "check.need_host"},
      {"tcp", "\u3000", "", 0, "", "check.need_host"},
  };
  for (const ManualCase& c : cases) {
    SCOPED_TRACE(c.type + " " + c.typed);
    // Each case uses a fresh page so that nothing from the previous case carries over. Clearing
    // the flashes and zeroing hostFocus lets the case see only its own refusal and focus change.
    CheckPageLogic fresh(view, pageServices());
    fresh.connect(host);
    host.flashes.clear();
    view.hostFocus = 0;
    view.host = c.typed;
    fresh.runManual(c.type);
    if (!c.refusal.empty()) {
      EXPECT_EQ(fresh.lastSession(), nullptr);
      EXPECT_EQ(host.flashes, std::vector<std::string>{i18n::T(c.refusal)});
      // hostFocus goes from 0 to 1 when the refusal sends focus back to the host box.
      EXPECT_EQ(view.hostFocus, 1);
      continue;
    }
    ASSERT_NE(fresh.lastSession(), nullptr);
    const probe::Session& s = *fresh.lastSession();
    EXPECT_TRUE(s.Manual);
    EXPECT_EQ(render::sessionName(s), "Manual test");
    ASSERT_EQ(s.Checks.size(), 1u);
    EXPECT_EQ(s.Checks[0].Type, c.type);
    EXPECT_EQ(s.Checks[0].Host, c.host);
    EXPECT_EQ(s.Checks[0].Port, c.port);
    EXPECT_EQ(render::words(s.Checks[0].Problem), c.err);
    // The host box gives no count, so the item keeps the default.
    EXPECT_EQ(s.Checks[0].Count, config::CheckDefaults{}.Count);
    // An item with a problem starts as Fail and never runs as Pending.
    EXPECT_EQ(s.Results[0].Status, c.err.empty() ? probe::Status::Pending : probe::Status::Fail);
    EXPECT_EQ(view.hostFocus, 0);
    // Let the run end so that the next case's page finds the queue empty.
    finishRun();
  }
}

// Even after a tcp run, Enter starts a ping. The same text "nas:8080" is split, and ping keeps
// only "nas".
TEST_F(ManualTests, EnterInTheHostBoxAlwaysPings) {
  view.host = "nas:8080";
  page.runManual("tcp");
  finishRun();
  page.enterInHostBox();
  EXPECT_EQ(session().Checks.at(0).Type, "ping");
  EXPECT_EQ(session().Checks.at(0).Host, "nas");
  finishRun();
}

// The only adapter has no gateway, so <gateway> has no value. The row fails with a summary that
// names the placeholder, no probe is called, and the page is no longer running.
TEST_F(ManualTests, APlaceholderWithoutValueFailsTheRowAndNothingRuns) {
  netinfo::Adapter lone = adapter(7, "Ethernet", "192.168.7.10", true);
  lone.GatewayIP.clear();
  host.info = collection({lone});
  view.host = "<gateway>";
  page.runManual("ping");
  finishRun();
  EXPECT_EQ(session().Results.at(0).Status, probe::Status::Fail);
  const std::string summary = render::summary(session().Results.at(0));
  EXPECT_NE(summary.find("<gateway>"), std::string::npos) << summary;
  EXPECT_TRUE(probes.calls().empty());
  EXPECT_FALSE(page.running());
}

// Before the window's first collection the page collects on its own to
// fill the placeholders.
TEST_F(ManualTests, WithoutACollectionTheStartCollectsForThePlaceholders) {
  // Clearing the window's collection forces the page to collect once from the scripted network,
  // and the gateway that fills <gateway> comes from that collection.
  host.info.reset();
  network.script({collection({adapter(3, "Wi-Fi", "10.0.3.20", true)})});
  view.host = "<gateway>";
  page.runManual("ping");
  EXPECT_EQ(network.collects(), 1);
  EXPECT_EQ(session().Checks.at(0).Host, "192.168.3.1");
  finishRun();
}

}  // namespace
}  // namespace vexo::gui::testing
