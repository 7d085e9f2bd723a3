/*
 * Tests the helpers that turn a computer name and a moment into report file names, and that write
 * reports to disk. Sanitized name parts and base names are checked against fixed texts.
 * textFileBytes is checked for a UTF-8 byte order mark and CRLF line ends. File writing is checked
 * in a temporary folder: a rewrite leaves one file, a pair gets .txt and .json, and a folder that
 * cannot exist yields one error naming it and joining both failures.
 */
#include "app/report_files.h"

#include <gtest/gtest.h>

#include <cctype>

#include "base/file.h"
#include "support/temp_dir.h"

namespace vexo::app {
namespace {

// Path separators, reserved and control characters, and bytes that are not valid UTF-8 each become
// "_". A lone dot inside a name stays, but "." and ".." runs are replaced. The part is cut to at
// most 64 bytes at a character boundary: 63 "a" plus a two-byte "é" would be 65 bytes, so the "é"
// is dropped whole.
TEST(ReportFiles, SafeFileNamePart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"DESKTOP-1", "DESKTOP-1"},
      {"", "_"},
      {".", "_"},
      {"..", "__"},
      {"../../etc", "______etc"},
      {"a..b", "a__b"},
      {"a.b", "a.b"},
      {"a/b\\c", "a_b_c"},
      {"c:*?\"<>|", "c_______"},
      {"tab\there", "tab_here"},
      {" name. ", "_name__"},
      {"電腦-01", "電腦-01"},
      {"bad\xff\xfe", "bad__"},
      // Cut at a whole character, never in the middle of one.
      {std::string(63, 'a') + "é", std::string(63, 'a')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(safeFileNamePart(c.in), c.out) << c.in;
  // A long single-byte name is cut to exactly 64 bytes.
  EXPECT_EQ(safeFileNamePart(std::string(500, 'x')).size(), 64u);
}

TEST(ReportFiles, BaseName) {
  const auto when = std::chrono::system_clock::now();
  const std::string named = reportBaseName("PC/1", when);
  const std::string bare = reportBaseName("", when);
  // The layout is "vexo-", the sanitized name, "-", eight date digits, "-" and six time digits.
  // "PC/1" becomes "PC_1", and the date starts at index 10.
  ASSERT_EQ(named.size(), std::string("vexo-PC_1-yyyyMMdd-HHmmss").size()) << named;
  EXPECT_EQ(named.substr(0, 10), "vexo-PC_1-");
  // The same moment without the computer's name.
  EXPECT_EQ(bare, "vexo-" + named.substr(10));
  // Indexes 10 and 17 are the first and last date digits, 18 is the separator, and 19 and 24 are
  // the first and last time digits.
  for (size_t i : {10u, 17u, 19u, 24u})
    EXPECT_TRUE(std::isdigit(named[i])) << named;
  EXPECT_EQ(named[18], '-');
}

// The byte order mark is added even to empty text. Each bare "\n" becomes "\r\n", and an existing
// "\r\n" is left alone, so "x\r\n\ny" becomes "x\r\n\r\ny".
TEST(ReportFiles, TextFileBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "\xEF\xBB\xBF"},
      {"a\nb\n",
       "\xEF\xBB\xBF"
       "a\r\nb\r\n"},
      {"a\r\nb",
       "\xEF\xBB\xBF"
       "a\r\nb"},
      {"\n\n", "\xEF\xBB\xBF\r\n\r\n"},
      {"x\r\n\ny", "\xEF\xBB\xBFx\r\n\r\ny"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(textFileBytes(c.in), c.out) << c.in;
}

TEST(ReportFiles, WritesWholeAndReplaces) {
  testing::TempDir dir;
  const std::string path = dir.file("r.json");
  EXPECT_FALSE(writeReportFile(path, "first"));
  EXPECT_EQ(testing::readFile(path), "first");
  // The longer second write replaces the first whole, and only r.json is left in the folder
  // afterwards.
  EXPECT_FALSE(writeReportFile(path, "second, longer"));
  EXPECT_EQ(testing::readFile(path), "second, longer");
  auto names = file::listFiles(dir.path());
  ASSERT_FALSE(names.error);
  EXPECT_EQ(names.value, std::vector<std::string>{"r.json"}) << "no temporary file left";
}

TEST(ReportFiles, SavesThePair) {
  testing::TempDir dir;
  // Only the .txt file gets a byte order mark and CRLF; the .json file is written exactly as
  // given.
  EXPECT_FALSE(saveReportPair(dir.path(), "vexo-x", "a\nb\n", "{}\n"));
  EXPECT_EQ(testing::readFile(dir.file("vexo-x.txt")),
            "\xEF\xBB\xBF"
            "a\r\nb\r\n");
  EXPECT_EQ(testing::readFile(dir.file("vexo-x.json")), "{}\n");
}

TEST(ReportFiles, UnwritableFolderFailsNamingIt) {
  testing::TempDir dir;
  // A folder below a file cannot exist, whoever runs the test.
  const std::string blocker = dir.write("plain", "x");
  const std::string folder = file::joinPath(blocker, "reports");
  Error e = saveReportPair(folder, "vexo-x", "text\n", "{}\n");
  ASSERT_TRUE(e);
  EXPECT_NE(e.text().find(folder), std::string::npos) << e.text();
  // Both writes are attempted, and their two failures are joined into one error.
  EXPECT_EQ(e.joined().size(), 2u) << "both files tried";
  EXPECT_EQ(testing::readFile(blocker), "x");
  auto names = file::listFiles(dir.path());
  ASSERT_FALSE(names.error);
  EXPECT_EQ(names.value, std::vector<std::string>{"plain"});
}

}  // namespace
}  // namespace vexo::app
