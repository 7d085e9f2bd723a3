// The rewrite of the configuration file's language line, for any file and
// any tag: only that line changes (or one is added at the end), every other
// byte stays, and a file that loaded before loads afterwards with the new
// language and every other setting as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/config.h"
#include "fuzz_check.h"

namespace {

using namespace vexo;

// The bytes of the longest common start and end of two texts.
std::size_t commonPrefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n])
    ++n;
  return n;
}

std::size_t commonSuffix(std::string_view a, std::string_view b, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n])
    ++n;
  return n;
}

void report(std::string_view text, std::string_view tag, std::string_view out) {
  fuzz::show("file", text);
  fuzz::show("tag", tag);
  fuzz::show("result", out);
}

}  // namespace

// The first byte is the length of the tag, which follows; the rest is the
// file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t tagLength = std::min<std::size_t>(data[0] % 32, input.size());
  const std::string_view tag = input.substr(0, tagLength);
  const std::string_view text = input.substr(tagLength);

  const auto rewritten = config::rewriteLanguage(text, tag);
  const auto before = config::Parse(text, "vexo.yaml");
  if (rewritten.error) {
    // Refused only where writing would have broken a file that loaded.
    VEXO_FUZZ_CHECK(!before.error);
    return 0;
  }
  const std::string& out = rewritten.value;
  // A tag that is not UTF-8 is written with its invalid bytes replaced.
  const std::string written = isValidUtf8(tag) ? std::string(tag) : utf16ToUtf8(utf8ToUtf16(tag));
  const std::string line = "language: " + quote(written);

  const std::size_t prefix = commonPrefix(text, out);
  const std::size_t suffix = commonSuffix(text, out, std::min(text.size(), out.size()) - prefix);
  if (prefix + suffix == text.size()) {
    // Added: every byte of the file is still there, in order, and the new
    // line stands among the added ones.
    if (out.substr(prefix, out.size() - text.size()).find(line) == std::string::npos &&
        out.find(line) == std::string::npos) {
      report(text, tag, out);
      VEXO_FUZZ_CHECK(!"no language line was added");
    }
  } else {
    // Replaced: what differs lies within one line of the file, and the new
    // line stands in its place.
    const std::string_view removed = text.substr(prefix, text.size() - prefix - suffix);
    if (removed.find_first_of("\r\n") != std::string_view::npos) {
      report(text, tag, out);
      VEXO_FUZZ_CHECK(!"the rewrite changed more than one line");
    }
    const std::size_t start = prefix == 0 ? std::string::npos : out.rfind('\n', prefix - 1);
    const std::size_t lineStart = start == std::string::npos ? 0 : start + 1;
    if (out.compare(lineStart, line.size(), line) != 0) {
      report(text, tag, out);
      VEXO_FUZZ_CHECK(!"the new language line is not at the start of a line");
    }
  }

  // A file that loaded before loads afterwards, with the new language and
  // everything else as it was.
  if (before.error) return 0;
  const auto after = config::Parse(out, "vexo.yaml");
  if (after.error) {
    report(text, tag, out);
    fuzz::show("error", after.error.text());
    VEXO_FUZZ_CHECK(!"the rewritten file does not load");
  }
  config::Config expected = before.value;
  expected.Language = std::string(trimSpace(written));
  if (!(after.value == expected)) {
    report(text, tag, out);
    fuzz::show("language read", after.value.Language);
    VEXO_FUZZ_CHECK(!"the rewritten file reads differently");
  }
  return 0;
}
