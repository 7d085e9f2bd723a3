#include "app/command_line.h"

namespace vexo::app {

std::string quoteArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    quoted += c;
    backslashes = 0;
  }
  // Before the closing quote every backslash is doubled.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::vector<std::string> splitArguments(std::string_view line) {
  std::size_t i = 0;
  auto blank = [&] { return i < line.size() && (line[i] == ' ' || line[i] == '\t'); };
  // The program's name ends at the next double quote when it starts with
  // one, else at white space; it holds no escapes.
  if (i < line.size() && line[i] == '"') {
    ++i;
    while (i < line.size() && line[i++] != '"') {
    }
  } else {
    while (i < line.size() && !blank())
      ++i;
  }
  std::vector<std::string> args;
  while (blank())
    ++i;
  while (i < line.size()) {
    std::string arg;
    int quotes = 0;  // 1 inside quotes; counts a run of quotes for a moment.
    std::size_t backslashes = 0;
    while (i < line.size() && !(blank() && quotes == 0)) {
      const char c = line[i++];
      if (c == '\\') {
        arg += c;
        ++backslashes;
        continue;
      }
      if (c != '"') {
        arg += c;
        backslashes = 0;
        continue;
      }
      // 2n backslashes and a quote: n backslashes, and the quote opens or
      // closes; 2n+1: n backslashes and a literal quote.
      if (backslashes % 2 == 0) {
        arg.resize(arg.size() - backslashes / 2);
        ++quotes;
      } else {
        arg.resize(arg.size() - backslashes / 2 - 1);
        arg += '"';
      }
      backslashes = 0;
      // In a run of quotes every third one is literal.
      while (i < line.size() && line[i] == '"') {
        ++i;
        if (++quotes == 3) {
          arg += '"';
          quotes = 0;
        }
      }
      if (quotes == 2) quotes = 0;
    }
    args.push_back(std::move(arg));
    while (blank())
      ++i;
  }
  return args;
}

std::string commandLine(std::string_view program, std::span<const std::string> args) {
  std::string line = "\"";
  line.append(program);
  line += '"';
  for (const std::string& arg : args) {
    line += ' ';
    line += quoteArgument(arg);
  }
  return line;
}

}  // namespace vexo::app
