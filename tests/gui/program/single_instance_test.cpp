/*
 * Drives the single-instance guard through FakeSystem, a scripted desktop that stands in for the
 * InstanceSystem calls and records every search, image read, sleep and window action. The tests
 * check how a path is reduced to its case-folded file name, which window findExistingWindow picks,
 * and how guardOutcome reads the answers of making the guard. They also check what
 * acquireSingleInstance does on each outcome: it opens when the guard is new or cannot be made.
 * Otherwise it looks for a matching window up to thirty times, 100 ms apart, and brings it
 * forward.
 */
#include "gui/program/single_instance.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vexo::gui {
namespace {

using WindowId = InstanceSystem::WindowId;

// One scripted top-level window: its id, owning process, class name, and whether it is minimised
// (false unless given).
struct FakeWindow {
  WindowId id;
  std::uint32_t process;
  std::string className;
  bool minimised = false;
};

// A desktop of scripted windows and processes that records what the guard
// does to it.
class FakeSystem final : public InstanceSystem {
 public:
  // What createGuard reports; Created lets the start go ahead without any search.
  GuardOutcome guard = GuardOutcome::Created;
  std::uint32_t ownProcess = 100;
  std::string ownImage = R"(C:\Program Files\Vexo\vexo.exe)";
  std::vector<FakeWindow> windows;
  // Image paths by process id; a process missing here reads as an empty, unreadable path.
  std::map<std::uint32_t, std::string> images;
  // The windows appear only at this attempt of the search (1 = at once).
  int windowsFromSearch = 1;

  // Counts topWindows calls, which is one per search attempt.
  int searches = 0;
  std::vector<int> sleeps;
  // Each show, restore or raise as text such as "restore 6", in the order made.
  std::vector<std::string> actions;
  // Processes whose image was asked for, in order, showing which windows cost a read.
  std::vector<std::uint32_t> imagesRead;

  GuardOutcome createGuard(std::string_view name) override {
    guardName = std::string(name);
    return guard;
  }
  std::uint32_t currentProcessId() override { return ownProcess; }
  std::string currentImage() override { return ownImage; }
  std::vector<WindowId> topWindows() override {
    ++searches;
    std::vector<WindowId> ids;
    // With windowsFromSearch 5, calls one to four see no windows and the fifth sees them all.
    if (searches < windowsFromSearch) return ids;
    for (const FakeWindow& window : windows)
      ids.push_back(window.id);
    return ids;
  }
  std::uint32_t windowProcess(WindowId id) override { return find(id).process; }
  std::string windowClass(WindowId id) override { return find(id).className; }
  std::string processImage(std::uint32_t process) override {
    imagesRead.push_back(process);
    auto it = images.find(process);
    return it == images.end() ? std::string() : it->second;
  }
  bool isMinimised(WindowId id) override { return find(id).minimised; }
  void showWindow(WindowId id, bool restore) override {
    actions.push_back((restore ? "restore " : "show ") + std::to_string(id));
  }
  void bringToFront(WindowId id) override { actions.push_back("front " + std::to_string(id)); }
  void sleepMilliseconds(int milliseconds) override { sleeps.push_back(milliseconds); }

  std::string guardName;

 private:
  const FakeWindow& find(WindowId id) const {
    for (const FakeWindow& window : windows)
      if (window.id == id) return window;
    // An unknown id reads as window 0 of process 0 with an empty class.
    static const FakeWindow none{0, 0, ""};
    return none;
  }
};

const std::string kClass(kMainWindowClass);

TEST(SingleInstance, FileKeyIsTheLastComponentCaseFolded) {
  struct Case {
    const char* path;
    const char* key;
  };
  // A trailing separator leaves an empty key, and folding covers letters outside ASCII, so
  // "ÄRGER.exe" becomes "ärger.exe".
  const Case cases[] = {
      {R"(C:\Program Files\Vexo\VEXO.EXE)", "vexo.exe"},
      {"C:/Tools/Vexo.exe", "vexo.exe"},
      {"vexo.exe", "vexo.exe"},
      {R"(C:\Tools\)", ""},
      {"", ""},
      {R"(D:\Ünïcode\ÄRGER.exe)", "ärger.exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(imageFileKey(c.path), c.key) << c.path;
}

TEST(SingleInstance, FindsAnotherProcessesMainWindowOfTheSameFileName) {
  FakeSystem system;
  system.windows = {
      {1, 0, kClass},       // Owner unknown.
      {2, 100, kClass},     // This process's own.
      {3, 200, "Notepad"},  // Another class.
      {4, 300, kClass},     // Another program's file name.
      {5, 400, kClass},     // Cannot be read.
      {6, 500, kClass},     // Same name in another folder, other case.
      {7, 600, kClass},     // Would match too, but comes later.
  };
  system.images = {{300, R"(C:\Program Files\Vexo\vexo-old.exe)"},
                   {500, R"(D:\Copies\VEXO.exe)"},
                   {600, R"(C:\Program Files\Vexo\vexo.exe)"}};
  // Windows 1 (process 0), 2 (own process 100) and 3 (wrong class) are passed over without an
  // image read. Windows 4 and 5 fail on the name, and 6 matches despite its folder and case, which
  // ends the search before 7.
  EXPECT_EQ(findExistingWindow(system), WindowId{6});
  // Only windows of the right class cost a look at their process.
  EXPECT_EQ(system.imagesRead, (std::vector<std::uint32_t>{300, 400, 500}));
}

TEST(SingleInstance, NothingIsFoundWithoutAMatchingWindow) {
  FakeSystem system;
  system.windows = {{4, 300, kClass}, {5, 400, kClass}};
  system.images = {{300, R"(C:\x\other.exe)"}};
  EXPECT_EQ(findExistingWindow(system), std::nullopt);
  // An unreadable image never matches, even when ours cannot be read
  // either.
  system.ownImage.clear();
  EXPECT_EQ(findExistingWindow(system), std::nullopt);
}

TEST(SingleInstance, FirstInstanceKeepsTheGuardAndOpens) {
  FakeSystem system;
  // A first start returns true and the windows are never searched.
  EXPECT_TRUE(acquireSingleInstance(system));
  EXPECT_EQ(system.guardName, R"(Local\velmar.vexo.gui)");
  EXPECT_EQ(system.searches, 0);
}

TEST(SingleInstance, GuardAnswersReadAsTheirOutcome) {
  using Outcome = InstanceSystem::GuardOutcome;
  const struct {
    GuardAnswer answer;
    Outcome outcome;
  } cases[] = {
      {{.madeHandle = true}, Outcome::Created},
      {{.madeHandle = true, .nameExists = true}, Outcome::Existed},
      {{.nameExists = true}, Outcome::Existed},
      // The first window runs elevated and a normal second start may not
      // open its guard: that is still one window too many.
      {{.accessDenied = true}, Outcome::Existed},
      {{}, Outcome::Failed},
  };
  // Only a new handle with no existing name counts as Created. An existing name or denied access
  // counts as Existed, and no flag at all as Failed.
  for (const auto& c : cases) {
    EXPECT_EQ(guardOutcome(c.answer), c.outcome)
        << c.answer.madeHandle << c.answer.nameExists << c.answer.accessDenied;
  }
}

TEST(SingleInstance, AGuardThatCannotBeMadeLetsTheWindowOpen) {
  FakeSystem system;
  system.guard = InstanceSystem::GuardOutcome::Failed;
  system.windows = {{6, 500, kClass}};
  // Window 6 would match, yet a failed guard lets this start open and leaves the window untouched.
  system.images = {{500, system.ownImage}};
  EXPECT_TRUE(acquireSingleInstance(system));
  EXPECT_TRUE(system.actions.empty());
}

TEST(SingleInstance, SecondStartRestoresAMinimisedWindowOrShowsItThenBringsItToTheFront) {
  // A minimised window is restored and any other is only shown; either way it is raised after. A
  // window found at the first search costs no sleep.
  for (bool minimised : {true, false}) {
    FakeSystem system;
    system.guard = InstanceSystem::GuardOutcome::Existed;
    system.windows = {{6, 500, kClass, minimised}};
    system.images = {{500, system.ownImage}};
    EXPECT_FALSE(acquireSingleInstance(system));
    const std::string shown = minimised ? "restore 6" : "show 6";
    EXPECT_EQ(system.actions, (std::vector<std::string>{shown, "front 6"}));
    EXPECT_TRUE(system.sleeps.empty());
  }
}

TEST(SingleInstance, SecondStartWaitsForAWindowStillBeingMade) {
  FakeSystem system;
  system.guard = InstanceSystem::GuardOutcome::Existed;
  system.windows = {{6, 500, kClass}};
  system.images = {{500, system.ownImage}};
  system.windowsFromSearch = 5;
  EXPECT_FALSE(acquireSingleInstance(system));
  // Four empty searches, each followed by one 100 ms sleep, then the fifth finds window 6.
  EXPECT_EQ(system.sleeps, std::vector<int>(4, 100));
  EXPECT_EQ(system.actions, (std::vector<std::string>{"show 6", "front 6"}));
}

TEST(SingleInstance, SecondStartGivesUpAfterThirtyLooksAboutThreeSecondsApartInAll) {
  FakeSystem system;
  system.guard = InstanceSystem::GuardOutcome::Existed;
  system.windows = {{4, 300, kClass}};
  system.images = {{300, R"(C:\x\renamed.exe)"}};
  EXPECT_FALSE(acquireSingleInstance(system));
  // No window matches, as renamed.exe is not vexo.exe. There are thirty searches with a 100 ms
  // sleep between each pair: 29 sleeps, or 2.9 seconds, and none after the last. The start still
  // returns false.
  EXPECT_EQ(system.searches, 30);
  EXPECT_EQ(system.sleeps, std::vector<int>(29, 100));
  EXPECT_TRUE(system.actions.empty());
}

}  // namespace
}  // namespace vexo::gui
