#include <gtest/gtest.h>
#include <windows.h>

#include "base/file.h"
#include "base/win_util_windows.h"
#include "config/config.h"
#include "support/temp_dir.h"

namespace vexo {
namespace {

TEST(SaveLanguage, ReplaceFailureLeavesTheOriginalIntact) {
  // A file that another program holds open without sharing deletion cannot
  // be replaced; the new text must not reach it and no temporary file may
  // stay behind.
  testing::TempDir dir;
  std::string original = "title: mine\nlanguage: en\n";
  std::string path = dir.write("vexo.yaml", original);
  std::wstring wide = win::widen(path);
  Error error;
  {
    win::Handle holder(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    error = config::SaveLanguage(path, "zh-TW");
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(testing::readFile(path), original);
  // Our own temporary file is gone. (Wine's ReplaceFileW may leave a backup
  // of its own, named "rf*.tmp", after a failure; that one is not ours.)
  for (const std::string& name : file::listFiles(dir.path()).value)
    EXPECT_FALSE(name.starts_with("vexo.yaml.")) << name;
}

}  // namespace
}  // namespace vexo
