#include <gtest/gtest.h>

#include <string>

#include "base/win_util_windows.h"

namespace vexo::win {
namespace {

// A folder path of `length` characters on drive C.
std::string pathOfLength(std::string start, std::size_t length) {
  while (start.size() < length)
    start += start.back() == '\\' ? "d" : "\\";
  return start;
}

TEST(LongPath, ShortPathsStayAsTheyAreAndLongOnesTakeTheExtendedForm) {
  const std::string shortPath = pathOfLength("C:\\vexo", 200);
  const std::string longPath259 = pathOfLength("C:\\vexo", 259);
  const std::string longPath400 = pathOfLength("C:\\vexo", 400);
  const std::string longShare = pathOfLength("\\\\server\\share\\vexo", 300);
  const struct {
    std::string in;
    std::wstring out;
  } cases[] = {
      {shortPath, widen(shortPath)},
      {"C:/vexo/vexo.yaml", L"C:/vexo/vexo.yaml"},
      {longPath259, L"\\\\?\\" + widen(longPath259)},
      {longPath400, L"\\\\?\\" + widen(longPath400)},
      // Forward slashes and dots are made plain first: the extended form
      // takes its path as it stands.
      {"C:/vexo/../" + longPath400.substr(3), L"\\\\?\\" + widen(longPath400)},
      {longShare, L"\\\\?\\UNC\\" + widen(longShare.substr(2))},
      {"\\\\?\\" + longPath400, L"\\\\?\\" + widen(longPath400)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(longPath(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vexo::win
