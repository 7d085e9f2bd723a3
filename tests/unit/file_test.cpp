/*
 * Checks the file helpers: size-limited reads, creating a file whole only when no file is there,
 * atomic replacement, directory listing, and paths with non-ASCII names or more than 260
 * characters. Results carry an Error that tests as false on success, and most tests list the
 * folder afterwards to prove no temporary file stayed. The race test runs writers and readers
 * together to show that creation is all or nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "support/temp_dir.h"

namespace vexo {
namespace {

using testing::TempDir;

TEST(File, ReadMissingFileIsNotExist) {
  TempDir dir;
  // A missing file reports NotExist, and the error text names the path.
  auto result = file::read(dir.file("missing.yaml"), 100);
  EXPECT_TRUE(result.error.is(ErrorKind::NotExist));
  EXPECT_NE(result.error.text().find("missing.yaml"), std::string::npos);
}

TEST(File, ReadRefusesFilesOverTheLimit) {
  TempDir dir;
  std::string path = dir.write("big", std::string(5000, 'x'));
  // The limit is inclusive: a 5000-byte file is refused at 4999 and read whole at 5000.
  EXPECT_TRUE(file::read(path, 4999).error.is(ErrorKind::TooLarge));
  EXPECT_EQ(file::read(path, 5000).value.size(), 5000u);
}

// The names in a folder, for checking that nothing temporary stayed.
std::vector<std::string> namesIn(const std::string& folder) {
  // The names are sorted so comparisons do not depend on the order in which the system lists them.
  auto listing = file::listFiles(folder);
  EXPECT_FALSE(listing.error) << listing.error.text();
  std::sort(listing.value.begin(), listing.value.end());
  return listing.value;
}

TEST(File, CreateWholeNeverTouchesAnExistingFile) {
  TempDir dir;
  std::string path = dir.file("a.txt");
  auto first = file::createWhole(path, "one");
  EXPECT_TRUE(first.created);
  EXPECT_FALSE(first.error);
  // A second create finds the file and reports not created, without an error, leaving the first
  // bytes in place.
  auto second = file::createWhole(path, "two");
  EXPECT_FALSE(second.created);
  EXPECT_FALSE(second.error);
  EXPECT_EQ(testing::readFile(path), "one");
  // An empty file is a file all the same.
  std::string empty = dir.write("empty.txt", "");
  EXPECT_FALSE(file::createWhole(empty, "three").created);
  EXPECT_TRUE(file::isEmptyFile(empty));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", "empty.txt"}));
}

TEST(File, CreateWholeInMissingFolderFails) {
  TempDir dir;
  // Parent folders are not made, so the create fails and leaves nothing in the folder.
  auto result = file::createWhole(dir.file("no/such/folder/a.txt"), "x");
  EXPECT_FALSE(result.created);
  EXPECT_TRUE(result.error);
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// Writers race to create one file, each with bytes of its own, while
// readers keep reading it: exactly one writer wins, every read finds no
// file or one writer's whole bytes, and no temporary file stays behind.
// The files are large so that a file written in place would be seen half
// written; several rounds give the readers more chances.
TEST(File, CreateWholeRaceHasOneWinnerAndNoHalfFile) {
  constexpr int kRounds = 20;
  constexpr int kWriters = 8;
  constexpr int kReaders = 2;
  // Each writer writes 1 MiB of a single letter starting from 'a', so a read can be checked by its
  // size and by every byte matching the first.
  constexpr size_t kSize = 1 << 20;
  std::vector<std::string> contents;
  for (int i = 0; i < kWriters; ++i)
    contents.push_back(std::string(kSize, static_cast<char>('a' + i)));

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    const std::string path = dir.file("race.yaml");
    std::atomic<bool> go{false};
    std::atomic<int> writing{kWriters};
    std::vector<file::CreateResult> results(kWriters);
    std::vector<std::string> badReads;
    std::mutex badMutex;
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
      threads.emplace_back([&] {
        // Readers and writers spin until go is set, so they all start at about the same moment.
        while (!go.load())
          std::this_thread::yield();
        // The do-while reads at least once and keeps reading until the last writer has finished.
        do {
          auto read = file::read(path, 2 * kSize);
          // value[0] is read only after the size check passes, because && stops at the first false
          // test.
          bool whole = !read.error && read.value.size() == kSize &&
                       read.value.find_first_not_of(read.value[0]) == std::string::npos;
          // A read counts as bad if it fails for any reason other than NotExist, or if it succeeds
          // with anything but one writer's whole bytes.
          if ((read.error && !read.error.is(ErrorKind::NotExist)) || (!read.error && !whole)) {
            std::lock_guard lock(badMutex);
            badReads.push_back(read.error ? read.error.text()
                                          : std::to_string(read.value.size()) + " bytes");
          }
        } while (writing.load() > 0);
      });
    }
    for (int i = 0; i < kWriters; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load())
          std::this_thread::yield();
        // Each writer stores into its own slot, so results needs no lock.
        results[static_cast<size_t>(i)] = file::createWhole(path, contents[static_cast<size_t>(i)]);
        --writing;
      });
    }
    go = true;
    for (std::thread& t : threads)
      t.join();

    int winners = 0;
    std::string expected;
    for (int i = 0; i < kWriters; ++i) {
      const file::CreateResult& r = results[static_cast<size_t>(i)];
      // A losing writer reports not created, without an error.
      EXPECT_FALSE(r.error) << r.error.text();
      if (r.created) {
        ++winners;
        expected = contents[static_cast<size_t>(i)];
      }
    }
    EXPECT_EQ(winners, 1);
    // A plain bool check keeps the megabyte contents out of a failure message.
    EXPECT_TRUE(testing::readFile(path) == expected) << "the file is not the winner's";
    EXPECT_TRUE(badReads.empty()) << ::testing::PrintToString(badReads);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"race.yaml"});
  }
}

TEST(File, ReplaceAtomicallyLeavesNoTemporaryFiles) {
  TempDir dir;
  std::string path = dir.write("c.yaml", "old content that is longer");
  // An empty Error means success, and the shorter new bytes replace the whole of the old content.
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
  EXPECT_TRUE(file::createWhole(path, "x: 1").created);
  EXPECT_EQ(file::read(path, 100).value, "x: 1");
  EXPECT_EQ(file::baseName(path), "設定.yaml");
  EXPECT_EQ(file::parentFolder(path), folder);
}

// A configuration or language folder deeper than Windows' old path limit
// of 260 characters works as any other.
TEST(File, PathsPastTheOldLimitOfWindows) {
  TempDir dir;
  std::string folder = dir.path();
  // Adds levels until the path is at least 300 characters long, past 260.
  for (int level = 0; folder.size() < 300; ++level)
    folder = file::joinPath(folder, "a folder with a rather long name " + std::to_string(level));
  // Creating the deepest folder also makes every level above it.
  ASSERT_FALSE(file::createDirectories(file::joinPath(folder, "language")));
  const std::string path = file::joinPath(folder, "vexo.yaml");
  EXPECT_TRUE(file::createWhole(path, "language: en\n").created);
  EXPECT_FALSE(file::isEmptyFile(path));
  EXPECT_FALSE(file::replaceAtomically(path, "language: th\n"));
  EXPECT_EQ(file::read(path, 100).value, "language: th\n");
  // Empty bytes still create a file, which isEmptyFile then reports as empty.
  EXPECT_TRUE(file::createWhole(file::joinPath(folder, "empty.yaml"), "").created);
  EXPECT_TRUE(file::isEmptyFile(file::joinPath(folder, "empty.yaml")));
  auto listing = file::listFiles(folder);
  ASSERT_FALSE(listing.error) << listing.error.text();
  std::sort(listing.value.begin(), listing.value.end());
  EXPECT_EQ(listing.value, (std::vector<std::string>{"empty.yaml", "vexo.yaml"}));
}

TEST(File, ListFilesSkipsFolders) {
  TempDir dir;
  dir.write("a.yaml", "");
  // A folder named like a file is still left out of the listing.
  ASSERT_FALSE(file::createDirectories(dir.file("sub.yaml")));
  auto listing = file::listFiles(dir.path());
  EXPECT_EQ(listing.value, std::vector<std::string>{"a.yaml"});
  // Listing a missing folder is an error.
  EXPECT_TRUE(file::listFiles(dir.file("missing")).error);
}

TEST(File, ExecutablePathIsKnown) {
  std::string exe = file::executablePath();
  EXPECT_FALSE(exe.empty());
  // The test binary's own name must appear in the path found.
  EXPECT_NE(file::baseName(exe).find("vexo_tests"), std::string::npos);
}

}  // namespace
}  // namespace vexo
