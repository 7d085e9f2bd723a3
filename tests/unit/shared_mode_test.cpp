#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/shared_mode.h"

namespace vexo {
namespace {

using app::SharedModeChange;

constexpr std::uint32_t kWrapping = 0x3;  // The console's mode before.
constexpr std::uint32_t kCut = 0x1;       // Wrapping off, for the status line.

// A console whose output mode a run of steps leaves behind: 'c' a change
// for a status line, 'r' its restoring, 'x' the process ending (a second
// Ctrl+C). Whatever the order, the console has its mode back once the
// process has ended, and nothing changes it after that.
TEST(SharedModeChange, TheConsoleGetsItsModeBackBeforeTheProcessEnds) {
  struct Case {
    const char* name;
    const char* steps;
    std::uint32_t modeLeft;
    const char* changesTaken;  // 't' or 'f' for each 'c'.
    std::vector<std::uint32_t> modesSet;
  };
  const Case cases[] = {
      {"a status line written", "cr", kWrapping, "t", {kCut, kWrapping}},
      {"the end between the change and its undoing", "cx", kWrapping, "t", {kCut, kWrapping}},
      {"the end, then the writer's own undoing", "cxr", kWrapping, "t", {kCut, kWrapping}},
      {"the end between two lines", "crx", kWrapping, "t", {kCut, kWrapping}},
      {"a line after the end changes nothing", "xcr", kWrapping, "f", {}},
      {"the end in the second of two lines",
       "crcx",
       kWrapping,
       "tt",
       {kCut, kWrapping, kCut, kWrapping}},
      {"an end that comes twice", "cxx", kWrapping, "t", {kCut, kWrapping}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedModeChange change;
    std::uint32_t console = kWrapping;
    std::vector<std::uint32_t> set;
    bool ended = false;
    const SharedModeChange::SetMode setMode = [&](std::uint32_t mode) {
      EXPECT_FALSE(ended) << "the mode was set after the process ended";
      console = mode;
      set.push_back(mode);
    };
    std::string taken;
    for (const char* step = c.steps; *step != '\0'; ++step) {
      switch (*step) {
        case 'c':
          taken += change.change(setMode, console, kCut) ? 't' : 'f';
          break;
        case 'r':
          change.restore();
          break;
        case 'x':
          change.processEnding();
          ended = true;
          break;
      }
    }
    EXPECT_EQ(console, c.modeLeft);
    EXPECT_EQ(taken, c.changesTaken);
    EXPECT_EQ(set, c.modesSet);
  }
}

// The end of the process comes on a thread of its own (the console's
// handler thread) while the status line is written on another.
TEST(SharedModeChange, AnEndOnAnotherThreadLeavesTheModeAsItWas) {
  SharedModeChange change;
  std::uint32_t console = kWrapping;
  const SharedModeChange::SetMode setMode = [&](std::uint32_t mode) { console = mode; };
  std::thread writer([&] {
    for (int line = 0; line < 1000; ++line) {
      if (!change.change(setMode, kWrapping, kCut)) return;
      change.restore();
    }
  });
  change.processEnding();
  writer.join();
  EXPECT_EQ(console, kWrapping);
}

}  // namespace
}  // namespace vexo
