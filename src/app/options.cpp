/*
 * Builds the settings record from the configuration file. The file is created if it is absent,
 * then loaded, the catalog is switched to a language, and each setting is copied across with
 * second counts turned into durations. Load and language problems are stored in the record, not
 * returned.
 */
#include "app/options.h"

#include "base/duration.h"
#include "i18n/i18n.h"

namespace vexo::app {

Options loadOptions(const std::string& path, std::string_view languageOverride) {
  // A file that cannot be created is no problem here: Load then gives the
  // defaults.
  ignoreError(config::EnsureFile(path));
  auto loaded = config::Load(path);

  // The override is used as it stands; only the file's setting goes through i18n::Resolve.
  std::string language = languageOverride.empty() ? i18n::Resolve(loaded.value.Language)
                                                  : std::string(languageOverride);
  Error langErr = i18n::Use(language);

  const config::Config& c = loaded.value;
  Options o;
  o.configPath = path;
  o.cfgErr = loaded.error;
  o.title = c.Title;
  o.refresh = fromSeconds(c.RefreshSeconds);
  o.services = c.PublicIPServices;
  o.timeout = fromSeconds(c.PublicIPTimeoutSeconds);
  o.checkDef = c.CheckDefaults;
  o.profiles = c.Profiles;
  o.link = c.LinkButton;
  o.redact = c.Redact;
  o.cfgWarnings = c.Warnings;
  o.langErr = langErr;
  o.cfgWarnings = c.Warnings;
  o.cliOutput = c.CliOutput;
  o.saveReports = c.SaveReports;
  return o;
}

}  // namespace vexo::app
