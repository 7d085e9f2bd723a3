/*
 * Expands printf-style verbs in a message against a span of FormatArg values without ever failing:
 * each malformed piece is written into the output as a %! mark. formatMessage scans left to right,
 * reading flags, a width and an optional [n] index before each verb. It then hands the argument to
 * appendPadded, or to appendMark when the verb does not fit the argument's type. A cursor `next`
 * picks arguments in order, and a per-argument `used` flag lets the end list, under EXTRA, each
 * argument that no verb took.
 */
#include "base/format.h"

#include <algorithm>
#include <vector>

#include "base/text.h"

namespace vexo {
namespace {

// Widths beyond this are treated as a fault in the text rather than a
// request for megabytes of padding.
constexpr int kMaxWidth = 256;

// Maps the variant's alternative index to the type word shown in marks; the order string, int,
// error follows the order of FormatArg's variant.
const char* typeName(const FormatArg& arg) {
  switch (arg.value().index()) {
    case 0:
      return "string";
    case 1:
      return "int";
    default:
      return "error";
  }
}

std::string plainText(const FormatArg& arg) {
  const auto& v = arg.value();
  if (auto* s = std::get_if<std::string_view>(&v)) return std::string(*s);
  if (auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  return std::get<Error>(v).text();
}

struct Padding {
  bool leftAlign = false;
  bool zeroPad = false;
  int width = 0;
};

// Width counts code points through utf8Length, not bytes. Left alignment wins over zero padding,
// and zeros apply only to numbers: width 5 with "-42" gives a fill of 2 and the output "-0042".
void appendPadded(std::string& out, std::string_view text, const Padding& padding, bool numeric) {
  int length = static_cast<int>(utf8Length(text));
  int fill = std::max(0, padding.width - length);
  if (padding.leftAlign) {
    out += text;
    out.append(fill, ' ');
  } else if (padding.zeroPad && numeric) {
    // Zeros go after a sign, as printf does.
    if (!text.empty() && text.front() == '-') {
      out += '-';
      text.remove_prefix(1);
    }
    out.append(fill, '0');
    out += text;
  } else {
    out.append(fill, ' ');
    out += text;
  }
}

// Writes a type mismatch such as "%!d(string=abc)", for %d given the text abc.
void appendMark(std::string& out, std::string_view verb, const FormatArg& arg) {
  out += "%!";
  out += verb;
  out += '(';
  out += typeName(arg);
  out += '=';
  out += plainText(arg);
  out += ')';
}

}  // namespace

Formatted formatMessage(std::string_view format, std::span<const FormatArg> args) {
  Formatted result;
  std::string& out = result.text;
  // Guesses 16 bytes per argument to avoid regrowing the string; the output may still grow past
  // it.
  out.reserve(format.size() + 16 * args.size());
  std::vector<bool> used(args.size(), false);
  size_t next = 0;  // Index of the argument the next verb takes.

  size_t i = 0;
  while (i < format.size()) {
    size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out += format.substr(i);
      break;
    }
    out += format.substr(i, percent - i);
    i = percent + 1;
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }

    Padding padding;
    // The flags +, space and # are accepted and skipped without any effect.
    while (i < format.size() && (format[i] == '-' || format[i] == '0' || format[i] == '+' ||
                                 format[i] == ' ' || format[i] == '#')) {
      if (format[i] == '-') padding.leftAlign = true;
      if (format[i] == '0') padding.zeroPad = true;
      ++i;
    }
    bool badWidth = false;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      padding.width = padding.width * 10 + (format[i] - '0');
      // Clamps as it goes, so a long run of digits cannot overflow the int; the verb is then
      // marked BADWIDTH.
      if (padding.width > kMaxWidth) badWidth = true, padding.width = kMaxWidth;
      ++i;
    }
    bool badIndex = false;
    if (i < format.size() && format[i] == '[') {
      size_t close = format.find(']', i);
      size_t index = 0;
      // Accepts one to three digits between the brackets. For "%[12]d", close is i+3 and index is
      // 12; the index is one-based, so next becomes 11.
      bool valid = close != std::string_view::npos && close > i + 1 && close - i <= 4;
      for (size_t k = i + 1; valid && k < close; ++k) {
        if (format[k] < '0' || format[k] > '9') valid = false;
        index = index * 10 + static_cast<size_t>(format[k] - '0');
      }
      if (valid && index >= 1 && index <= args.size()) {
        next = index - 1;
      } else {
        badIndex = true;
      }
      // Skips past the ']' even when the index is rejected. When there is no ']', it skips to the
      // end, and the check below then writes BADINDEX.
      i = close == std::string_view::npos ? format.size() : close + 1;
    }
    if (i >= format.size()) {
      out += badIndex ? "%!(BADINDEX)" : "%!(NOVERB)";
      break;
    }

    // The verb is one character; a non-ASCII one is kept whole in the mark.
    size_t verbLength = utf8SequenceLength(format, i);
    std::string_view verb = format.substr(i, verbLength);
    i += verbLength;

    // A %% takes no argument, whatever flags or width came before it.
    if (verb == "%") {
      out += '%';
      continue;
    }
    // Faults are reported in the order bad index, bad width, then missing argument, and none of
    // these consumes an argument.
    if (badIndex) {
      out += "%!";
      out += verb;
      out += "(BADINDEX)";
      continue;
    }
    if (badWidth) {
      out += "%!";
      out += verb;
      out += "(BADWIDTH)";
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const FormatArg& arg = args[next];
    used[next] = true;
    // An explicit index only moves this cursor, so later plain verbs continue from the argument
    // after it, and one argument may be used more than once.
    ++next;

    const auto& value = arg.value();
    if (verb == "s" || verb == "v") {
      appendPadded(out, plainText(arg), padding, std::holds_alternative<std::int64_t>(value));
    } else if (verb == "d") {
      if (std::holds_alternative<std::int64_t>(value)) {
        appendPadded(out, plainText(arg), padding, true);
      } else {
        appendMark(out, verb, arg);
      }
    } else if (verb == "w") {
      if (auto* error = std::get_if<Error>(&value)) {
        appendPadded(out, error->text(), padding, false);
        // Sets wrapped only while it holds no error yet, so the cause comes from the first %w that
        // has one.
        if (!result.wrapped) result.wrapped = *error;
      } else {
        appendMark(out, verb, arg);
      }
    } else {
      appendMark(out, verb, arg);
    }
  }

  // Lists each argument no verb took after the text: format "%s" with ("a", 3) yields "a%!(EXTRA
  // int=3)".
  bool extra = false;
  for (size_t k = 0; k < args.size(); ++k) {
    if (used[k]) continue;
    out += extra ? ", " : "%!(EXTRA ";
    extra = true;
    out += typeName(args[k]);
    out += '=';
    out += plainText(args[k]);
  }
  if (extra) out += ')';
  return result;
}

}  // namespace vexo
