/*
 * Tests the two text-change helpers. changedFrom gives the length of the prefix that two texts
 * share. selectionAfterChange decides where a selection goes when a box's text is replaced by one
 * of another length. Each table row names its case through SCOPED_TRACE, so a failure shows which
 * row broke.
 */
#include "gui/toolkit/text_change.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vexo::gui {
namespace {

// The expected value is the common prefix length, so identical texts give their full length and an
// empty side gives 0. Example: "== (running) ==" and "== (finished) ==" agree on "== (" and part
// at index 4.
TEST(TextChange, FindsWhereTheNewTextPartsFromTheOld) {
  struct Case {
    const char* name;
    std::string_view before;
    std::string_view after;
    std::size_t expected;
  };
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

// Lengths count UTF-16 code units, so "x" plus one emoji is 3. Here the texts agree through index
// 1, the shared high surrogate, and first differ at 2. Yet 1 is expected: the result steps back to
// before the pair instead of cutting it.
TEST(TextChange, NeverSplitsASurrogatePair) {
  // U+1F600 and U+1F601 share their high surrogate.
  EXPECT_EQ(changedFrom(std::u16string_view(u"x\U0001F600y"), std::u16string_view(u"x\U0001F601y")),
            1u);
  // Identical texts give their full length, 3. In the next case the shared prefix ends after a
  // whole pair, so nothing is stepped back.
  EXPECT_EQ(changedFrom(std::u16string_view(u"x\U0001F600"), std::u16string_view(u"x\U0001F600")),
            3u);
  EXPECT_EQ(changedFrom(std::u16string_view(u"x\U0001F600"), std::u16string_view(u"x\U0001F600z")),
            3u);
  // Eight-bit text has no pairs to keep.
  EXPECT_EQ(
      changedFrom(std::string_view("x\xF0\x9F\x98\x80"), std::string_view("x\xF0\x9F\x98\x81")),
      4u);
}

// Only an empty selection sitting exactly at the old length counts as a caret at the end. It moves
// to the new length and reports followEnd. Anything else keeps its place, clamped to the new
// length: {10, 35} with a new length of 20 becomes {10, 20}.
TEST(TextChange, ACaretAtTheEndFollowsTheTextAndAnyOtherSelectionStays) {
  struct Case {
    const char* name;
    TextSelection before;
    std::size_t oldLength, newLength;
    TextSelection after;
    bool followEnd;
  };
  const Case cases[] = {
      {"caret at the end of a growing report", {40, 40}, 40, 55, {55, 55}, true},
      {"caret at the end of a report cut short", {40, 40}, 40, 12, {12, 12}, true},
      {"an empty box starts at its end", {0, 0}, 0, 30, {30, 30}, true},
      {"caret where the user put it", {7, 7}, 40, 55, {7, 7}, false},
      {"caret at the start", {0, 0}, 40, 55, {0, 0}, false},
      {"a selection the user reads", {3, 18}, 40, 55, {3, 18}, false},
      {"a selection up to the end is not a caret", {30, 40}, 40, 55, {30, 40}, false},
      {"a caret past a shorter text ends with it", {35, 35}, 40, 20, {20, 20}, false},
      {"a selection past a shorter text is cut", {10, 35}, 40, 20, {10, 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result carries both the new selection and whether the box should keep following its end.
    const SelectionAfterChange moved = selectionAfterChange(c.before, c.oldLength, c.newLength);
    EXPECT_EQ(moved.selection, c.after);
    EXPECT_EQ(moved.followEnd, c.followEnd);
  }
}

}  // namespace
}  // namespace vexo::gui
