// The message formatter with any text as the format, as a translated
// message can be: whatever its verbs, it prints something and reads no
// argument beyond those it was given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "fuzz_check.h"

namespace {

using namespace vexo;

// Written into the arguments that lie beyond the ones passed.
constexpr std::string_view kPast = "\x7f<past the arguments>\x7f";

}  // namespace

// The first byte gives the number of arguments (0 to 4) and the kind of
// each; the rest is the format.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = data[0] % 5;
  const std::string_view format(reinterpret_cast<const char*>(data + 1), size - 1);

  const Error cause = Error::make("cause text");
  const Error error = Error::make("outer text", ErrorKind::Generic, cause);
  std::vector<FormatArg> args;
  args.reserve(count);  // Exactly as many as passed, so a read past them is seen.
  for (std::size_t i = 0; i < count; ++i) {
    switch ((data[0] >> (2 * (i % 4))) & 3) {
      case 0:
        args.emplace_back("text");
        break;
      case 1:
        args.emplace_back(-1234567);
        break;
      case 2:
        args.emplace_back(error);
        break;
      default:
        args.emplace_back(std::string_view("multi-byte 語"));
        break;
    }
  }
  const Formatted formatted = formatMessage(format, std::span(args.data(), args.size()));

  // A format without verbs is printed as it stands.
  if (format.find('%') == std::string_view::npos) {
    if (count == 0) VEXO_FUZZ_CHECK(formatted.text == format);
    VEXO_FUZZ_CHECK(formatted.text.starts_with(format));
  }
  // Only a %w verb keeps an argument as the cause.
  if (formatted.wrapped) VEXO_FUZZ_CHECK(format.find('w') != std::string_view::npos);

  // The same arguments followed by ones that must never be read.
  std::vector<FormatArg> padded(args.begin(), args.end());
  for (std::size_t i = count; i < 6; ++i)
    padded.emplace_back(kPast);
  const Formatted bounded = formatMessage(format, std::span(padded.data(), count));
  if (format.find(kPast) == std::string_view::npos &&
      bounded.text.find(kPast) != std::string::npos) {
    fuzz::show("format", format);
    VEXO_FUZZ_CHECK(!"an argument beyond the count was printed");
  }
  VEXO_FUZZ_CHECK(bounded.text == formatted.text);
  return 0;
}
