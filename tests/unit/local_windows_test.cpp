#include "netinfo/local_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "base/win_util_windows.h"
#include "i18n/i18n.h"
#include "netinfo/local.h"
#include "render/info.h"
#include "render/words.h"

namespace vexo::netinfo {
namespace {

TEST(WindowsCollection, RealAdaptersWithoutLoopback) {
  EXPECT_FALSE(i18n::Use("en"));
  auto system = NewLocalSystem();
  auto table = system->readAdapters();
  ASSERT_FALSE(table.error) << render::words(table.error);
  std::set<std::uint32_t> loopbacks;
  for (const SystemAdapter& r : table.value) {
    if (r.Kind == AdapterKind::Loopback) loopbacks.insert(r.IfIndex);
  }

  Info info = collectLocal(*system);
  EXPECT_FALSE(info.Hostname.empty());
  EXPECT_EQ(info.Errs.count(kFieldLocal) != 0, info.Primary() == nullptr);
  for (const Adapter& a : info.Adapters) {
    EXPECT_EQ(loopbacks.count(a.IfIndex), 0u) << a.Name;
    if (a.GatewayIP.empty()) continue;
    // Whatever the system answers is reported: a MAC, or the ARP error.
    if (a.GatewayMAC.empty()) {
      std::string detail = render::errorDetail(a.Errs, kFieldGatewayMAC);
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
    const std::string text = render::words(result.error);
    EXPECT_TRUE(text.starts_with("ARP lookup failed: ") || text == "No ARP reply") << text;
  }
}

// Answers each call with the next scripted status; an overflow asks for
// the scripted size, a success lists one adapter.
class ScriptedAddressesCall : public detail::AdapterAddressesCall {
 public:
  struct Answer {
    ULONG status;
    ULONG neededSize = 0;  // With ERROR_BUFFER_OVERFLOW.
  };
  std::deque<Answer> answers;
  std::vector<ULONG> offeredSizes;

  ULONG call(IP_ADAPTER_ADDRESSES* buffer, ULONG& size) override {
    offeredSizes.push_back(size);
    const Answer answer = answers.front();
    answers.pop_front();
    if (answer.status == ERROR_BUFFER_OVERFLOW) size = answer.neededSize;
    if (answer.status != NO_ERROR) return answer.status;
    std::memset(buffer, 0, sizeof *buffer);
    buffer->IfIndex = 7;
    buffer->FriendlyName = const_cast<wchar_t*>(L"Ethernet");
    buffer->Description = const_cast<wchar_t*>(L"Scripted adapter");
    buffer->OperStatus = IfOperStatusUp;
    return NO_ERROR;
  }
};

TEST(WindowsAdapterTable, BufferGrowsToTheSizeTheSystemAsksFor) {
  EXPECT_FALSE(i18n::Use("en"));
  struct Case {
    const char* name;
    std::deque<ScriptedAddressesCall::Answer> answers;
    std::vector<ULONG> offeredSizes;
    std::string error;  // Empty when the table is read.
    std::size_t adapters = 0;
  };
  const Case cases[] = {
      {"at once", {{NO_ERROR}}, {15360}, "", 1},
      {"after one overflow", {{ERROR_BUFFER_OVERFLOW, 24000}, {NO_ERROR}}, {15360, 24000}, "", 1},
      // The table may grow between two calls; three overflows give up.
      {"three overflows",
       {{ERROR_BUFFER_OVERFLOW, 20000},
        {ERROR_BUFFER_OVERFLOW, 30000},
        {ERROR_BUFFER_OVERFLOW, 40000},
        {NO_ERROR}},
       {15360, 20000, 30000},
       "GetAdaptersAddresses: buffer too small"},
      {"no adapters at all", {{ERROR_NO_DATA}}, {15360}, "", 0},
      {"failure",
       {{ERROR_ACCESS_DENIED}},
       {15360},
       "GetAdaptersAddresses: " + win::errorText(ERROR_ACCESS_DENIED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAddressesCall call;
    call.answers = c.answers;
    auto table = detail::readAdapterAddresses(call);
    EXPECT_EQ(call.offeredSizes, c.offeredSizes);
    EXPECT_EQ(render::words(table.error), c.error);
    ASSERT_EQ(table.value.size(), c.adapters);
    if (c.adapters == 0) continue;
    EXPECT_EQ(table.value[0].IfIndex, 7u);
    EXPECT_EQ(table.value[0].FriendlyName, "Ethernet");
    EXPECT_EQ(table.value[0].Description, "Scripted adapter");
    EXPECT_EQ(table.value[0].State, AdapterState::Up);
  }
}

// The system's types and states become the collection's own: only "up"
// is up, and the types it tells apart keep their meaning.
TEST(WindowsAdapterTable, SystemTypesAndStatesMapToTheCollections) {
  const std::pair<IFTYPE, AdapterKind> kinds[] = {
      {IF_TYPE_SOFTWARE_LOOPBACK, AdapterKind::Loopback},
      {IF_TYPE_ETHERNET_CSMACD, AdapterKind::Ethernet},
      {IF_TYPE_PPP, AdapterKind::Ppp},
      {IF_TYPE_TUNNEL, AdapterKind::Tunnel},
      {IF_TYPE_IEEE80211, AdapterKind::Other},
      {IF_TYPE_OTHER, AdapterKind::Other},
  };
  for (const auto& [type, kind] : kinds) {
    EXPECT_EQ(detail::adapterKind(type), kind) << type;
  }
  const std::pair<IF_OPER_STATUS, AdapterState> states[] = {
      {IfOperStatusUp, AdapterState::Up},
      {IfOperStatusDown, AdapterState::Down},
      {IfOperStatusTesting, AdapterState::Down},
      {IfOperStatusUnknown, AdapterState::Down},
      {IfOperStatusDormant, AdapterState::Down},
      {IfOperStatusNotPresent, AdapterState::Down},
      {IfOperStatusLowerLayerDown, AdapterState::Down},
  };
  for (const auto& [status, state] : states) {
    EXPECT_EQ(detail::adapterState(status), state) << status;
  }
}

}  // namespace
}  // namespace vexo::netinfo
