// A whole-file creation cut short. A child process writes through the real
// operation with a file-size limit below the file's size, so the system
// stops it in the middle of writing: with the signal's default action the
// child dies there, as a start that is killed does; with the signal
// ignored the write fails instead.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "support/temp_dir.h"

namespace vexo {
namespace {

using testing::TempDir;

constexpr rlim_t kLimit = 4096;

struct CutShortCase {
  const char* name;
  bool ignoreSignal;
};

class CreateWholeCutShort : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(CreateWholeCutShort, LeavesNoFileAndNothingElse) {
  TempDir dir;
  const std::string path = dir.file("vexo.yaml");
  // Made before the fork, so the child only writes.
  const std::string bytes(64 * kLimit, 'x');
  const bool ignoreSignal = GetParam().ignoreSignal;

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (ignoreSignal) ::signal(SIGXFSZ, SIG_IGN);
    rlimit size{kLimit, kLimit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    file::CreateResult result = file::createWhole(path, bytes);
    // 0: the write failed and was reported; 1: it was not.
    ::_exit(result.error && !result.created ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (ignoreSignal) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
  }

  auto listing = file::listFiles(dir.path());
  ASSERT_FALSE(listing.error);
  EXPECT_EQ(listing.value, std::vector<std::string>{});
  // The next start creates the file whole.
  EXPECT_TRUE(file::createWhole(path, "title: next\n").created);
  EXPECT_EQ(testing::readFile(path), "title: next\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateWholeCutShort,
                         ::testing::Values(CutShortCase{"Killed", false},
                                           CutShortCase{"WriteFails", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexo
