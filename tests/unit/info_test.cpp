/*
 * Exercises the plain-text network information report and its smaller render helpers. Each test
 * fills the fixture's Info, renders it with render::infoText or a single-field helper, and
 * compares the result with exact English text that starts with heading(). Errors are attached per
 * field through setErr or SetPublic and appear as "Unavailable (reason)". SetUp switches to
 * English, and the last test moves to zh-TW and back.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "i18n/i18n.h"
#include "netinfo/info.h"
#include "render/info.h"

namespace vexo::netinfo {
namespace {

class InfoReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Use returns an error value, so false means the switch to English worked; every expected
    // string below depends on it.
    EXPECT_FALSE(i18n::Use("en"));
    info_.Hostname = "PC-1";
    info_.CollectedAt = std::chrono::system_clock::now();
  }
  // Builds the first line the report is expected to start with by formatting the same CollectedAt
  // the same way, so the test never depends on the current time.
  std::string heading(const std::string& title) const {
    return "[" + title + "] " + formatDateTime(toLocalTime(info_.CollectedAt)) + "\n";
  }
  // A fully filled primary adapter. Its two IPs are out of numeric order, so the tests show that
  // the report keeps the given order and PrimaryIP picks the first.
  static Adapter ethernet() {
    Adapter a;
    a.IfIndex = 7;
    a.Name = "Ethernet";
    a.Desc = "Intel(R) Ethernet";
    a.MAC = "00-1A-2B-3C-4D-5E";
    a.IPs = {"192.168.1.20", "192.168.1.9"};
    a.GatewayIP = "192.168.1.1";
    a.GatewayMAC = "AA-BB-CC-DD-EE-FF";
    a.DNS = {"192.168.1.1", "8.8.8.8"};
    a.Primary = true;
    return a;
  }
  Info info_;
};

TEST_F(InfoReportTest, PrimaryAdapterReport) {
  info_.Adapters = {ethernet()};
  info_.SetPublic("203.0.113.7", {});
  // With a primary adapter, the adapter is starred and tagged "(Internet)", and no separate
  // "Internet adapter" row is printed.
  EXPECT_EQ(render::infoText(info_, "Vexo"), heading("Vexo") +
                                                 "Computer: PC-1\n"
                                                 "Public IP: 203.0.113.7\n"
                                                 "\n"
                                                 "★ Ethernet (Internet)\n"
                                                 "Local IP: 192.168.1.20, 192.168.1.9\n"
                                                 "Adapter model: Intel(R) Ethernet\n"
                                                 "Local MAC: 00-1A-2B-3C-4D-5E\n"
                                                 "Gateway IP: 192.168.1.1\n"
                                                 "Gateway MAC: AA-BB-CC-DD-EE-FF\n"
                                                 "DNS: 192.168.1.1, 8.8.8.8\n");
  EXPECT_TRUE(info_.Errs.empty());
  // PrimaryIP is the first address of the adapter flagged Primary.
  EXPECT_EQ(info_.PrimaryIP(), "192.168.1.20");
  EXPECT_EQ(render::adapterTabTitle(info_.Adapters[0]), "★ Ethernet");
}

TEST_F(InfoReportTest, NoAdaptersWithPublicAndLocalErrors) {
  info_.Hostname = "";
  info_.SetPublic("", userErr(say("public.offline"), Error::make("https://a: timeout")));
  // With no adapters and no local error, the internet adapter row reads a bare "Unavailable".
  std::string withoutLocal = render::infoText(info_, "T");
  EXPECT_EQ(withoutLocal, heading("T") +
                              "Computer: \n"
                              "Public IP: Unavailable (Offline or timed out)\n"
                              "Internet adapter: Unavailable\n"
                              "\n"
                              "(No connected adapters)\n");
  // Once a local error is recorded, its text is appended in parentheses to the same row.
  info_.setErr(kFieldLocal, Error::make("GetAdaptersAddresses: buffer too small"));
  EXPECT_NE(render::infoText(info_, "T")
                .find("Internet adapter: Unavailable (GetAdaptersAddresses: buffer too small)\n"),
            std::string::npos);
  EXPECT_EQ(render::errorDetail(info_.Errs, kFieldPublic),
            "Offline or timed out\nhttps://a: timeout");
}

TEST_F(InfoReportTest, AdaptersWithoutPrimary) {
  Adapter wifi = ethernet();
  wifi.Primary = false;
  wifi.Name = "Wi-Fi";
  // With Desc empty, the model row falls back to the adapter name, as the expected "Adapter model:
  // Wi-Fi" shows.
  wifi.Desc = "";
  wifi.MAC = "";
  wifi.GatewayIP = "";
  wifi.GatewayMAC = "";
  wifi.setErr(kFieldGatewayMAC, Error::make("No ARP reply"));
  wifi.IPs = {};
  wifi.DNS = {};
  info_.Adapters = {wifi};
  // An Info-level local error explains why no internet adapter is shown when adapters exist but
  // none is primary.
  info_.setErr(kFieldLocal, Error::make("No default route; may be offline"));
  EXPECT_EQ(render::infoText(info_, "Vexo"),
            heading("Vexo") +
                "Computer: PC-1\n"
                "Public IP: Unavailable\n"
                "Internet adapter: Unavailable (No default route; may be "
                "offline)\n"
                "\n"
                "Wi-Fi\n"
                "Local IP: No IPv4 address\n"
                "Adapter model: Wi-Fi\n"
                "Local MAC: None\n"
                "Gateway IP: None\n"
                "Gateway MAC: None\n"
                "DNS: None\n");
  // Primary() returns null rather than falling back to the only adapter.
  EXPECT_EQ(info_.Primary(), nullptr);
  EXPECT_EQ(info_.PrimaryIP(), "");
}

TEST_F(InfoReportTest, FailedArpShowsTheReason) {
  Adapter a = ethernet();
  a.GatewayMAC = "";
  a.setErr(kFieldGatewayMAC, Error::make("ARP lookup failed: not supported"));
  EXPECT_EQ(render::adapterGatewayMACText(a), "Unavailable (ARP lookup failed: not supported)");
  // Without a recorded reason, the empty value shows plain "Unavailable".
  a.Errs.clear();
  EXPECT_EQ(render::adapterGatewayMACText(a), "Unavailable");
}

TEST_F(InfoReportTest, SetPublicReplacesAnEarlierError) {
  info_.SetPublic("", Error::make("All lookup services failed"));
  EXPECT_EQ(render::publicText(info_), "Unavailable (All lookup services failed)");
  // A second call with a value and an empty error drops the earlier error instead of keeping it.
  info_.SetPublic("198.51.100.4", {});
  EXPECT_EQ(render::publicText(info_), "198.51.100.4");
  EXPECT_TRUE(info_.Errs.empty());
}

TEST_F(InfoReportTest, ErrorDictionariesHoldNoEmptyError) {
  ErrorMap errs;
  // Storing an empty Error adds no entry, so an empty error never shows up as "Unavailable ()".
  setErr(errs, kFieldPublic, Error());
  EXPECT_TRUE(errs.empty());
  EXPECT_EQ(render::errorDetail(errs, kFieldPublic), "");
  // An empty value with no recorded error still reads "Unavailable".
  EXPECT_EQ(render::valueText("", errs, kFieldPublic), "Unavailable");
  EXPECT_EQ(render::joinOr({}, "fallback"), "fallback");
  EXPECT_EQ(render::joinOr({"a", "b"}, "fallback"), "a, b");
  EXPECT_TRUE(nonEmpty("").empty());
}

TEST_F(InfoReportTest, ReportFollowsTheLanguage) {
  info_.Adapters = {ethernet()};
  // ASSERT, because if the switch failed the language checks below would pass or fail for the
  // wrong reason.
  ASSERT_FALSE(i18n::Use("zh-TW"));
  std::string report = render::infoText(info_, "Vexo");
  // The expected row is built from the same translation keys, so no translated wording is
  // hard-coded here.
  EXPECT_NE(report.find(i18n::T("common.field", i18n::T("row.host"), "PC-1")), std::string::npos);
  EXPECT_EQ(report.find("Computer"), std::string::npos);
  // Restores English so later tests see the language they expect.
  EXPECT_FALSE(i18n::Use("en"));
}

}  // namespace
}  // namespace vexo::netinfo
