/*
 * Checks how single arguments are quoted for a Windows-style command line. An argument is left
 * bare unless it is empty or holds a space, tab, newline or quote. Inside quotes, a backslash is
 * doubled only where it comes before a quote, including the closing quote. Non-ASCII text passes
 * through unchanged.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::app {
namespace {

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string arg;
    std::string quoted;
  };
  const Case cases[] = {
      {"--cli", "--cli"},
      {R"(C:\Temp\vexo.yaml)", R"(C:\Temp\vexo.yaml)"},  // Backslashes alone stay.
      {"", R"("")"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {"line\nbreak", "\"line\nbreak\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a"b)", R"("a\"b")"},
      {R"(C:\My Folder\)", R"("C:\My Folder\\")"},  // Doubled before the closing quote.
      {R"(C:\My Folder\\)", R"("C:\My Folder\\\\")"},
      {R"(a\"b)", R"("a\\\"b")"},  // A backslash before a quote.
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(x\ y)", R"("x\ y")"},  // Inside, single backslashes stay too.
      {"快速檢測", "快速檢測"},
      {"速 測", "\"速 測\""},
  };
  // The argument is printed with each failure so a mismatch names its case.
  for (const Case& c : cases)
    EXPECT_EQ(quoteArgument(c.arg), c.quoted) << c.arg;
}

// The program path is always quoted, even without spaces. An empty argument still shows as "", so
// it is not lost.
TEST(CommandLine, ProgramInQuotesThenTheArguments) {
  std::vector<std::string> args = {"--profile", "quick check", ""};
  EXPECT_EQ(commandLine(R"(C:\Program Files\Vexo\vexo.exe)", args),
            R"("C:\Program Files\Vexo\vexo.exe" --profile "quick check" "")");
  EXPECT_EQ(commandLine(R"(C:\vexo.exe)", {}), R"("C:\vexo.exe")");
}

}  // namespace
}  // namespace vexo::app
