/*
 * Tests the startup trace. traceLine writes elapsed time as milliseconds to one decimal,
 * right-aligned eight wide, then two spaces and the phase name. Trace takes a clock function and a
 * sink, and writes a phase only at its first mark, even when several threads mark at once.
 * fileSink appends to an open file so that each line is on disk as soon as write returns, and
 * sinceProcessStart gives a positive duration that does not go down.
 */
#include "base/startup_trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace vexo::startup {
namespace {

using namespace std::chrono_literals;

// Appends each line to a vector the test owns; that vector must outlive the Trace holding this
// sink.
class KeptLines final : public TraceSink {
 public:
  explicit KeptLines(std::vector<std::string>& lines) : lines_(lines) {}
  void write(std::string_view line) override { lines_.emplace_back(line); }

 private:
  std::vector<std::string>& lines_;
};

TEST(StartupTraceTest, LinesGiveMillisecondsToATenthThenThePhase) {
  struct Case {
    std::chrono::nanoseconds since;
    std::string_view phase;
    std::string line;
  };
  // 1'234'560 µs is 1234.56 ms, shown as 1234.6; 49 µs is 0.049 ms, shown as 0.0; 123'456'789'000
  // ns is 123456.789 ms, shown as 123456.8 and filling all eight places.
  const Case cases[] = {
      {0ns, phase::kEntry, "     0.0 ms  entry\n"},
      {1'234'560us, phase::kFirstPaint, "  1234.6 ms  first-paint\n"},
      {49us, phase::kCatalog, "     0.0 ms  catalog\n"},
      {123'456'789'000ns, phase::kUpdateEnded, "123456.8 ms  update-ended\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(traceLine(c.phase, c.since), c.line);
  }
}

TEST(StartupTraceTest, EachPhaseIsWrittenOnceAtItsFirstMark) {
  std::vector<std::string> lines;
  std::chrono::nanoseconds now = 5ms;
  // The clock lambda reads now by reference, so setting now between marks gives each mark its
  // time.
  Trace trace([&] { return now; }, std::make_unique<KeptLines>(lines));
  trace.mark(phase::kShown);
  now = 7ms;
  trace.mark(phase::kFirstPaint);
  now = 30ms;
  // A later paint marks the phase again; the first one counts.
  trace.mark(phase::kFirstPaint);
  trace.mark(phase::kShown);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"     5.0 ms  shown\n", "     7.0 ms  first-paint\n"}));
}

TEST(StartupTraceTest, MarksFromSeveralThreadsEachGiveOneWholeLine) {
  std::vector<std::string> lines;
  // Four threads mark the same 100 names, yet only 100 lines appear, each whole: every phase is
  // written once whichever thread marks it first, and lines never mix.
  Trace trace([] { return 1ms; }, std::make_unique<KeptLines>(lines));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&trace] {
      for (int i = 0; i < 100; ++i)
        trace.mark("phase-" + std::to_string(i));
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  ASSERT_EQ(lines.size(), 100u);
  for (const std::string& line : lines)
    EXPECT_EQ(line.rfind("     1.0 ms  phase-", 0), 0u) << line;
}

TEST(StartupTraceTest, AFileSinkAddsToTheFileAndHasEveryLineOnDiskAtOnce) {
  testing::TempDir dir;
  const std::string path = dir.write("trace.txt", "earlier\n");
  // Opened for appending, so the sink's line must follow the text already there.
  std::FILE* file = std::fopen(path.c_str(), "ab");
  ASSERT_NE(file, nullptr);
  auto sink = fileSink(file, true);
  sink->write("  12.0 ms  entry\n");
  // Read while the sink still holds the file: nothing waits in a buffer.
  EXPECT_EQ(testing::readFile(path), "earlier\n  12.0 ms  entry\n");
}

TEST(StartupTraceTest, TheTimeSinceTheProcessStartedIsPositiveAndGrows) {
  const std::chrono::nanoseconds first = sinceProcessStart();
  EXPECT_GT(first, 0ns);
  // This test program has not run for anywhere near an hour.
  EXPECT_LT(first, std::chrono::nanoseconds(std::chrono::hours(1)));
  EXPECT_GE(sinceProcessStart(), first);
}

}  // namespace
}  // namespace vexo::startup
