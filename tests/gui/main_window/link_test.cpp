/*
 * Tests link handling. webURL accepts only http and https addresses with a host, lower-cases the
 * scheme and percent-encodes spaces. expandLink fills the known placeholders from collected
 * network info. The logic's openLink and clickStatusText pass the result to the browser fake and
 * report success or failure in the status line. Every refused or failed open leaves the browser
 * untouched.
 */
#include <gtest/gtest.h>

#include "gui/main_window/brand.h"
#include "gui/main_window/link.h"
#include "gui/support/window_fixture.h"

namespace vexo::gui::testing {
namespace {

struct URLCase {
  const char* given;
  const char* opened;  // Null: refused.
};

TEST(WebURL, AcceptsHttpAndHttpsWithAHostOnly) {
  // Worked cases: "HTTPS" becomes "https", while the host, path and query keep their case. A space
  // in the query becomes %20, but a space in the host is refused.
  const URLCase cases[] = {
      {"https://portal.example/check", "https://portal.example/check"},
      {"http://portal.example", "http://portal.example"},
      {"HTTPS://Portal.Example/Path?Q=1#F", "https://Portal.Example/Path?Q=1#F"},
      {"HtTp://portal.example:8080/", "http://portal.example:8080/"},
      {"https://user:pw@portal.example/", "https://user:pw@portal.example/"},
      {"http://[2001:db8::1]:8080/x", "http://[2001:db8::1]:8080/x"},
      {"http://192.168.1.1/cgi?a=b c", "http://192.168.1.1/cgi?a=b%20c"},
      {"https://bücher.example/", "https://bücher.example/"},
      // Other schemes.
      {"ftp://files.example/", nullptr},
      {"file:///C:/Windows/notepad.exe", nullptr},
      {"javascript:alert(1)", nullptr},
      {"mailto:help@portal.example", nullptr},
      {"httpx://portal.example/", nullptr},
      // No scheme, or no host.
      {"portal.example/check", nullptr},
      {"portal.example:8080", nullptr},
      {"//portal.example/", nullptr},
      {"https:portal.example", nullptr},
      {"https:///path", nullptr},
      {"https://:443/", nullptr},
      {"https://user@/", nullptr},
      {"", nullptr},
      // Malformed.
      {"https://portal.example:80a/", nullptr},
      {"https://por tal.example/", nullptr},
      {"https://<gateway>/", nullptr},
      {"https://portal.example/\n", nullptr},
      {"http://[2001:db8::1/", nullptr},
      {"1http://portal.example/", nullptr},
  };
  for (const URLCase& c : cases) {
    auto opened = webURL(c.given);
    if (c.opened) {
      ASSERT_TRUE(opened.has_value()) << c.given;
      EXPECT_EQ(*opened, c.opened) << c.given;
    } else {
      // value_or prints whatever was returned by mistake.
      EXPECT_FALSE(opened.has_value()) << c.given << " -> " << opened.value_or("");
    }
  }
}

TEST(ExpandLink, FillsPlaceholdersFromTheInternetAdapter) {
  netinfo::Info info = collection({adapter(7, "Ethernet", "192.168.7.10", true)}, "pc-1");
  // Placeholders match in either case, so <IP> and <ip> both expand. An unknown one such as
  // <other> is left as written. Gateway and DNS take the values of the adapter with the Internet
  // route.
  EXPECT_EQ(expandLink("http://<gateway>/?ip=<IP>&h=<hostname>&d=<dns>&x=<other>", &info),
            "http://192.168.7.1/?ip=192.168.7.10&h=pc-1&d=192.168.7.53&x=<other>");
  // Without an Internet adapter, gateway and dns have no value and stay.
  netinfo::Info noRoute = collection({adapter(9, "Wi-Fi", "10.0.9.20")}, "pc-1");
  // With no Internet adapter, <gateway> stays as written while <ip> expands to nothing.
  EXPECT_EQ(expandLink("http://<gateway>/<ip>", &noRoute), "http://<gateway>/");
  // With no info at all, nothing is expanded.
  EXPECT_EQ(expandLink("http://x/<ip>", nullptr), "http://x/<ip>");
}

class OpenLinkTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
  }
  // Base options plus a link button with the given address.
  app::Options withLink(std::string url) {
    app::Options o = baseOptions();
    o.link = {"Portal", std::move(url)};
    return o;
  }
};

TEST_F(OpenLinkTest, BrowserGetsTheURLWithThePrimaryAddress) {
  // The upper-case scheme is lowered and <ip> is filled from the primary address.
  openAndFill(withLink("HTTPS://portal.example/check?ip=<ip>"));
  logic->openLink();
  ASSERT_EQ(browser.opened.size(), 1u);
  EXPECT_EQ(browser.opened[0], "https://portal.example/check?ip=192.168.7.10");
  EXPECT_EQ(view.statusText, "Browser opened");
  // The notice is a flash, with one timer waiting to end it.
  EXPECT_EQ(timers.pending(), 1u);
}

TEST_F(OpenLinkTest, BeforeTheFirstCollectionTheURLIsOpenedAsWritten) {
  // Only opened, so nothing has been collected and the placeholder is kept.
  open(withLink("https://portal.example/<ip>"));
  logic->openLink();
  ASSERT_EQ(browser.opened.size(), 1u);
  EXPECT_EQ(browser.opened[0], "https://portal.example/<ip>");
}

TEST_F(OpenLinkTest, RefusedURLsFlashTheirNotice) {
  for (const char* url : {"ftp://portal.example/", "portal.example/check", "https:///x"}) {
    // Each address gets a freshly opened and filled window.
    openAndFill(withLink(url));
    logic->openLink();
    EXPECT_TRUE(browser.opened.empty()) << url;
    EXPECT_EQ(view.statusText, "link_button.url must be an http/https URL") << url;
  }
}

TEST_F(OpenLinkTest, ClickOnTheStatusTextOpensTheMakersPageOnlyWhileItShowsTheCredit) {
  openAndFill();
  ASSERT_TRUE(view.statusIsCredit);
  logic->clickStatusText();
  EXPECT_EQ(browser.opened, std::vector<std::string>{std::string(kMakerPage)});
  EXPECT_EQ(view.statusText, "Browser opened");
  EXPECT_FALSE(view.statusIsCredit);

  // A notice is in the line: the click opens nothing.
  logic->clickStatusText();
  logic->status("Copied");
  logic->clickStatusText();
  EXPECT_EQ(browser.opened.size(), 1u);
}

TEST_F(OpenLinkTest, BrowserFailureStaysInTheStatusLine) {
  openAndFill(withLink("https://portal.example/"));
  browser.failure = Error::make("ShellExecute: Error 1155");
  logic->openLink();
  EXPECT_EQ(view.statusText, "Cannot open the browser: ShellExecute: Error 1155");
  // No timer, so the failure is not a flash and stays until replaced.
  EXPECT_EQ(timers.pending(), 0u);
}

}  // namespace
}  // namespace vexo::gui::testing
