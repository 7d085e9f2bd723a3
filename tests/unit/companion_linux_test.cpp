#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/entry.h"
#include "base/file.h"
#include "i18n/i18n.h"
#include "support/temp_dir.h"

namespace vexo::app {
namespace {

// Records the arguments it is started with, or refuses to start.
class RecordingWindowProgram : public WindowProgram {
 public:
  Error start(std::span<const std::string> args) override {
    ++starts;
    received.assign(args.begin(), args.end());
    return refusal;
  }
  int starts = 0;
  std::vector<std::string> received;
  Error refusal;
};

// The entry point points the catalog at the folder beside the test program
// and at the system's language; the other tests expect neither.
class Companion : public ::testing::Test {
 protected:
  void TearDown() override {
    ignoreError(i18n::Init(dir_.file("gone")));
    EXPECT_FALSE(i18n::Use("en"));
  }
  testing::TempDir dir_;
};

TEST_F(Companion, WindowRoadStartsTheWindowProgramWithTheSameArguments) {
  testing::TempDir& dir = dir_;
  std::string config = dir.file("vexo.yaml");
  // --profile without --cli and everything after a non-flag are the window
  // program's business: it gets them all, unchanged.
  std::vector<std::string> args = {"--config", config, "-profile=quick check", "stray",
                                   "--cli",    "",     R"(say "hi")"};
  RecordingWindowProgram program;
  EXPECT_EQ(runCompanion(args, program), 0);
  EXPECT_EQ(program.starts, 1);
  EXPECT_EQ(program.received, args);
  // The window program reads the configuration; the companion does not
  // even create it.
  EXPECT_TRUE(file::read(config, 1 << 20).error.is(ErrorKind::NotExist));
}

TEST_F(Companion, TextRoadsRunInTheCompanion) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--version"}, 0}, {{"--version", "--cli"}, 0}, {{"-h"}, 0}, {{"-x"}, 2}, {{"--profile"}, 2},
  };
  for (const Case& c : cases) {
    RecordingWindowProgram program;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runCompanion(c.args, program), c.status) << c.args[0];
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(program.starts, 0) << c.args[0];
    EXPECT_FALSE(out.empty() && err.empty()) << c.args[0];
  }
}

TEST_F(Companion, WindowProgramThatCannotStartIsReported) {
  RecordingWindowProgram program;
  program.refusal = Error::make("Cannot start C:\\Vexo\\vexo.exe: file not found");
  ::testing::internal::CaptureStderr();
  int status = runCompanion(std::vector<std::string>{}, program);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "Cannot start C:\\Vexo\\vexo.exe: file not found\n");
}

}  // namespace
}  // namespace vexo::app
