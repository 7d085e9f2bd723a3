#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/entry.h"
#include "base/file.h"
#include "i18n/i18n.h"
#include "support/temp_dir.h"

namespace vexo::app {
namespace {

// A window that records whether it was asked for and opened.
class RecordingWindow : public WindowOpener {
 public:
  bool acquireSingleInstance() override {
    ++guardAsked;
    return guardGiven;
  }
  Error open(const Options&) override {
    ++opened;
    return {};
  }
  bool guardGiven = true;
  int guardAsked = 0;
  int opened = 0;
};

// The entry point points the catalog at the folder beside the test program
// and at the system's language; the other tests expect neither.
class WindowRoadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ignoreError(i18n::Init(dir_.file("gone")));
    EXPECT_FALSE(i18n::Use("en"));
  }
  testing::TempDir dir_;
};

TEST_F(WindowRoadTest, SecondInstanceEndsBeforeTheConfigurationIsRead) {
  const std::string config = dir_.file("vexo.yaml");
  RecordingWindow window;
  window.guardGiven = false;
  EXPECT_EQ(run(std::vector<std::string>{"--config", config}, window), 0);
  EXPECT_EQ(window.guardAsked, 1);
  EXPECT_EQ(window.opened, 0);
  // A configuration read at first start would have been created.
  EXPECT_TRUE(file::read(config, 1 << 20).error.is(ErrorKind::NotExist));
}

TEST_F(WindowRoadTest, FirstInstanceReadsTheConfigurationAndOpens) {
  const std::string config = dir_.file("vexo.yaml");
  RecordingWindow window;
  EXPECT_EQ(run(std::vector<std::string>{"--config", config}, window), 0);
  EXPECT_EQ(window.guardAsked, 1);
  EXPECT_EQ(window.opened, 1);
  EXPECT_FALSE(file::read(config, 1 << 20).error);
}

TEST_F(WindowRoadTest, TextRoadsAreNotGuarded) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--version"}, {"-h"}, {"-x"}, {"--version", "--cli"}}) {
    RecordingWindow window;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = run(args, window);
    EXPECT_NE(status, 1) << args[0];
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(window.guardAsked, 0) << args[0];
    EXPECT_EQ(window.opened, 0) << args[0];
  }
}

}  // namespace
}  // namespace vexo::app
