#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::app {

// A command-line flag parser with one or two leading dashes, "name=value"
// or "name value" for text flags, and "name" or "name=true/false" for
// boolean ones. Parsing stops at the first argument that is not a flag or
// after a lone "--".
class FlagSet {
 public:
  void addBool(std::string name, std::string help);
  void addText(std::string name, std::string defaultValue, std::string help);

  enum class Outcome { Parsed, Help, Failed };
  struct Result {
    Outcome outcome = Outcome::Parsed;
    std::string message;  // Why parsing failed, without a line end.
  };
  Result parse(std::span<const std::string> args);

  bool boolValue(std::string_view name) const;
  std::string textValue(std::string_view name) const;

  // The flag list: per flag, "  -name[ string]" and "    \thelp", sorted by
  // name; a non-empty text default is shown quoted after the help.
  std::string defaults() const;

 private:
  struct Flag {
    std::string name;
    bool isBool = false;
    std::string help;
    std::string defaultValue;
    std::string value;
  };
  Flag* find(std::string_view name);
  const Flag* find(std::string_view name) const;

  std::vector<Flag> flags_;
};

}  // namespace vexo::app
