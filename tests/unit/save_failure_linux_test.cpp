/*
 * Checks config::SaveLanguage on Linux in two cases. First, a write that a per-process file-size
 * limit cuts off part-way must leave the original byte-for-byte and leave no other file in the
 * directory. Second, a save through a symbolic link must rewrite the link's target while the link
 * itself stays a link.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "base/file.h"
#include "config/config.h"
#include "support/temp_dir.h"

namespace vexo {
namespace {

// Limits the size of files this process may write, for one test: a write
// past the limit then fails part-way, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ is ignored so that a write past the limit returns an error instead of ending the
    // test process; the destructor puts back both the limit and the old handler.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(SaveLanguage, WriteFailurePartWayLeavesTheOriginalIntact) {
  testing::TempDir dir;
  // The 64 KiB of padding makes the original far larger than the 4096-byte limit, so any rewrite
  // of it must cross the limit.
  std::string original = "title: mine\nlanguage: en\n" + std::string(64 * 1024, '#') + "\n";
  std::string path = dir.write("vexo.yaml", original);
  Error error;
  {
    FileSizeLimit limit(4096);
    error = config::SaveLanguage(path, "zh-TW");
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(testing::readFile(path), original);
  EXPECT_EQ(file::listFiles(dir.path()).value, std::vector<std::string>{"vexo.yaml"});
}

TEST(SaveLanguage, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  testing::TempDir dir;
  std::string target = dir.write("real.yaml", "language: en\n");
  std::string link = dir.file("vexo.yaml");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_FALSE(config::SaveLanguage(link, "th"));
  EXPECT_EQ(testing::readFile(target), "language: \"th\"\n");
  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

}  // namespace
}  // namespace vexo
