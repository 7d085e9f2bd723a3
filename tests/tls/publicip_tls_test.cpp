#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "i18n/i18n.h"
#include "netinfo/publicip.h"
#include "render/words.h"
#include "tls/refusal.h"

// The public address lookup against HTTPS servers on loopback whose
// certificates are good or bad in one way each. tests/tls/run.sh starts the
// servers and runs this program twice: once where no system store trusts
// the test authority, and once where the system's store of this process
// alone also holds it.
namespace vexo::netinfo {
namespace {

using namespace std::chrono_literals;
using testing::Refusal;

constexpr const char* kAddress = "203.0.113.66";
constexpr const char* kOffline = "Offline or timed out";

// What run.sh hands over in the environment.
struct Servers {
  std::map<std::string, long> ports;
  long control = 0;
  bool authorityTrusted = false;
};

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::optional<Servers> serversFromEnvironment() {
  auto ports = env("VEXO_TLS_PORTS");
  auto control = env("VEXO_TLS_CONTROL");
  auto trust = env("VEXO_TLS_TRUST");
  if (!ports || !control || !trust) return std::nullopt;
  Servers servers;
  std::stringstream list(*ports);
  std::string entry;
  while (std::getline(list, entry, ',')) {
    const auto colon = entry.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    servers.ports[entry.substr(0, colon)] = std::stol(entry.substr(colon + 1));
  }
  servers.control = std::stol(*control);
  servers.authorityTrusted = *trust == "test-authority";
  return servers;
}

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// How many requests each server has read so far, from the servers' own
// plain-HTTP control port.
std::map<std::string, int> requestCounts(long controlPort) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  std::string body;
  const std::string url = "http://127.0.0.1:" + std::to_string(controlPort) + "/requests";
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  std::map<std::string, int> counts;
  if (curl_easy_perform(easy.get()) != CURLE_OK) return counts;
  std::stringstream lines(body);
  std::string name;
  int count = 0;
  while (lines >> name >> count)
    counts[name] = count;
  return counts;
}

class PublicIPCertificateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(i18n::Use("en"));
    auto found = serversFromEnvironment();
    ASSERT_TRUE(found) << "run this program through tests/tls/run.sh, which starts its servers";
    servers_ = *found;
    ASSERT_FALSE(requestCounts(servers_.control).empty()) << "the control port does not answer";
  }

  std::string url(const std::string& server, const std::string& host) const {
    auto port = servers_.ports.find(server);
    EXPECT_NE(port, servers_.ports.end()) << server;
    if (port == servers_.ports.end()) return {};
    return "https://" + host + ":" + std::to_string(port->second) + "/ip";
  }

  Servers servers_;
};

TEST_F(PublicIPCertificateTest, OnlyACertificateFromATrustedAuthorityForTheHostIsAccepted) {
  struct Case {
    const char* name;
    const char* server;
    const char* host;
    // Empty when the certificate is good once the test authority is trusted.
    std::optional<Refusal> fault;
  };
  const std::vector<Case> cases = {
      {"address named by the test authority", "good", "127.0.0.1", std::nullopt},
      {"host name named by the test authority", "hostname", "localhost", std::nullopt},
      {"self-signed", "selfsigned", "127.0.0.1", Refusal::Untrusted},
      {"authority nobody trusts", "untrusted", "127.0.0.1", Refusal::Untrusted},
      {"authority nobody trusts, by host name", "untrusted-hostname", "localhost",
       Refusal::Untrusted},
      {"for other names, asked by address", "othername", "127.0.0.1", Refusal::OtherName},
      {"for other names, asked by host name", "othername", "localhost", Refusal::OtherName},
      {"for a host name, asked by address", "hostname", "127.0.0.1", Refusal::OtherName},
      {"expired", "expired", "127.0.0.1", Refusal::Expired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string service = url(c.server, c.host);
    const int before = requestCounts(servers_.control)[c.server];

    auto result = PublicIP(CancelToken(), {service}, 10s);

    const int asked = requestCounts(servers_.control)[c.server] - before;
    if (!c.fault && servers_.authorityTrusted) {
      EXPECT_FALSE(result.error) << render::words(result.error) << "\n"
                                 << render::words(result.error.unwrap());
      EXPECT_EQ(result.value, kAddress);
      EXPECT_EQ(asked, 1);
      continue;
    }
    // Refused like a service that cannot be reached, before the request
    // was sent.
    EXPECT_EQ(result.value, "");
    EXPECT_EQ(render::words(result.error), kOffline);
    EXPECT_TRUE(result.error.is(ErrorKind::Network));
    EXPECT_FALSE(result.error.is(ErrorKind::Timeout));
    EXPECT_EQ(asked, 0);
    const std::string detail = render::words(result.error.unwrap());
    EXPECT_EQ(detail.rfind(service + ": ", 0), 0u) << detail;
    EXPECT_EQ(detail.find('\n'), std::string::npos) << detail;
    // Without the test authority every chain is untrusted, and which fault
    // a system names first for a certificate with two is its own affair.
    if (!servers_.authorityTrusted && c.fault && *c.fault != Refusal::Untrusted) continue;
    const Refusal reason = servers_.authorityTrusted ? *c.fault : Refusal::Untrusted;
    bool named = false;
    for (const std::string& text : testing::refusalTexts(reason))
      named = named || detail.find(text) != std::string::npos;
    EXPECT_TRUE(named) << detail;
  }
}

}  // namespace
}  // namespace vexo::netinfo
