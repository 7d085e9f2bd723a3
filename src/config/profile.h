#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/kinds.h"

namespace vexo::config {

// The most hops a trace can take: the time to live is one byte, so an echo
// never goes further.
inline constexpr std::int64_t kMaxHops = 255;

// The values a test item takes when it does not give its own.
struct CheckDefaults {
  std::int64_t Count = 4;         // ping: echo requests to send.
  std::int64_t TimeoutMS = 1000;  // One probe, connect or query.
  std::int64_t MaxHops = 30;      // tracert: most hops, at most kMaxHops.
  std::int64_t StopAfter = 5;     // tracert: silent hops in a row before stopping.
  bool operator==(const CheckDefaults&) const = default;
};

// One test item as the configuration gives it, and after normalising.
struct Check {
  // The type as written (trimmed and lower-cased once normalised): shown
  // to the user and named in the unknown-type error.
  std::string Type;
  // The kind `Type` names, set by `Normalize`; everything else decides on it.
  ItemType Kind = ItemType::Unknown;
  std::string Name;  // Display name; empty shows the target.
  std::string Host;
  std::int64_t Port = 0;
  std::string Server;  // dns: the server to ask; empty means the system's.
  std::int64_t Count = 0;
  std::int64_t TimeoutMS = 0;
  std::int64_t MaxHops = 0;
  std::int64_t StopAfter = 0;
  // Why the item cannot run; empty when it is valid.
  Message Problem;

  // A trimmed, lower-cased, completed and validated copy. `index` is the
  // item's place in its profile, counted from 1.
  Check Normalize(const CheckDefaults& defaults, std::int64_t index) const;
  // What the item tests: "host", "host:port" or "host @server".
  std::string Target() const;
  // The name, or the target when there is none.
  std::string Label() const;

  bool operator==(const Check&) const = default;
};

struct Profile {
  std::string Name;  // Empty when the file gives none.
  std::vector<Check> Checks;
  std::int64_t Position = 0;  // In the file, from 1.
  bool operator==(const Profile&) const = default;
};

// Every profile and item normalised, each profile with its position.
std::vector<Profile> normalizeProfiles(const std::vector<Profile>& profiles,
                                       const CheckDefaults& defaults);

// Placeholder values by name ("gateway", "dns", "ip", "hostname").
using Values = std::map<std::string, std::string>;

// Copies of the items with the placeholders of host and server replaced;
// an item whose required placeholder has no value gets a problem text.
std::vector<Check> ExpandChecks(const std::vector<Check>& checks, const Values& values);

}  // namespace vexo::config
