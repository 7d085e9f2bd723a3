#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "base/file.h"
#include "base/win_util_windows.h"
#include "config/config.h"
#include "support/temp_dir.h"

namespace vexo {
namespace {

// The ways another program may hold the file open without sharing deletion,
// as a virus scanner or the indexer does.
struct Hold {
  const char* name;
  DWORD access;
  DWORD share;
};
constexpr Hold kHolds[] = {
    {"exclusive", GENERIC_READ, 0},
    {"sharing reads", GENERIC_READ, FILE_SHARE_READ},
    {"sharing reads and writes", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
};

HANDLE holdFile(const std::string& path, const Hold& hold) {
  return ::CreateFileW(win::widen(path).c_str(), hold.access, hold.share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Our own temporary files are named after the target. (Wine's ReplaceFileW
// may leave a backup of its own, named "rf*.tmp", after a failure; that
// one is not ours.)
void expectNoTemporaryLeft(const testing::TempDir& dir) {
  for (const std::string& name : file::listFiles(dir.path()).value)
    EXPECT_FALSE(name.starts_with("vexo.yaml.")) << name;
}

TEST(SaveLanguage, ReplaceFailureLeavesTheOriginalIntact) {
  // A hold that lasts: the new text must not reach the file, and no
  // temporary file may stay behind.
  for (const Hold& hold : kHolds) {
    SCOPED_TRACE(hold.name);
    testing::TempDir dir;
    std::string original = "title: mine\nlanguage: en\n";
    std::string path = dir.write("vexo.yaml", original);
    Error error;
    {
      win::Handle holder(holdFile(path, hold));
      ASSERT_TRUE(holder.valid());
      error = config::SaveLanguage(path, "zh-TW");
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(testing::readFile(path), original);
    expectNoTemporaryLeft(dir);
  }
}

TEST(SaveLanguage, MomentaryHoldIsWaitedOut) {
  // The holder lets go after a tenth of a second, as a scan of a small file
  // does; the save then goes through.
  for (const Hold& hold : kHolds) {
    // A hold that does not even let the file be read fails the save before
    // it gets to the replacement.
    if (!(hold.share & FILE_SHARE_READ)) continue;
    SCOPED_TRACE(hold.name);
    testing::TempDir dir;
    std::string path = dir.write("vexo.yaml", "title: mine\nlanguage: en\n");
    win::Handle holder(holdFile(path, hold));
    ASSERT_TRUE(holder.valid());
    std::thread release([&holder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      holder.close();
    });
    Error error = config::SaveLanguage(path, "zh-TW");
    release.join();
    EXPECT_FALSE(error) << error.text();
    EXPECT_EQ(testing::readFile(path), "title: mine\nlanguage: \"zh-TW\"\n");
    expectNoTemporaryLeft(dir);
  }
}

}  // namespace
}  // namespace vexo
