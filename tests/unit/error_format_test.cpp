/*
 * Checks message formatting with printf-like verbs, explicit argument indexes, widths and flags,
 * and the inline markers it writes for missing, surplus, mistyped or malformed arguments. It then
 * checks how errorf, unwrap, is and join carry error text and kinds through chains.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/error.h"
#include "base/format.h"

namespace vexo {
namespace {

// One formatting case: the format, its arguments, and the exact text formatMessage must give.
struct FormatCase {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, Formats) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(formatMessage(c.format, c.args).text, c.expected);
}

// An error with text only, used to show that %w and %s both print an error's text.
const Error kBoom = Error::make("boom");

// Bad input is written into the text in place, such as %!d(MISSING) for a verb with no argument
// left or %!(EXTRA ...) listing unused arguments with their types. An index that is out of range
// or not a number gives BADINDEX and leaves its argument unused, and a width too large to parse
// gives BADWIDTH.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTest,
    ::testing::Values(
        FormatCase{"plain", {}, "plain"},
        FormatCase{"Item %d: %s", {2, "missing host"}, "Item 2: missing host"},
        FormatCase{"%d%% loss", {25}, "25% loss"}, FormatCase{"100%%", {}, "100%"},
        FormatCase{"%s format error: %w", {"vexo.yaml", kBoom}, "vexo.yaml format error: boom"},
        FormatCase{"error: %s", {kBoom}, "error: boom"},
        FormatCase{"Resolved %[2]s via %[1]s (%[3]s):",
                   {"8.8.8.8", "example.com", "3 ms"},
                   "Resolved example.com via 8.8.8.8 (3 ms):"},
        // After an explicit index the next verb takes the following argument.
        FormatCase{"%[2]s %s", {"a", "b", "c"}, "b c%!(EXTRA string=a)"},
        FormatCase{"%3d|%8s|%-4s|", {7, "1 ms", "x"}, "  7|    1 ms|x   |"},
        FormatCase{"%03d", {-5}, "-05"},
        // Widths count characters, not bytes.
        FormatCase{"%4s|", {"é"}, "   é|"}, FormatCase{"%s s %d", {"only"}, "only s %!d(MISSING)"},
        FormatCase{"%s", {}, "%!s(MISSING)"},
        FormatCase{"one", {"surplus", 3}, "one%!(EXTRA string=surplus, int=3)"},
        FormatCase{"%d", {"text"}, "%!d(string=text)"}, FormatCase{"%s", {42}, "42"},
        FormatCase{"%w", {"not an error"}, "%!w(string=not an error)"},
        FormatCase{"%[4]s", {"a"}, "%!s(BADINDEX)%!(EXTRA string=a)"},
        FormatCase{"%[0]s", {"a"}, "%!s(BADINDEX)%!(EXTRA string=a)"},
        FormatCase{"%[x]s", {"a"}, "%!s(BADINDEX)%!(EXTRA string=a)"},
        FormatCase{"%[1", {"a"}, "%!(BADINDEX)%!(EXTRA string=a)"},
        FormatCase{"end %", {}, "end %!(NOVERB)"}, FormatCase{"%q", {"x"}, "%!q(string=x)"},
        FormatCase{"%é", {"x"}, "%!é(string=x)"},
        FormatCase{"%99999999999999999999d", {1}, "%!d(BADWIDTH)%!(EXTRA int=1)"}));

// Only %w links the argument as the cause, so is() finds the cause's kind through the wrapper.
TEST(Errorf, WrapsTheArgumentOfPercentW) {
  Error cause = Error::make("deadline", ErrorKind::DeadlinePassed);
  Error e = errorf("lookup %s: %w", "x", cause);
  EXPECT_EQ(e.text(), "lookup x: deadline");
  EXPECT_EQ(e.unwrap().text(), "deadline");
  EXPECT_TRUE(e.is(ErrorKind::DeadlinePassed));
  EXPECT_FALSE(e.is(ErrorKind::Timeout));
  // %s prints the text but keeps no cause.
  EXPECT_FALSE(errorf("%s", cause).unwrap());
}

// is() searches the whole chain, while unwrap() steps one cause at a time; a default Error is
// empty and has no kind.
TEST(Error, UnwrapIsOneLevel) {
  Error inner = Error::make("inner", ErrorKind::Timeout);
  Error middle = Error::make("middle", ErrorKind::Generic, inner);
  Error outer = Error::make("outer", ErrorKind::Generic, middle);
  EXPECT_EQ(outer.unwrap().text(), "middle");
  EXPECT_EQ(outer.unwrap().unwrap().text(), "inner");
  EXPECT_TRUE(outer.is(ErrorKind::Timeout));
  EXPECT_FALSE(Error().unwrap());
  EXPECT_FALSE(Error().is(ErrorKind::Generic));
}

TEST(Error, JoinKeepsTextsAndKinds) {
  Error joined = Error::join({Error::make("a"), Error(), Error::make("b", ErrorKind::Network)});
  EXPECT_EQ(joined.text(), "a\nb");
  EXPECT_TRUE(joined.is(ErrorKind::Network));
  // Empty errors add no line to the joined text, and joining only empty errors gives an empty
  // error.
  EXPECT_FALSE(Error::join({Error(), Error()}));
}

}  // namespace
}  // namespace vexo
