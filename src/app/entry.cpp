#include "app/entry.h"

#include "app/console.h"
#include "app/flags.h"
#include "app/textmode.h"
#include "app/version.h"
#include "base/file.h"
#include "base/startup_trace.h"
#include "config/config.h"
#include "i18n/i18n.h"
#include "netinfo/publicip.h"
#include "probe/dns_client.h"
#include "render/words.h"

namespace vexo::app {
namespace {

// The flags. Their help texts are looked up only for the usage, so a run
// that shows none reads no language file.
FlagSet makeFlags(const std::string& defaultPath, bool withHelp) {
  auto help = [withHelp](const char* key) { return withHelp ? i18n::T(key) : std::string(); };
  FlagSet flags;
  flags.addBool("cli", help("cli.flag.cli"));
  flags.addText("config", defaultPath, help("cli.flag.config"));
  flags.addText("profile", "", help("cli.flag.profile"));
  flags.addBool("version", help("cli.flag.version"));
  return flags;
}

void usage(const std::string& defaultPath) {
  attachConsole();
  writeErr(i18n::T("cli.usage") + "\n");
  writeErr(makeFlags(defaultPath, true).defaults());
}

// The HTTP client and the DNS client libraries must be set up before any
// thread starts; only the roads that test the network pay for it. The
// window sets them up itself, after its first paint.
void startNetworkLibraries() {
  netinfo::initHttpClient();
  ignoreError(probe::initDnsClient());  // A failure shows on each lookup that needs it.
}

// The road taken when neither --version nor --cli is given.
class WindowStep {
 public:
  virtual ~WindowStep() = default;
  virtual int take(const FlagSet& flags, std::span<const std::string> args) = 0;
};

class OpenWindow : public WindowStep {
 public:
  explicit OpenWindow(WindowOpener& opener) : opener_(opener) {}
  int take(const FlagSet& flags, std::span<const std::string>) override {
    if (!opener_.acquireSingleInstance()) return 0;
    startup::mark(startup::phase::kGuard);
    Options opts = loadOptions(flags.textValue("config"));
    startup::mark(startup::phase::kConfiguration);
    if (Error e = opener_.open(opts)) {
      showError(e);
      return 1;
    }
    return 0;
  }

 private:
  WindowOpener& opener_;
};

// The window program reads the configuration itself; nothing is read here.
class StartWindowProgram : public WindowStep {
 public:
  explicit StartWindowProgram(WindowProgram& program) : program_(program) {}
  int take(const FlagSet&, std::span<const std::string> args) override {
    if (Error e = program_.start(args)) {
      attachConsole();
      writeErr(render::words(e) + "\n");
      return 1;
    }
    return 0;
  }

 private:
  WindowProgram& program_;
};

int takeRoad(std::span<const std::string> args, WindowStep& window) {
  startup::mark(startup::phase::kEntry);
  // The language folder lies beside the executable; --config never moves
  // it, and the flags are not parsed yet anyway.
  std::string defaultPath = config::DefaultPath();
  // A folder that cannot be written only means that no copies are written
  // out; the built-in texts serve regardless.
  ignoreError(i18n::Init(file::joinPath(file::parentFolder(defaultPath), "language")));
  // Until the configuration is read, the system's languages decide, so the
  // help texts of the flags are in the user's language. A faulty user file
  // is only left out; the configuration's language reports it later.
  i18n::UseDetectedWhenNeeded();

  FlagSet flags = makeFlags(defaultPath, false);
  FlagSet::Result parsed = flags.parse(args);
  startup::mark(startup::phase::kCatalog);
  if (parsed.outcome == FlagSet::Outcome::Help) {
    usage(defaultPath);
    return 0;
  }
  if (parsed.outcome == FlagSet::Outcome::Failed) {
    attachConsole();
    writeErr(parsed.message + "\n");
    usage(defaultPath);
    return 2;
  }

  if (flags.boolValue("version")) {
    attachConsole();
    writeOut(std::string(kProductName) + " " + kVersion + "\n");
    return 0;
  }
  if (flags.boolValue("cli")) {
    attachConsole();
    startNetworkLibraries();
    Options opts = loadOptions(flags.textValue("config"));
    return runCLI(flags.textValue("profile"), opts);
  }

  return window.take(flags, args);
}

}  // namespace

int run(std::span<const std::string> args, WindowOpener& opener) {
  OpenWindow window(opener);
  int status = takeRoad(args, window);
  showKeptOutput();
  return status;
}

int runCompanion(std::span<const std::string> args, WindowProgram& program) {
  StartWindowProgram window(program);
  int status = takeRoad(args, window);
  showKeptOutput();
  return status;
}

}  // namespace vexo::app
