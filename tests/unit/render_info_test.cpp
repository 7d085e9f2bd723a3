/*
 * Checks that errors stored on netinfo::Info are worded only when rendered, in whichever language
 * i18n::Use last selected. The first test fills one Info with an adapter error, a local-route
 * error and a public-address error whose cause joins two errors. It then renders the same objects
 * under "en" and "zh-TW" through a table of deferred calls. The second test checks that a stopped
 * public lookup reads as stopped in both its short and detailed forms, and that its Canceled cause
 * stays queryable. Both tests leave the language on "en".
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "i18n/i18n.h"
#include "netinfo/info.h"
#include "render/info.h"

namespace vexo::render {
namespace {

// Errors are kept as messages and worded where they are shown: one
// collection reads in the language of each moment it is shown in, its
// errors, their causes and the parts of a join alike.
TEST(RenderInfo, ErrorsAreWordedInTheLanguageOfTheMomentTheyAreShown) {
  netinfo::Info info;
  // The same error is both the message's argument and its cause, so the detail text repeats it:
  // "ARP lookup failed: 67", then "67" on the next line.
  const Error arpFailure = Error::make("67");
  netinfo::Adapter wifi;
  wifi.Name = "Wi-Fi";
  wifi.GatewayIP = "10.0.0.1";
  wifi.setErr(netinfo::kFieldGatewayMAC,
              Error::coded(say("net.arp_fail", arpFailure), ErrorKind::Generic, arpFailure));
  info.Adapters = {wifi};
  info.setErr(netinfo::kFieldLocal, Error::coded(say("net.no_route")));
  info.SetPublic(
      "", netinfo::userErr(say("public.offline"),
                           Error::join({Error::make("https://a.test: timeout"),
                                        Error::coded(say("public.not_ipv4", "https://b.test"))})));
  // The lambdas capture this reference and info by reference, so each call renders the current
  // objects under the current language.
  const netinfo::Adapter& shown = info.Adapters.front();

  struct Case {
    const char* language;
    const char* what;
    // The text is a function rather than a string so that rendering happens after the loop
    // switches language, not when the table is built.
    std::function<std::string()> text;
    std::string expected;
  };
  const Case cases[] = {
      {"en", "gateway MAC", [&] { return adapterGatewayMACText(shown); },
       "Unavailable (ARP lookup failed: 67)"},
      {"en", "gateway MAC detail",
       [&] { return errorDetail(shown.Errs, netinfo::kFieldGatewayMAC); },
       "ARP lookup failed: 67\n67"},
      {"en", "public address", [&] { return publicText(info); },
       "Unavailable (Offline or timed out)"},
      {"en", "public address detail", [&] { return errorDetail(info.Errs, netinfo::kFieldPublic); },
       "Offline or timed out\nhttps://a.test: timeout\nhttps://b.test: response is not IPv4"},
      {"en", "Internet adapter", [&] { return valueText("", info.Errs, netinfo::kFieldLocal); },
       "Unavailable (No default route; may be offline)"},
      {"zh-TW", "gateway MAC", [&] { return adapterGatewayMACText(shown); },
       "無法取得（ARP 查詢失敗：67）"},
      {"zh-TW", "gateway MAC detail",
       [&] { return errorDetail(shown.Errs, netinfo::kFieldGatewayMAC); }, "ARP 查詢失敗：67\n67"},
      {"zh-TW", "public address", [&] { return publicText(info); }, "無法取得（未連線或逾時）"},
      {"zh-TW", "public address detail",
       [&] { return errorDetail(info.Errs, netinfo::kFieldPublic); },
       "未連線或逾時\nhttps://a.test: timeout\nhttps://b.test：回應的不是 IPv4 位址"},
      {"zh-TW", "Internet adapter", [&] { return valueText("", info.Errs, netinfo::kFieldLocal); },
       "無法取得（沒有預設路由，可能未連上網路）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + c.what);
    // i18n::Use reports success by returning a false value. ASSERT stops the test at the first
    // language that cannot be selected.
    ASSERT_FALSE(i18n::Use(c.language));
    EXPECT_EQ(c.text(), c.expected);
  }
  // The selected language is global, so it is put back to English for the tests that follow.
  EXPECT_FALSE(i18n::Use("en"));
}

// A lookup that the user stopped says so, and keeps the lookup's own error
// for the tooltip.
TEST(RenderInfo, StoppedLookupShowsTheStopAndKeepsItsCause) {
  // English is set explicitly so the expected texts do not depend on which test ran before.
  ASSERT_FALSE(i18n::Use("en"));
  netinfo::Info info;
  info.SetPublic("", netinfo::userErr(say("status.stopped"), Error::make("https://a.test: canceled",
                                                                         ErrorKind::Canceled)));
  EXPECT_EQ(publicText(info), "Unavailable (Stopped)");
  EXPECT_EQ(errorDetail(info.Errs, netinfo::kFieldPublic), "Stopped\nhttps://a.test: canceled");
  // The outer user error answers is(Canceled) because of its cause, even though its own message is
  // "Stopped".
  EXPECT_TRUE(info.Errs.at(netinfo::kFieldPublic).is(ErrorKind::Canceled));
}

}  // namespace
}  // namespace vexo::render
