/*
 * Checks the text helpers on fixed inputs: UTF-8 and UTF-16 conversion and validation, Unicode
 * space trimming, simple case folding, quoting, clock formatting and line-end conversion, with
 * malformed bytes and non-Latin text among the cases.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/text.h"

namespace vexo {
namespace {

TEST(Utf, RoundTripsAllPlanes) {
  std::string text = "A é 中 😀 ไทย";
  std::u16string wide = utf8ToUtf16(text);
  // Eleven code points come out as twelve UTF-16 units.
  EXPECT_EQ(wide.size(), 12u);  // The emoji takes a surrogate pair.
  EXPECT_EQ(utf16ToUtf8(wide), text);
}

TEST(Utf, InvalidInputBecomesReplacementCharacter) {
  // Each undecodable byte becomes its own U+FFFD, so the truncated three-byte sequence below
  // yields two.
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("a\xff"
                                    "b")),
            "a\xEF\xBF\xBD"
            "b");
  // A lone surrogate.
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
  // A truncated sequence at the end.
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("x\xE4\xB8")), "x\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf, Validity) {
  EXPECT_TRUE(isValidUtf8("繁體中文 ok \xEF\xBF\xBD"));
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // Overlong.
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // Surrogate.
  EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // Beyond U+10FFFF.
  // A lead byte missing its last continuation byte is invalid; utf8Length then counts code points,
  // not bytes, so eight bytes give 3.
  EXPECT_FALSE(isValidUtf8("\xE4\xB8"));
  EXPECT_EQ(utf8Length("a中😀"), 3u);
}

TEST(Text, TrimSpaceRemovesUnicodeSpaces) {
  EXPECT_EQ(trimSpace(" \t x y \n"), "x y");
  EXPECT_EQ(trimSpace("\xE3\x80\x80名\xC2\xA0"), "名");  // Ideographic and no-break spaces.
  EXPECT_EQ(trimSpace("   "), "");
  EXPECT_EQ(trimSpace("中"), "中");
}

TEST(Text, SimpleCaseFolding) {
  EXPECT_TRUE(equalFold("DNS 伺服器", "dns 伺服器"));
  EXPECT_TRUE(equalFold("ÄÖÜ", "äöü"));
  EXPECT_TRUE(equalFold("ΣΊΣΥΦΟΣ", "σίσυφοσ"));
  EXPECT_TRUE(equalFold("Σ", "ς"));  // Final sigma folds like sigma.
  EXPECT_TRUE(equalFold("ＡＢＣ", "ａｂｃ"));
  EXPECT_FALSE(equalFold("quick", "quack"));
  EXPECT_EQ(foldCase("PING"), "ping");
}

TEST(Text, Quote) {
  EXPECT_EQ(quote(R"(C:\Program Files\"x")"), R"("C:\\Program Files\\\"x\"")");
  // Control bytes are escaped as hex, and the newline as \n.
  EXPECT_EQ(quote("a\nb\x01"), "\"a\\nb\\x01\"");
}

TEST(Clock, Formats) {
  // The expected strings show each field padded to two digits.
  LocalTime t{2026, 11, 8, 9, 5, 3};
  EXPECT_EQ(formatDateTime(t), "2026-11-08 09:05:03");
  EXPECT_EQ(formatClock(t), "09:05:03");
}

TEST(Text, LineBreaksBecomeCarriageReturnAndLineFeed) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"", ""},
      {"one line", "one line"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"kept\r\nas is\r\n", "kept\r\nas is\r\n"},
      {"mixed\r\nand\nbare\r", "mixed\r\nand\r\nbare\r"},
      {"中文\nไทย\n", "中文\r\nไทย\r\n"},
  };
  // The input is quoted in the failure message so that its line ends show.
  for (const auto& c : cases)
    EXPECT_EQ(withCrLf(c.in), c.out) << quote(c.in);
}

}  // namespace
}  // namespace vexo
