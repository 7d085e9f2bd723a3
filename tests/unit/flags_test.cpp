/*
 * Tests a command-line flag set. One helper builds a set of four flags: two booleans and two text
 * flags. A table of argument lists is then run through parse, checking the outcome and the
 * message, and checking the cli and profile values only when parsing succeeded. A second test
 * checks the text that defaults() produces, including how a text default that holds backslashes
 * and quotes is escaped.
 */
#include <gtest/gtest.h>

#include "app/flags.h"

namespace vexo::app {
namespace {

// Each test builds a fresh set, because parse stores values in the set it is called on. The config
// default holds backslashes and double quotes so that DefaultsListing can check how defaults()
// escapes them.
FlagSet makeFlags() {
  FlagSet flags;
  flags.addBool("cli", "print results as text (no window)");
  flags.addText("config", R"(C:\Program Files\Vexo "x"\vexo.yaml)", "config file path");
  flags.addText("profile", "", "with --cli: run the named test profile from vexo.yaml");
  flags.addBool("version", "show version");
  return flags;
}

// One table row: name becomes the gtest case name through the lambda at the end of the
// instantiation, and cli and profile are compared only for rows whose outcome is Parsed.
struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  FlagSet::Outcome outcome;
  const char* message;
  bool cli;
  const char* profile;
};

class FlagsParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FlagsParseTest, Parses) {
  const ParseCase& c = GetParam();
  FlagSet flags = makeFlags();
  auto result = flags.parse(c.args);
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(result.message, c.message);
  // Failed and Help rows fill cli and profile with false and "", and nothing reads those values.
  if (c.outcome == FlagSet::Outcome::Parsed) {
    EXPECT_EQ(flags.boolValue("cli"), c.cli);
    EXPECT_EQ(flags.textValue("profile"), c.profile);
  }
}

using O = FlagSet::Outcome;

// The rows pin down these rules. One or two dashes both work. "=value" splits at the first '=', so
// a=b stays whole, and the last occurrence wins. A boolean never takes the next argument, and F
// reads as false. Parsing stops quietly at the first non-flag, at "--" or at a lone "-". A text
// flag takes the next argument even if it starts with a dash. Errors name the flag with one dash
// however many were typed. -h or --help gives Help before a later undeclared flag is looked at.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagsParseTest,
    ::testing::Values(
        ParseCase{"none", {}, O::Parsed, "", false, ""},
        ParseCase{"single_dash", {"-cli", "-profile", "Quick"}, O::Parsed, "", true, "Quick"},
        ParseCase{"double_dash_equals", {"--cli", "--profile=a=b"}, O::Parsed, "", true, "a=b"},
        ParseCase{"empty_value", {"--profile="}, O::Parsed, "", false, ""},
        ParseCase{"last_wins", {"-profile", "a", "-profile", "b"}, O::Parsed, "", false, "b"},
        ParseCase{"bool_explicit", {"-cli=true", "-cli=F"}, O::Parsed, "", false, ""},
        ParseCase{"stops_at_non_flag", {"-cli", "extra", "-nope"}, O::Parsed, "", true, ""},
        ParseCase{"stops_after_double_dash", {"--", "-nope"}, O::Parsed, "", false, ""},
        ParseCase{"lone_dash_is_argument", {"-", "-nope"}, O::Parsed, "", false, ""},
        ParseCase{"value_looks_like_flag", {"-profile", "-cli"}, O::Parsed, "", false, "-cli"},
        ParseCase{"bool_takes_no_next", {"-cli", "false"}, O::Parsed, "", true, ""},
        ParseCase{"undeclared", {"-x"}, O::Failed, "flag provided but not defined: -x", false, ""},
        ParseCase{"undeclared_with_value",
                  {"--verbose=1"},
                  O::Failed,
                  "flag provided but not defined: -verbose",
                  false,
                  ""},
        ParseCase{"three_dashes", {"---x"}, O::Failed, "bad flag syntax: ---x", false, ""},
        ParseCase{"dash_equals", {"-=x"}, O::Failed, "bad flag syntax: -=x", false, ""},
        ParseCase{"bad_bool",
                  {"-cli=maybe"},
                  O::Failed,
                  "invalid boolean flag cli: parse error",
                  false,
                  ""},
        ParseCase{"missing_value",
                  {"-cli", "--profile"},
                  O::Failed,
                  "flag needs an argument: -profile",
                  false,
                  ""},
        ParseCase{"help_short", {"-h"}, O::Help, "", false, ""},
        ParseCase{"help_long", {"--help", "-x"}, O::Help, "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each flag gets a two-space-indented name, with " string" added for text flags, then four spaces,
// a tab and the usage. Only a non-empty text default adds (default "...") with its backslashes and
// quotes escaped, so the empty profile default and the booleans show none.
TEST(Flags, DefaultsListing) {
  FlagSet flags = makeFlags();
  EXPECT_EQ(
      flags.defaults(),
      "  -cli\n"
      "    \tprint results as text (no window)\n"
      "  -config string\n"
      "    \tconfig file path (default \"C:\\\\Program Files\\\\Vexo \\\"x\\\"\\\\vexo.yaml\")\n"
      "  -profile string\n"
      "    \twith --cli: run the named test profile from vexo.yaml\n"
      "  -version\n"
      "    \tshow version\n");
}

}  // namespace
}  // namespace vexo::app
