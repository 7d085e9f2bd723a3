/*
 * Parses the leading command-line flags into named entries, each holding its default and current
 * value as text. Flags are added first; parse then walks the arguments once and overwrites values
 * in place. Later lookups read those values, and defaults() renders the usage list from the same
 * entries. Values are never reset, so a second parse builds on the first.
 */
#include "app/flags.h"

#include <algorithm>

#include "base/format.h"
#include "base/text.h"

namespace vexo::app {
namespace {

// The spellings of true and false a boolean flag accepts.
int parseBool(std::string_view text) {
  // Returns 1 for true and 0 for false. Any other spelling, such as "yes" or "", returns -1, which
  // parse reports as a failure.
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"})
    if (text == yes) return 1;
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"})
    if (text == no) return 0;
  return -1;
}

}  // namespace

void FlagSet::addBool(std::string name, std::string help) {
  flags_.push_back({std::move(name), true, std::move(help), "false", "false"});
}

void FlagSet::addText(std::string name, std::string defaultValue, std::string help) {
  // The value starts as the default, so textValue of a flag that was never given returns its
  // default.
  flags_.push_back({std::move(name), false, std::move(help), defaultValue, defaultValue});
}

FlagSet::Flag* FlagSet::find(std::string_view name) {
  for (Flag& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

const FlagSet::Flag* FlagSet::find(std::string_view name) const {
  for (const Flag& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

FlagSet::Result FlagSet::parse(std::span<const std::string> args) {
  size_t i = 0;
  while (i < args.size()) {
    std::string_view arg = args[i];
    // A lone "-" or any argument that does not start with a dash ends the flags, and the remaining
    // arguments stay unparsed.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) break;  // "--" ends the flags.
    }
    std::string_view name = arg.substr(dashes);
    // Rejects "---x", "-=x" and "--=x".
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return {Outcome::Failed, "bad flag syntax: " + std::string(arg)};
    ++i;

    bool hasValue = false;
    std::string_view value;
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }

    Flag* flag = find(name);
    if (!flag) {
      // help and h are recognized only when no flag of that name was added.
      if (name == "help" || name == "h") return {Outcome::Help, {}};
      return {Outcome::Failed, "flag provided but not defined: -" + std::string(name)};
    }
    // A boolean flag never takes the next argument: "-cli false" sets cli to true, then parsing
    // stops at "false".
    if (flag->isBool) {
      if (hasValue) {
        int parsed = parseBool(value);
        if (parsed < 0)
          return {Outcome::Failed, "invalid boolean flag " + std::string(name) + ": parse error"};
        flag->value = parsed ? "true" : "false";
      } else {
        flag->value = "true";
      }
      continue;
    }
    // The next argument is taken as it is, even one starting with a dash: "-config -cli" sets
    // config to "-cli".
    if (!hasValue && i < args.size()) {
      value = args[i++];
      hasValue = true;
    }
    if (!hasValue) return {Outcome::Failed, "flag needs an argument: -" + std::string(name)};
    flag->value = std::string(value);
  }
  return {};
}

bool FlagSet::boolValue(std::string_view name) const {
  const Flag* f = find(name);
  return f && f->value == "true";
}

std::string FlagSet::textValue(std::string_view name) const {
  const Flag* f = find(name);
  return f ? f->value : std::string();
}

std::string FlagSet::defaults() const {
  std::vector<const Flag*> sorted;
  for (const Flag& f : flags_)
    sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string out;
  for (const Flag* f : sorted) {
    out += "  -" + f->name;
    if (!f->isBool) out += " string";
    out += "\n    \t" + f->help;
    if (!f->isBool && !f->defaultValue.empty()) out += " (default " + quote(f->defaultValue) + ")";
    out += '\n';
  }
  return out;
}

}  // namespace vexo::app
