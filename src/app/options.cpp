#include "app/options.h"

#include <limits>

#include "i18n/i18n.h"

namespace vexo::app {
namespace {

// Whole seconds as a duration, saturating instead of overflowing.
std::chrono::nanoseconds seconds(std::int64_t count) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
  return std::chrono::seconds(count > kMax ? kMax : count);
}

}  // namespace

std::string langOverride;

options loadOptions(const std::string& path) {
  // A file that cannot be created is no problem here: Load then gives the
  // defaults.
  ignoreError(config::EnsureFile(path));
  auto loaded = config::Load(path);

  std::string language = langOverride.empty() ? i18n::Resolve(loaded.value.Language) : langOverride;
  std::string before = i18n::Current().tag;
  Error langErr = i18n::Use(language);
  // Texts made while loading (the error message, names of unnamed profiles,
  // item problems, the link caption) must be in the new language.
  if (i18n::Current().tag != before) loaded = config::Load(path);

  const config::Config& c = loaded.value;
  options o;
  o.configPath = path;
  o.cfgErr = loaded.error;
  o.title = c.Title;
  o.refresh = seconds(c.RefreshSeconds);
  o.services = c.PublicIPServices;
  o.timeout = seconds(c.PublicIPTimeoutSeconds);
  o.checkDef = c.CheckDefaults;
  o.profiles = c.Profiles;
  o.link = c.LinkButton;
  o.langErr = langErr;
  return o;
}

}  // namespace vexo::app
