#pragma once

#include <string>

#include "app/options.h"
#include "base/cancel.h"
#include "base/error.h"
#include "config/profile.h"
#include "netinfo/info.h"

// What the text mode and the window both derive from the options and a
// collection: the public address, the placeholder values of test items and
// the title.
namespace vexo::app {

// The public address under one overall deadline: every service may use its
// whole time-out.
WithError<std::string> fetchPublic(const Options& opts);
// The same, ended early when `token` ends.
WithError<std::string> fetchPublic(const Options& opts, const CancelToken& token);

// The placeholder values of test items and the link button.
config::Values checkVars(const netinfo::Info& info);

// The title with <hostname> and <ip> filled in; without an Info only the
// computer name is known.
std::string expandTitle(const std::string& title, const netinfo::Info* info);

}  // namespace vexo::app
