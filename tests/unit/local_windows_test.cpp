#include <gtest/gtest.h>

#include <set>

#include "i18n/i18n.h"
#include "netinfo/local.h"

namespace vexo::netinfo {
namespace {

TEST(WindowsCollection, RealAdaptersWithoutLoopback) {
  EXPECT_FALSE(i18n::Use("en"));
  auto system = NewLocalSystem();
  auto table = getAdapters(*system);
  ASSERT_FALSE(table.error) << table.error.text();
  std::set<std::uint32_t> loopbacks;
  for (const SystemAdapter& r : table.value) {
    if (r.IfType == kIfTypeSoftwareLoopback) loopbacks.insert(r.IfIndex);
  }

  Info info = CollectLocal(*system);
  EXPECT_FALSE(info.Hostname.empty());
  EXPECT_EQ(info.Errs.count(kFieldLocal) != 0, info.Primary() == nullptr);
  for (const Adapter& a : info.Adapters) {
    EXPECT_EQ(loopbacks.count(a.IfIndex), 0u) << a.Name;
    if (a.GatewayIP.empty()) continue;
    // Whatever the system answers is reported: a MAC, or the ARP error.
    if (a.GatewayMAC.empty()) {
      std::string detail = a.ErrDetail(kFieldGatewayMAC);
      EXPECT_TRUE(detail.starts_with("ARP lookup failed: ") || detail == "No ARP reply") << detail;
    }
  }
  std::printf("collected %zu adapters on %s\n", info.Adapters.size(), info.Hostname.c_str());
}

TEST(WindowsCollection, ArpAnswerIsReportedAsItIs) {
  // Under Wine SendARP is not supported (error 50): a real outcome that the
  // lookup reports as its ARP error. On Windows the loopback address has
  // no hardware address either.
  EXPECT_FALSE(i18n::Use("en"));
  auto system = NewLocalSystem();
  auto result = arpLookup(*system, Ipv4{{127, 0, 0, 1}});
  if (result.error) {
    EXPECT_TRUE(result.error.text().starts_with("ARP lookup failed: ") ||
                result.error.text() == "No ARP reply")
        << result.error.text();
  }
}

}  // namespace
}  // namespace vexo::netinfo
