#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/interrupt.h"
#include "app/options.h"
#include "app/textmode.h"
#include "i18n/i18n.h"
#include "support/console_interrupt.h"
#include "support/http_server.h"

namespace vexo {
namespace {

using app::InterruptPolicy;
using namespace std::chrono_literals;

// What the policy answers to a sequence of steps: 'i' an interrupt (true
// when the process is to end at once), 'b' and 'e' the beginning and end of
// a report's writing ('e' true when the process is to end after it).
TEST(InterruptPolicy, FirstCancelsLaterOnesEndButNeverInsideAReport) {
  struct Case {
    const char* name;
    const char* steps;
    const char* answers;  // 't' or 'f' for each 'i' and 'e'; '-' for 'b'.
  };
  const Case cases[] = {
      {"one interrupt only cancels", "i", "f"},
      {"a second one ends at once", "ii", "ft"},
      {"a first one inside a report only cancels", "bie", "-ff"},
      {"a second one inside a report waits for its end", "ibie", "f-ft"},
      {"a third one inside a report ends at once", "ibii", "f-ft"},
      {"both inside a report", "biie", "-fft"},
      {"after a report a second one ends at once", "ibei", "f-ft"},
      {"a report without interrupts", "be", "-f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CancelToken token;
    InterruptPolicy policy(token);
    std::string answers;
    for (const char* step = c.steps; *step; ++step) {
      switch (*step) {
        case 'i':
          answers += policy.onInterrupt() ? 't' : 'f';
          break;
        case 'b':
          policy.beginOutput();
          answers += '-';
          break;
        case 'e':
          answers += policy.endOutput() ? 't' : 'f';
          break;
      }
    }
    EXPECT_EQ(answers, c.answers);
    const bool anyInterrupt = std::string(c.steps).find('i') != std::string::npos;
    EXPECT_EQ(policy.interrupted(), anyInterrupt);
    EXPECT_EQ(token.done(), anyInterrupt);
  }
}

// Ctrl+C delivered the way the system delivers it, during the public
// lookup of a text-mode run with a profile: the lookup ends at once, the
// information report says the address lookup was stopped, every item ends
// Stopped without running, and the status is 1.
TEST(InterruptedTextMode, CtrlCDuringTheLookupStillPrintsBothReports) {
  ASSERT_FALSE(i18n::Use("en"));
  testing::ConsoleInterruptSender sender;
  if (Error why = sender.unavailable()) GTEST_SKIP() << why.text();
  testing::ScopedEnv env;
  for (const char* name :
       {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    env.unset(name);
  env.set("NO_PROXY", "127.0.0.1");
  testing::HttpServer server;
  server.serve("/stall", {.stall = true});

  app::Options opts;
  opts.title = "T";
  opts.services = {server.url("/stall")};
  opts.timeout = 120s;
  config::Check tcp;
  tcp.Type = "tcp";
  tcp.Host = "127.0.0.1";
  tcp.Port = server.port();
  config::Check ping;
  ping.Type = "ping";
  ping.Host = "127.0.0.1";
  ping.Count = 100000;
  opts.profiles = config::normalizeProfiles({{"Quick", {tcp, ping}}}, config::CheckDefaults{});

  testing::CapturedStdout captured;
  int status = -1;
  std::thread run([&] { status = app::runCLI("quick", opts); });
  const bool asked = server.waitForRequest("/stall", 60s);
  Error sent = asked ? sender.send() : Error{};
  run.join();
  const std::string out = captured.finish();
  ASSERT_TRUE(asked) << out;
  ASSERT_FALSE(sent) << sent.text();

  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("\nPublic IP: Unavailable (Stopped)\n"), std::string::npos) << out;
  const std::string port = std::to_string(server.port());
  EXPECT_NE(out.find("\n\n== Network test: Quick (finished "), std::string::npos) << out;
  EXPECT_NE(out.find(", 2 Stopped) ==\n"
                     "■ Stopped [TCP] 127.0.0.1:" +
                     port +
                     ": Stopped\n"
                     "■ Stopped [Ping] 127.0.0.1: Stopped\n"),
            std::string::npos)
      << out;
}

// A second interrupt while the run is still going ends the process at once,
// the way a process ends on Ctrl+C.
TEST(InterruptedTextModeDeathTest, SecondInterruptEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::ConsoleInterruptSender sender;
  if (Error why = sender.unavailable()) GTEST_SKIP() << why.text();
  EXPECT_EXIT(
      {
        CancelToken token;
        InterruptPolicy policy(token);
        app::ConsoleInterrupts interrupts(policy);
        if (sender.send()) std::exit(2);
        // The first one only cancels; the work would go on.
        if (!token.waitFor(30s)) std::exit(3);
        if (sender.send()) std::exit(2);
        std::this_thread::sleep_for(30s);
        std::exit(4);
      },
      testing::endedByInterrupt, "");
}

}  // namespace
}  // namespace vexo
