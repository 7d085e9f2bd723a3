#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

// The start-up trace: how long after the process started each phase of its
// start was reached. It tells where the time of a slow start goes, on a
// user's machine as in the benchmarks, and is off unless asked for: the
// environment variable VEXO_STARTUP_TRACE names a file that the lines are
// added to, or "-" for standard error. Off, a mark costs one test.
namespace vexo::startup {

inline constexpr const char* kTraceVariable = "VEXO_STARTUP_TRACE";

// The phases, in the order a window's start reaches them. The text mode
// reaches the first ones only.
namespace phase {
// The program's entry point runs: the loader and the runtime are done.
inline constexpr std::string_view kEntry = "entry";
// The message catalog is in the system's language and the flags are read.
inline constexpr std::string_view kCatalog = "catalog";
// This process is the only window of the session.
inline constexpr std::string_view kGuard = "guard";
// The configuration is read and its language is in force.
inline constexpr std::string_view kConfiguration = "configuration";
// The common controls are registered.
inline constexpr std::string_view kCommonControls = "common-controls";
// The interface font is made and ready to measure with.
inline constexpr std::string_view kFonts = "fonts";
// The window and the controls of its first page exist.
inline constexpr std::string_view kWindow = "window";
// The controls have their texts and places.
inline constexpr std::string_view kLayout = "layout";
// The window is on the screen.
inline constexpr std::string_view kShown = "shown";
// The window has painted itself.
inline constexpr std::string_view kFirstPaint = "first-paint";
// Nothing is waiting to be painted: the whole window is drawn.
inline constexpr std::string_view kPainted = "painted";
// The first update's collection and lookup have started.
inline constexpr std::string_view kUpdateStarted = "update-started";
// The HTTP and DNS client libraries are set up, by the first background work.
inline constexpr std::string_view kNetworkLibraries = "network-libraries";
// The check page's controls exist.
inline constexpr std::string_view kCheckPage = "check-page";
// The rows show the local information.
inline constexpr std::string_view kLocalShown = "local-shown";
// The first update has ended.
inline constexpr std::string_view kUpdateEnded = "update-ended";
}  // namespace phase

// Where the lines go.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void write(std::string_view line) = 0;
};

// One line of the trace: "  123.4 ms  first-paint\n".
std::string traceLine(std::string_view phase, std::chrono::nanoseconds sinceStart);

// A trace over a clock and a sink. Each phase is written once, when it is
// first marked; later marks of it are ignored, so a step that runs again
// (the next paint, a later update) may mark it every time. Marks may come
// from any thread; the lines are in the order of their times.
class Trace {
 public:
  Trace(std::function<std::chrono::nanoseconds()> sinceStart, std::unique_ptr<TraceSink> sink);
  void mark(std::string_view phase);

 private:
  std::function<std::chrono::nanoseconds()> sinceStart_;
  std::unique_ptr<TraceSink> sink_;
  std::mutex mutex_;
  std::set<std::string, std::less<>> marked_;
};

// Marks a phase in this process's trace, which the first mark sets up from
// the environment. Nothing happens when no trace was asked for or its file
// cannot be opened: the trace never changes how the program runs.
void mark(std::string_view phase);

// The time since this process was started, as the system counts it.
std::chrono::nanoseconds sinceProcessStart();
// The sink that the environment asks for; null for none.
std::unique_ptr<TraceSink> sinkFromEnvironment();
// A sink that writes to an open file and flushes every line, since the
// process may end at any moment. An owned file is closed with the sink.
std::unique_ptr<TraceSink> fileSink(std::FILE* file, bool owned);

}  // namespace vexo::startup
