#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"

namespace vexo::app {

// The effective settings, derived whole from the configuration file. A
// record is a value: holders copy it and nobody changes one once built.
struct Options {
  std::string configPath;
  Error cfgErr;  // Why the file could not be used; empty when missing or valid.
  std::string title;
  std::chrono::nanoseconds refresh{0};  // Zero: no automatic refresh.
  std::vector<std::string> services;
  std::chrono::nanoseconds timeout{0};  // Of one public address lookup service.
  config::CheckDefaults checkDef;
  std::vector<config::Profile> profiles;
  config::LinkButton link;
  config::RedactSet redact;  // What reports leaving the program hide.
  // The file's warnings: settings it gives that could be used only in
  // part; the rest of the file is in force.
  std::vector<Message> cfgWarnings;
  Error langErr;            // Why the user's file of the chosen language was left out.
  std::string cliOutput;    // config::kCliOutputText or kCliOutputJson.
  std::string saveReports;  // Text mode's folder for saved reports; empty for none.
};

// Creates the file if it is missing, loads it, switches the catalog to its
// language (or to `languageOverride` when that is not empty: the window's
// choice that could not be saved) and derives the record. Never fails:
// problems are in the record.
Options loadOptions(const std::string& path, std::string_view languageOverride = {});

}  // namespace vexo::app
