// The command line that Windows hands the program, split into arguments by
// the system's rules, and the line the companion builds to start the window
// program: any arguments survive the trip through a line unchanged, and any
// line splits into arguments that make a line splitting the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "fuzz_check.h"

namespace {

using namespace vexo;

constexpr std::string_view kProgram = "C:\\Program Files\\Vexo\\vexo.exe";

void report(const std::vector<std::string>& args, std::string_view line) {
  for (const std::string& arg : args)
    fuzz::show("argument", arg);
  fuzz::show("line", line);
}

void checkRoundTrip(const std::vector<std::string>& args) {
  const std::string line = app::commandLine(kProgram, args);
  const std::vector<std::string> back = app::splitArguments(line);
  if (back != args) {
    report(args, line);
    VEXO_FUZZ_CHECK(!"the arguments did not survive the line");
  }
}

}  // namespace

// The first byte picks what the rest is: a whole command line, or
// arguments separated by zero bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start <= rest.size()) {
      std::size_t end = rest.find('\0', start);
      if (end == std::string_view::npos) end = rest.size();
      args.emplace_back(rest.substr(start, end - start));
      start = end + 1;
    }
    checkRoundTrip(args);
  } else {
    const std::vector<std::string> args = app::splitArguments(rest);
    for (const std::string& arg : args)
      VEXO_FUZZ_CHECK(arg.size() <= rest.size());
    checkRoundTrip(args);
  }
  return 0;
}
