// The configuration file from bytes to the model the program uses: YAML,
// defaults, profiles and items, then the placeholders of the items. Every
// file gives a complete model; a file that cannot be read gives exactly
// the defaults with an error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/config.h"
#include "config/expand.h"
#include "config/profile.h"
#include "fuzz_check.h"

namespace {

using namespace vexo;
using namespace vexo::config;

bool hasPlaceholderOf(std::string_view text, const Values& values) {
  bool found = false;
  forEachPlaceholder(text, [&](std::string_view name, std::size_t, std::size_t) {
    if (values.count(toLowerAscii(name))) found = true;
  });
  return found;
}

void checkComplete(const Config& c) {
  VEXO_FUZZ_CHECK(!c.Title.empty());
  VEXO_FUZZ_CHECK(c.RefreshSeconds >= 0);
  VEXO_FUZZ_CHECK(!c.PublicIPServices.empty());
  VEXO_FUZZ_CHECK(c.PublicIPTimeoutSeconds > 0);
  const CheckDefaults& d = c.CheckDefaults;
  VEXO_FUZZ_CHECK(d.Count > 0 && d.TimeoutMS > 0 && d.StopAfter > 0);
  VEXO_FUZZ_CHECK(d.MaxHops > 0 && d.MaxHops <= kMaxHops);
  VEXO_FUZZ_CHECK(trimSpace(c.Language) == c.Language);
  // No link, no caption; a link without a caption of its own shows the
  // default one, which the rendering layer words.
  if (c.LinkButton.URL.empty()) VEXO_FUZZ_CHECK(c.LinkButton.Caption.empty());
  VEXO_FUZZ_CHECK(trimSpace(c.LinkButton.Caption) == c.LinkButton.Caption);
  // However the file uses aliases, what it expands to stays bounded.
  auto items = static_cast<std::int64_t>(c.Profiles.size());
  for (const Profile& p : c.Profiles)
    items += static_cast<std::int64_t>(p.Checks.size());
  VEXO_FUZZ_CHECK(items <= kMaxExpandedItems);
  // A profile without a name goes by its place in the file; the words for
  // that are the rendering layer's, so a stand-in names it here.
  auto nameOf = [](const Profile& p) {
    return p.Name.empty() ? "#" + std::to_string(p.Position) : p.Name;
  };
  std::int64_t position = 0;
  for (const Profile& p : c.Profiles) {
    VEXO_FUZZ_CHECK(p.Position == ++position);
    // The text mode finds every profile by the name it goes by.
    const auto found = c.FindProfile(nameOf(p), nameOf);
    VEXO_FUZZ_CHECK(found && foldCase(trimSpace(nameOf(*found))) == foldCase(trimSpace(nameOf(p))));
    for (const Check& item : p.Checks) {
      VEXO_FUZZ_CHECK(item.Kind == parseItemType(item.Type));
      VEXO_FUZZ_CHECK(item.Count > 0 && item.TimeoutMS > 0 && item.StopAfter > 0);
      VEXO_FUZZ_CHECK(item.MaxHops > 0 && item.MaxHops <= kMaxHops);
      if (item.Problem.empty()) {
        VEXO_FUZZ_CHECK(item.Kind != ItemType::Unknown && !item.Host.empty());
        if (item.Kind == ItemType::Tcp) VEXO_FUZZ_CHECK(item.Port >= 1 && item.Port <= 65535);
      }
    }
  }
  // Normalising twice changes nothing.
  VEXO_FUZZ_CHECK(normalizeProfiles(c.Profiles, c.CheckDefaults) == c.Profiles);
  // A warning of the redaction is never without its effect: every kind
  // is hidden once the file gives anything it could not read as a word.
  for (const Message& warning : c.Warnings) {
    if (warning.key.starts_with("config.redact_")) VEXO_FUZZ_CHECK(c.Redact == RedactSet::all());
  }
}

void checkExpansion(const Config& c, const Values& values) {
  for (const Profile& p : c.Profiles) {
    const auto expanded = ExpandChecks(p.Checks, values);
    VEXO_FUZZ_CHECK(expanded.size() == p.Checks.size());
    for (const Check& item : expanded) {
      // A placeholder with a value never survives; one without a value
      // makes the item fail instead of being asked for.
      if (item.Problem.empty()) {
        VEXO_FUZZ_CHECK(!hasPlaceholderOf(item.Host, values));
        VEXO_FUZZ_CHECK(!hasPlaceholderOf(item.Server, values));
      }
      (void)item.Label();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto loaded = Parse(text, "vexo.yaml");
  if (loaded.error) {
    VEXO_FUZZ_CHECK(loaded.value == Default());
    VEXO_FUZZ_CHECK(!loaded.error.text().empty());
    return 0;
  }
  checkComplete(loaded.value);

  // The values a collection gives, then those of a computer without a
  // gateway or DNS server.
  checkExpansion(
      loaded.value,
      {{"hostname", "pc-7"}, {"ip", "192.0.2.7"}, {"gateway", "192.0.2.1"}, {"dns", "192.0.2.53"}});
  checkExpansion(loaded.value, {{"hostname", "pc-7"}, {"ip", "192.0.2.7"}});
  return 0;
}
