#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// A property that a fuzz target checks: when it does not hold, the input is
// a finding, reported the way a crash is so that the fuzzer keeps it.
namespace vexo::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

// Printable bytes of a text for a finding's report.
inline void show(const char* label, std::string_view text) {
  std::fprintf(stderr, "%s (%zu bytes): \"", label, text.size());
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", c);
    }
  }
  std::fputs("\"\n", stderr);
}

}  // namespace vexo::fuzz

#define VEXO_FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::vexo::fuzz::fail(#condition, __FILE__, __LINE__))
