#include "app/textmode.h"

#include <algorithm>
#include <mutex>

#include "app/console.h"
#include "base/duration.h"
#include "config/config.h"
#include "config/expand.h"
#include "i18n/i18n.h"
#include "netinfo/local.h"
#include "netinfo/publicip.h"
#include "probe/runner.h"
#include "probe/session.h"

namespace vexo::app {

WithError<std::string> fetchPublic(const options& opts) {
  auto count = std::max<std::int64_t>(static_cast<std::int64_t>(opts.services.size()), 1);
  auto total = saturatingTimes(opts.timeout, count);
  CancelToken root;
  CancelToken token = root.withTimeout(total);
  return netinfo::PublicIP(token, opts.services, opts.timeout);
}

config::Values checkVars(const netinfo::Info& info) {
  config::Values values{{"ip", info.PrimaryIP()}, {"hostname", info.Hostname}};
  if (const netinfo::Adapter* primary = info.Primary()) {
    values["gateway"] = primary->GatewayIP;
    if (!primary->DNS.empty()) values["dns"] = primary->DNS.front();
  }
  return values;
}

std::string expandTitle(const std::string& title, const netinfo::Info* info) {
  config::Values values;
  if (info) {
    values = {{"hostname", info->Hostname}, {"ip", info->PrimaryIP()}};
  } else if (std::string host = netinfo::NewLocalSystem()->hostName(); !host.empty()) {
    values = {{"hostname", host}};
  }
  return config::NewExpander(values)(title);
}

int runCLI(const std::string& profileName, const options& opts) {
  if (opts.cfgErr) writeErr(i18n::T("cli.cfg_warn", opts.cfgErr.text()) + "\n");

  std::optional<config::Profile> profile;
  if (!profileName.empty()) {
    config::Config lookup;
    lookup.Profiles = opts.profiles;
    profile = lookup.FindProfile(profileName);
    if (!profile) {
      std::string names;
      for (const config::Profile& p : opts.profiles) {
        if (!names.empty()) names += i18n::T("common.list_sep");
        names += p.Name;
      }
      writeErr(i18n::T("cli.no_profile", profileName, names) + "\n");
      return 2;
    }
  }

  netinfo::Info info = netinfo::CollectLocal();
  auto address = fetchPublic(opts);
  info.SetPublic(address.value, address.error);
  writeOut(info.Text(expandTitle(opts.title, &info)));
  bool infoFailed = !info.Errs.empty();
  if (!profile) return infoFailed ? 1 : 0;

  probe::Session session =
      probe::NewSession(profile->Name, config::ExpandChecks(profile->Checks, checkVars(info)));
  session.Started = std::chrono::system_clock::now();
  std::mutex resultsMutex;
  CancelToken never;
  probe::Run(never, session.Checks, [&](std::size_t index, const probe::Result& result) {
    std::lock_guard lock(resultsMutex);
    session.Results[index] = result;
  });
  session.Finished = std::chrono::system_clock::now();
  std::string report(1, '\n');
  report += session.Text();
  writeOut(report);

  auto counts = session.Counts();
  if (counts[probe::Status::Fail] > 0 || counts[probe::Status::Stopped] > 0) return 1;
  return infoFailed ? 1 : 0;
}

}  // namespace vexo::app
