#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text helpers. Texts are UTF-8 everywhere inside the program; UTF-16 exists
// only at the edge, where Windows is called.
namespace vexo {

// The number of bytes of the UTF-8 sequence that starts at `pos`: 1 for
// ASCII and for any byte that does not start a valid sequence.
size_t utf8SequenceLength(std::string_view text, size_t pos);

// The number of code points; each invalid byte counts as one.
size_t utf8Length(std::string_view text);

bool isValidUtf8(std::string_view text);

// Conversions; invalid input becomes U+FFFD, never a failure.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// Removes white space (ASCII and Unicode) at both ends.
std::string_view trimSpace(std::string_view text);

std::string toLowerAscii(std::string_view text);

// Unicode simple case folding of every code point; used to compare names
// without regard to letter case.
std::string foldCase(std::string_view text);
bool equalFold(std::string_view a, std::string_view b);

// Splits at every occurrence of the separator; "" gives one empty part.
template <class Out>
void splitInto(std::string_view text, char separator, Out& parts) {
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// Double-quotes a text, escaping quotes, backslashes and control
// characters with a backslash, as a reader would type them.
std::string quote(std::string_view text);

// The text with every line break as carriage return and line feed, the
// convention of text exchanged on Windows; breaks that already have both
// stay as they are.
std::string withCrLf(std::string_view text);

}  // namespace vexo
