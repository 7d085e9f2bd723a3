/*
 * Checks the program's command-line building and splitting against the system's own splitting,
 * CommandLineToArgvW, taken as the reference. It also checks that kindOfHandle tells apart files,
 * pipes, character devices that are no console, and missing handles.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/console_probe_windows.h"
#include "base/win_util_windows.h"
#include "support/temp_dir.h"

namespace vexo::app {
namespace {

// The arguments the system's own splitting finds in a command line.
std::vector<std::string> split(const std::string& line) {
  // Returns an empty vector when the system call fails.
  std::vector<std::string> args;
  int count = 0;
  // The call works on UTF-16, so the line is widened and each argument narrowed back. The list it
  // allocates is freed with LocalFree.
  LPWSTR* list = ::CommandLineToArgvW(win::widen(line).c_str(), &count);
  if (!list) return args;
  for (int i = 0; i < count; ++i)
    args.push_back(win::narrow(list[i]));
  ::LocalFree(list);
  return args;
}

// Whatever commandLine joins, the system must split back into the same program and arguments. The
// cases include empty arguments, lone quotes and backslashes, trailing backslashes and non-ASCII
// text.
TEST(CommandLineWindows, SplitsBackIntoTheSameArguments) {
  const std::vector<std::string> args = {
      "--cli",
      "",
      "two words",
      "tab\there",
      R"(say "hi")",
      R"(C:\My Folder\)",
      R"(C:\My Folder\\)",
      R"(a\"b)",
      R"(a\\"b)",
      R"(\\server\share\)",
      R"(")",
      R"("")",
      R"(\)",
      "快速檢測 DNS",
      "--config=C:\\a b\\vexo.yaml",
  };
  const std::string program = R"(C:\Program Files\Vexo\vexo.exe)";
  std::vector<std::string> expected = {program};
  expected.insert(expected.end(), args.begin(), args.end());
  // The expected list is the program path followed by every argument in order.
  EXPECT_EQ(split(commandLine(program, args)), expected);
  // Each one alone, too, so that a fault shows which.
  for (const std::string& arg : args) {
    std::vector<std::string> one = {arg};
    EXPECT_EQ(split(commandLine(program, one)), (std::vector<std::string>{program, arg})) << arg;
  }
}

// The program's own splitting agrees with the system's on every line,
// the program's name left out.
TEST(CommandLineWindows, SplitsLinesAsTheSystemDoes) {
  // The lines cover runs of backslashes before quotes, doubled and tripled quotes, an unclosed
  // quote, quotes inside the program name and tabs as separators.
  const char* const lines[] = {
      R"(vexo.exe)",
      R"(vexo.exe   )",
      R"("C:\Program Files\Vexo\vexo.exe" --cli)",
      R"("C:\Program Files\Vexo\vexo.exe"--cli)",
      R"(C:\Vexo\vexo.exe --cli --config "C:\a b\vexo.yaml")",
      "vexo.exe\t-cli\t\t--profile=x  ",
      R"(vexo.exe "" a "")",
      R"(vexo.exe a"b c"d e)",
      R"(vexo.exe a\\b \\\\server\share\ "c:\dir\\" end)",
      R"(vexo.exe a\"b a\\"b c" a\\\"b)",
      R"(vexo.exe "a""b" "a"""b" a""b """ """" """"" """""")",
      R"(vexo.exe "unclosed quote \")",
      R"(vexo.exe "\"" \" \\" x)",
      "vexo.exe 快速檢測 \"DNS 測試\"",
      R"("vexo".exe tail)",
  };
  for (const char* line : lines) {
    std::vector<std::string> expected = split(line);
    // splitArguments leaves out the program name, so the system's first element is dropped before
    // comparing.
    if (!expected.empty()) expected.erase(expected.begin());
    EXPECT_EQ(splitArguments(line), expected) << line;
  }
}

TEST(ConsoleProbeWindows, TellsFilesPipesAndDevices) {
  testing::TempDir dir;
  // The file is created in a temporary folder so nothing outside it is touched.
  win::Handle file(::CreateFileW(win::widen(dir.file("out.txt")).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(kindOfHandle(file.get()), HandleKind::File);

  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  // The write end of an anonymous pipe is the handle tested. The read end is only kept so both get
  // closed.
  ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  win::Handle reader(readEnd);
  win::Handle writer(writeEnd);
  EXPECT_EQ(kindOfHandle(writer.get()), HandleKind::Pipe);

  // NUL is a character device that is no console.
  win::Handle nul(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(nul.valid());
  EXPECT_EQ(kindOfHandle(nul.get()), HandleKind::OtherDevice);

  // Both a null handle and INVALID_HANDLE_VALUE count as Missing.
  EXPECT_EQ(kindOfHandle(nullptr), HandleKind::Missing);
  EXPECT_EQ(kindOfHandle(INVALID_HANDLE_VALUE), HandleKind::Missing);
}

}  // namespace
}  // namespace vexo::app
