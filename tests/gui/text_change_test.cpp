/*
 * Checks `changedFrom`, which gives the offset where the new text stops matching the old, counted
 * in code units of the view's type. The table covers equal, empty, grown, shortened and
 * first-line-edited texts. The second test shows that a UTF-16 offset backs up to the start of a
 * surrogate pair, while eight-bit text gets no such step back.
 */
#include "gui/toolkit/text_change.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vexo::gui {
namespace {

TEST(TextChange, FindsWhereTheNewTextPartsFromTheOld) {
  struct Case {
    const char* name;
    std::string_view before;
    std::string_view after;
    std::size_t expected;
  };
  // Each expected value is the length of the shared prefix: "== (" is four characters long before
  // "running" and "finished" part, and an empty side gives 0.
  const Case cases[] = {
      {"same text", "report\r\n", "report\r\n", 8},
      {"both empty", "", "", 0},
      {"from nothing", "", "abc", 0},
      {"to nothing", "abc", "", 0},
      {"appended", "hop 1\r\n", "hop 1\r\nhop 2\r\n", 7},
      {"cut short", "hop 1\r\nhop 2\r\n", "hop 1\r\n", 7},
      {"the first line", "== (running) ==\r\nx", "== (finished) ==\r\nx", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(changedFrom(c.before, c.after), c.expected);
  }
}

// The first two texts differ only in the low surrogate at offset 2, so the result 1 is the start
// of the pair.
TEST(TextChange, NeverSplitsASurrogatePair) {
  // U+1F600 and U+1F601 share their high surrogate.
  EXPECT_EQ(changedFrom(std::u16string_view(u"x\U0001F600y"), std::u16string_view(u"x\U0001F601y")),
            1u);
  // Identical texts give their full length of three units: the x plus the two surrogates.
  EXPECT_EQ(changedFrom(std::u16string_view(u"x\U0001F600"), std::u16string_view(u"x\U0001F600")),
            3u);
  EXPECT_EQ(changedFrom(std::u16string_view(u"x\U0001F600"), std::u16string_view(u"x\U0001F600z")),
            3u);
  // Eight-bit text has no pairs to keep.
  EXPECT_EQ(
      changedFrom(std::string_view("x\xF0\x9F\x98\x80"), std::string_view("x\xF0\x9F\x98\x81")),
      4u);
}

}  // namespace
}  // namespace vexo::gui
