/*
 * Readies test items from the configuration for a run. `Normalize` trims and lower-cases the type,
 * resolves its kind, fills non-positive numbers from the defaults and records the first validation
 * problem with the item's number; `normalizeProfiles` does this for each profile, numbering
 * profiles and items from 1. Before a run, `ExpandChecks` fills placeholders into the host and
 * server of items without a problem and gives a problem to any item still holding a required
 * placeholder.
 */
#include "config/profile.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/format.h"
#include "base/text.h"
#include "config/expand.h"

namespace vexo::config {
namespace {

// The placeholders that an item cannot do without, and the message keys of
// their names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kRequired{{
    {"<gateway>", "config.ph_gateway"},
    {"<dns>", "config.ph_dns"},
    {"<ip>", "config.ph_ip"},
}};

// Returns only the first failure, in a fixed order: no type, unknown type, no host, then the port
// for kinds that need one; empty when the item is valid. It reads `Kind`, so it must run after
// `Kind` is set from `Type`.
Message problem(const Check& c) {
  if (c.Type.empty()) return say("config.no_type");
  const Kind* kind = kindOf(c.Kind);
  if (!kind) return say("config.bad_type", c.Type);
  if (c.Host.empty()) return say("config.no_host");
  if (kind->needsPort && (c.Port < 1 || c.Port > 65535))
    return c.Port == 0 ? say("config.no_port") : say("config.port_range", c.Port);
  return {};
}

}  // namespace

Check Check::Normalize(const CheckDefaults& defaults, std::int64_t index) const {
  Check c = *this;
  c.Type = foldCase(trimSpace(Type));
  c.Kind = parseItemType(c.Type);
  c.Host = std::string(trimSpace(Host));
  c.Server = std::string(trimSpace(Server));
  c.Name = std::string(trimSpace(Name));
  if (c.Count <= 0) c.Count = defaults.Count;
  if (c.TimeoutMS <= 0) c.TimeoutMS = defaults.TimeoutMS;
  if (c.MaxHops <= 0) c.MaxHops = defaults.MaxHops;
  // Clamped after the default is applied, so a default above kMaxHops is limited too: 300 becomes
  // 255.
  c.MaxHops = std::min(c.MaxHops, kMaxHops);
  if (c.StopAfter <= 0) c.StopAfter = defaults.StopAfter;
  Message reason = problem(c);
  c.Problem = reason.empty() ? Message{} : say("config.item_err", index, std::move(reason));
  return c;
}

std::string Check::Target() const {
  const config::Kind* kind = kindOf(Kind);
  if (kind && kind->needsPort && Port > 0) return textf("%s:%d", Host, Port);
  if (Kind == ItemType::Dns && !Server.empty()) return Host + " @" + Server;
  return Host;
}

std::string Check::Label() const {
  return Name.empty() ? Target() : Name;
}

std::vector<Profile> normalizeProfiles(const std::vector<Profile>& profiles,
                                       const CheckDefaults& defaults) {
  std::vector<Profile> out;
  out.reserve(profiles.size());
  std::int64_t position = 0;
  for (const Profile& p : profiles) {
    ++position;
    Profile n;
    n.Name = std::string(trimSpace(p.Name));
    n.Position = position;
    std::int64_t index = 0;
    for (const Check& c : p.Checks)
      n.Checks.push_back(c.Normalize(defaults, ++index));
    out.push_back(std::move(n));
  }
  return out;
}

std::vector<Check> ExpandChecks(const std::vector<Check>& checks, const Values& values) {
  Values present;
  // Empty values are left out, so their placeholders stay in the text and are caught below as
  // having no value; only the first missing one is reported, quoting the field as written before
  // expansion.
  for (const auto& [name, value] : values)
    if (!value.empty()) present.emplace(name, value);
  Expander expand(present);

  std::vector<Check> out;
  out.reserve(checks.size());
  for (const Check& original : checks) {
    Check c = original;
    if (c.Problem.empty()) {
      for (std::string* field : {&c.Host, &c.Server}) {
        std::string before = *field;
        *field = expand(before);
        std::string lowered = toLowerAscii(*field);
        for (const auto& [placeholder, nameKey] : kRequired) {
          if (c.Problem.empty() && lowered.find(placeholder) != std::string::npos)
            c.Problem = say("config.no_value", say(std::string(nameKey)), before);
        }
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace vexo::config
