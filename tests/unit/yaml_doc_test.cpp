/*
 * Tests for the YAML reader: yaml::parse returns a result whose error is set on refusal and whose
 * value holds the parsed node. The tests check that empty documents come back as null, that the
 * parser refuses repeated keys and malformed, oversized or over-deep input with a message, and
 * that alias structures return without expanding. The yaml::read* helpers are called on the parsed
 * root with a key and an output. They return true when the key holds the wrong kind and leave the
 * output as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/yaml_doc.h"

namespace vexo {
namespace {

TEST(YamlDoc, EmptyDocumentIsNull) {
  // The last input is a byte order mark, a document start marker, a comment and a document end
  // marker, with no content.
  for (const char* text : {"", "   \n", "# only a comment\n", "\xEF\xBB\xBF---\n# x\n...\n"}) {
    auto doc = yaml::parse(text);
    EXPECT_FALSE(doc.error) << text;
    EXPECT_TRUE(doc.value.IsNull()) << text;
  }
}

TEST(YamlDoc, EmptyDocumentsAfterTheFirstAndEscapedControlsPass) {
  // Inputs cover an empty document after the first, an end marker followed by a comment, escaped
  // control characters inside double quotes, and a tab before a CR LF line ending.
  for (const char* text :
       {"a: 1\n---\n", "a: 1\n...\n# end\n", "a: \"\\x01\\t\"\n", "a: 1\t\r\n"}) {
    auto doc = yaml::parse(text);
    EXPECT_FALSE(doc.error) << text << doc.error.text();
    EXPECT_TRUE(doc.value["a"].IsDefined()) << text;
  }
}

TEST(YamlDoc, BareCommaEndsWithoutLooping) {
  // Some readers loop forever on this input; it must simply come back.
  auto doc = yaml::parse(",");
  EXPECT_TRUE(doc.error);
}

TEST(YamlDoc, RefusesRepeatedKeysAtAnyDepth) {
  EXPECT_TRUE(yaml::parse("a: 1\na: 2\n").error);
  auto nested = yaml::parse("x:\n  - y: 1\n    z: 2\n    y: 3\n");
  ASSERT_TRUE(nested.error);
  // The message quotes the repeated key, so a user can find it in a nested list item.
  EXPECT_NE(nested.error.text().find("\"y\""), std::string::npos);
  // Equal keys in two separate mappings are not repeats.
  EXPECT_FALSE(yaml::parse("a: {y: 1}\nb: {y: 1}\n").error);
}

// Nine levels of lists that each name the level below ten times: a walk
// that follows every alias would visit a billion nodes.
std::string aliasesTenToTheNinth() {
  // Each level names the one below ten times, so l1 stands for 100 x's and every later level
  // multiplies the count by ten.
  std::string text = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= 9; ++level) {
    const std::string below = "*l" + std::to_string(level - 1);
    // Appended piece by piece: the chained form trips a false -Wrestrict
    // warning of GCC 12.
    const std::string name = std::to_string(level);
    text.append("l").append(name).append(": &l").append(name).append(" [");
    for (int i = 0; i < 10; ++i)
      text += (i == 0 ? "" : ", ") + below;
    text += "]\n";
  }
  return text;
}

// Only the repeated-key case is refused, so the key check still looks inside a node that is
// reached through aliases.
TEST(YamlDoc, AliasesThatShareOrHoldTheirOwnNodeComeBackAtOnce) {
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"a mapping that holds itself", "a: &a\n  b: *a\n", false},
      {"a sequence that holds itself", "&s [*s, 1]\n", false},
      {"an anchored document that names itself", " &x\nb: *x\nc\n", false},
      {"a node shared a billion times over", aliasesTenToTheNinth(), false},
      {"a repeated key in a shared node", "a: &a {k: 1, k: 2}\nb: [*a, *a]\n", true},
  };

  for (const Case& c : cases) {
    const auto doc = yaml::parse(c.text);
    EXPECT_EQ(static_cast<bool>(doc.error), c.refused) << c.name << ": " << doc.error.text();
  }
}

struct BadInput {
  const char* name;
  std::string text;
};

class YamlBadInput : public ::testing::TestWithParam<BadInput> {};

// The message must also be non-empty, so a failure can always be shown to the user.
TEST_P(YamlBadInput, FailsWithAnErrorAndNoCrash) {
  auto doc = yaml::parse(GetParam().text);
  EXPECT_TRUE(doc.error) << GetParam().name;
  EXPECT_FALSE(doc.error.text().empty());
}

// Each case's name becomes the test's suffix, and zero_byte and utf16_bom pass explicit lengths so
// their embedded NUL bytes are kept.
INSTANTIATE_TEST_SUITE_P(Cases, YamlBadInput,
                         ::testing::Values(BadInput{"not_utf8", "title: \"\xff\xfe\"\n"},
                                           BadInput{"utf16_bom", std::string("\xff\xfet\0i\0", 6)},
                                           BadInput{"unclosed_flow", "a: [1, 2\n"},
                                           // yaml-cpp reads these as a shorter file and
                                           // drops the rest without a word.
                                           BadInput{"settings_after_dedent", "  a: 1\nb: 2\n"},
                                           BadInput{"second_document", "a: 1\n---\nb: 2\n"},
                                           BadInput{"quote_open_at_end", "a: \"abc\n\n"},
                                           BadInput{"zero_byte", std::string("# x\0\nb: 1\n", 11)},
                                           BadInput{"control_character", "a: 1\n\x0e\nb: 2\n"},
                                           BadInput{"bad_indent", "a:\n  b: 1\n c: 2\n"},
                                           BadInput{"too_large",
                                                    std::string(yaml::kMaxDocumentBytes + 1, '#')},
                                           BadInput{"deep_flow", std::string(100000, '[')},
                                           BadInput{"deep_block",
                                                    [] {
                                                      std::string s;
                                                      // Line i is indented i spaces, so each key opens a
                                                      // mapping one level deeper than the last.
                                                      for (int i = 0; i < 3000; ++i)
                                                        s += std::string(i, ' ') + "a:\n";
                                                      // The text is cut to kMaxDocumentBytes so it stays
                                                      // within the size limit.
                                                      return s.substr(0, yaml::kMaxDocumentBytes);
                                                    }()},
                                           BadInput{"deep_sequence",
                                                    [] {
                                                      std::string s;
                                                      // Each "- " on one line opens a sequence inside the
                                                      // previous one, so the text nests 20000 levels deep.
                                                      for (int i = 0; i < 20000; ++i)
                                                        s += "- ";
                                                      return s + "x";
                                                    }()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YamlDoc, NestingJustUnderTheReadersLimitParsesOnASmallStack) {
  // The Windows test build gives its main thread the usual 1 MB of stack;
  // parsing right up to the reader's depth limit must fit in that.
  for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{a: ", "}"}}) {
    std::string text;
    // With 495 opening brackets, then x, then 495 closing ones, the text nests flow lists, or flow
    // maps for the second pair, 495 deep.
    for (int i = 0; i < 495; ++i)
      text += open;
    text += "x";
    for (int i = 0; i < 495; ++i)
      text += close;
    auto doc = yaml::parse(text);
    EXPECT_FALSE(doc.error) << doc.error.text();
  }
}

TEST(YamlDoc, ReadersTellWrongKinds) {
  auto doc = yaml::parse(
      "n: abc\nlist: x\nmap: [1]\nnull_n: ~\nempty:\ntext: [a]\nbig: 99999999999999999999\n");
  ASSERT_FALSE(doc.error);
  std::int64_t n = 7;
  // "abc" is not an integer, so readInt reports the wrong kind and n keeps its 7.
  EXPECT_TRUE(yaml::readInt(doc.value, "n", n));
  EXPECT_EQ(n, 7);
  // A null or missing key returns false and counts as unset, not as wrong.
  EXPECT_FALSE(yaml::readInt(doc.value, "null_n", n));
  EXPECT_FALSE(yaml::readInt(doc.value, "missing", n));
  // The value does not fit in int64_t, so it is treated as the wrong kind and n is unchanged.
  EXPECT_TRUE(yaml::readInt(doc.value, "big", n));
  EXPECT_EQ(n, 7);
  YAML::Node node;
  EXPECT_TRUE(yaml::readList(doc.value, "list", node));
  EXPECT_TRUE(yaml::readMap(doc.value, "map", node));
  std::string text = "kept";
  // An empty value is null, so text keeps "kept".
  EXPECT_FALSE(yaml::readText(doc.value, "empty", text));
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(yaml::readText(doc.value, "text", text));
}

TEST(YamlDoc, NullSpellingsAreUnsetButQuotedNullIsText) {
  auto doc = yaml::parse("a: ~\nb: null\nc:\nd: \"null\"\ne: '~'\n");
  ASSERT_FALSE(doc.error);
  for (const char* key : {"a", "b", "c"}) {
    std::string v = "unset";
    EXPECT_FALSE(yaml::readText(doc.value, key, v));
    EXPECT_EQ(v, "unset") << key;
  }
  std::string d, e;
  // readText returns false both when the key is unset and when it reads text, and here d and e
  // receive the quoted strings literally.
  EXPECT_FALSE(yaml::readText(doc.value, "d", d));
  EXPECT_FALSE(yaml::readText(doc.value, "e", e));
  EXPECT_EQ(d, "null");
  EXPECT_EQ(e, "~");
}

}  // namespace
}  // namespace vexo
