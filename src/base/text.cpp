/*
 * Implements the UTF-8 helpers around one decoder and one encoder: decode reads a single code
 * point and reports its byte length, and the public functions walk a text by those lengths. An
 * invalid byte decodes as U+FFFD with length 1, so each walk advances and picks up again at the
 * next byte. The conversions put U+FFFD in place of invalid input, while foldCase copies invalid
 * bytes unchanged. Case folding looks code points up in a sorted table; quoting and line-break
 * conversion work byte by byte.
 */
#include "base/text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vexo {
namespace {

struct FoldPair {
  char32_t from;
  char32_t to;
};

// Must stay sorted by `from`, since fold finds entries by binary search.
constexpr FoldPair kFoldTable[] = {
#include "base/casefold_table.inc"
};

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`; returns the replacement character and a
// length of 1 for an invalid sequence.
char32_t decode(std::string_view text, size_t pos, size_t& length) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[pos + k]); };
  unsigned char lead = byte(0);
  length = 1;
  if (lead < 0x80) return lead;
  size_t need;
  char32_t cp;
  char32_t min;
  // Leads C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF, so
  // all of these fall through to the replacement.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  // All continuation bytes must lie inside the text: a two-byte lead as the last byte gives pos+1
  // == size and is rejected.
  if (pos + need >= text.size()) return kReplacement;
  for (size_t k = 1; k <= need; ++k) {
    unsigned char b = byte(k);
    if ((b & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates; for example, E0 80 80 assembles
  // 0, which is below min 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  // Length stays 1 on every failure path, so callers skip only the lead byte.
  length = need + 1;
  return cp;
}

// Expects a value no greater than U+10FFFF; the callers pass decoded code points, folded ones, or
// the sums of surrogate pairs.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isUnicodeSpace(char32_t cp) {
  switch (cp) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

char32_t fold(char32_t cp) {
  // ASCII folds by adding 32 to A to Z, with no table lookup.
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  auto it = std::lower_bound(std::begin(kFoldTable), std::end(kFoldTable), cp,
                             [](const FoldPair& p, char32_t c) { return p.from < c; });
  return (it != std::end(kFoldTable) && it->from == cp) ? it->to : cp;
}

}  // namespace

size_t utf8SequenceLength(std::string_view text, size_t pos) {
  size_t length;
  decode(text, pos, length);
  return length;
}

size_t utf8Length(std::string_view text) {
  size_t count = 0;
  // Each step adds one code point, so "aé" (three bytes) counts 2 and a stray 0xFF byte counts 1.
  for (size_t pos = 0; pos < text.size(); ++count)
    pos += utf8SequenceLength(text, pos);
  return count;
}

bool isValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t length;
    // A replacement of length 3 can only be a correctly encoded U+FFFD, because failures report
    // length 1.
    if (decode(text, pos, length) == kReplacement) {
      // U+FFFD itself, written correctly, is valid.
      if (length != 3) return false;
    }
    pos += length;
  }
  return true;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 has bytes, so this reserve is enough.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t length;
    char32_t cp = decode(text, pos, length);
    pos += length;
    // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    // A high surrogate joins with a low one that follows it; any surrogate left on its own becomes
    // U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      encode(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      encode(kReplacement, out);
    } else {
      encode(unit, out);
    }
  }
  return out;
}

// Returns a view into the argument, so the result is valid only as long as that text.
std::string_view trimSpace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t length;
    if (!isUnicodeSpace(decode(text, start, length))) break;
    start += length;
  }
  size_t end = text.size();
  while (end > start) {
    // Step back to the start of the last code point.
    size_t begin = end - 1;
    // Walks back over at most three continuation bytes to find a possible lead byte.
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80 &&
           end - begin < 4)
      --begin;
    size_t length;
    char32_t cp = decode(text, begin, length);
    // Stops when the bytes found do not form one sequence ending exactly at end, so invalid tails
    // are kept.
    if (begin + length != end || !isUnicodeSpace(cp)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  // Only ASCII letters change; every other byte, including UTF-8 sequences, is copied as it is.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string foldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t length;
    char32_t cp = decode(text, pos, length);
    // A length of 1 marks an invalid byte, which is copied raw; a correctly encoded U+FFFD has
    // length 3 and goes through fold.
    if (cp == kReplacement && length == 1) {
      out += text[pos];  // Keep invalid bytes as they are.
    } else {
      encode(fold(cp), out);
    }
    pos += length;
  }
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  // Folds both whole texts before comparing them, so each call builds two strings.
  return foldCase(a) == foldCase(b);
}

std::string quote(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Works on bytes: UTF-8 sequences pass through unescaped, and a byte such as 0x01 becomes \x01.
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += "\\x";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string withCrLf(std::string_view text) {
  std::string out;
  // Reserves one extra byte per 16 as a guess at the number of breaks.
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // Adds '\r' only before a '\n' that does not already follow one: "a\nb\r\n" becomes
    // "a\r\nb\r\n", and a lone '\r' stays as it is.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace vexo
