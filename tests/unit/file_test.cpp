#include <gtest/gtest.h>

#include "base/file.h"
#include "support/temp_dir.h"

namespace vexo {
namespace {

using testing::TempDir;

TEST(File, ReadMissingFileIsNotExist) {
  TempDir dir;
  auto result = file::read(dir.file("missing.yaml"), 100);
  EXPECT_TRUE(result.error.is(ErrorKind::NotExist));
  EXPECT_NE(result.error.text().find("missing.yaml"), std::string::npos);
}

TEST(File, ReadRefusesFilesOverTheLimit) {
  TempDir dir;
  std::string path = dir.write("big", std::string(5000, 'x'));
  EXPECT_TRUE(file::read(path, 4999).error.is(ErrorKind::TooLarge));
  EXPECT_EQ(file::read(path, 5000).value.size(), 5000u);
}

TEST(File, CreateExclusiveNeverTouchesAnExistingFile) {
  TempDir dir;
  std::string path = dir.file("a.txt");
  auto first = file::createExclusive(path, "one");
  EXPECT_TRUE(first.created);
  EXPECT_FALSE(first.error);
  auto second = file::createExclusive(path, "two");
  EXPECT_FALSE(second.created);
  EXPECT_FALSE(second.error);
  EXPECT_EQ(testing::readFile(path), "one");
}

TEST(File, CreateExclusiveInMissingFolderFails) {
  TempDir dir;
  auto result = file::createExclusive(dir.file("no/such/folder/a.txt"), "x");
  EXPECT_FALSE(result.created);
  EXPECT_TRUE(result.error);
}

TEST(File, ReplaceAtomicallyLeavesNoTemporaryFiles) {
  TempDir dir;
  std::string path = dir.write("c.yaml", "old content that is longer");
  EXPECT_FALSE(file::replaceAtomically(path, "new"));
  EXPECT_EQ(testing::readFile(path), "new");
  auto listing = file::listFiles(dir.path());
  ASSERT_FALSE(listing.error);
  EXPECT_EQ(listing.value, std::vector<std::string>{"c.yaml"});
}

TEST(File, NonAsciiPaths) {
  TempDir dir;
  std::string folder = file::joinPath(dir.path(), "語言 ไทย");
  ASSERT_FALSE(file::createDirectories(folder));
  std::string path = file::joinPath(folder, "設定.yaml");
  EXPECT_TRUE(file::createExclusive(path, "x: 1").created);
  EXPECT_EQ(file::read(path, 100).value, "x: 1");
  EXPECT_EQ(file::baseName(path), "設定.yaml");
  EXPECT_EQ(file::parentFolder(path), folder);
}

TEST(File, ListFilesSkipsFolders) {
  TempDir dir;
  dir.write("a.yaml", "");
  ASSERT_FALSE(file::createDirectories(dir.file("sub.yaml")));
  auto listing = file::listFiles(dir.path());
  EXPECT_EQ(listing.value, std::vector<std::string>{"a.yaml"});
  EXPECT_TRUE(file::listFiles(dir.file("missing")).error);
}

TEST(File, ExecutablePathIsKnown) {
  std::string exe = file::executablePath();
  EXPECT_FALSE(exe.empty());
  EXPECT_NE(file::baseName(exe).find("vexo_tests"), std::string::npos);
}

}  // namespace
}  // namespace vexo
