#include "app/entry.h"

#include "app/console.h"
#include "app/flags.h"
#include "app/textmode.h"
#include "app/version.h"
#include "base/file.h"
#include "config/config.h"
#include "i18n/i18n.h"
#include "netinfo/publicip.h"

namespace vexo::app {
namespace {

void usage(const FlagSet& flags) {
  attachConsole();
  writeErr(i18n::T("cli.usage") + "\n");
  writeErr(flags.defaults());
}

// The road taken when neither --version nor --cli is given.
class WindowStep {
 public:
  virtual ~WindowStep() = default;
  virtual int take(const FlagSet& flags, std::span<const std::string> args) = 0;
};

class OpenWindow : public WindowStep {
 public:
  explicit OpenWindow(WindowRoad& road) : road_(road) {}
  int take(const FlagSet& flags, std::span<const std::string>) override {
    if (!road_.acquireSingleInstance()) return 0;
    options opts = loadOptions(flags.textValue("config"));
    if (Error e = road_.open(opts)) {
      showError(e);
      return 1;
    }
    return 0;
  }

 private:
  WindowRoad& road_;
};

// The window program reads the configuration itself; nothing is read here.
class StartWindowProgram : public WindowStep {
 public:
  explicit StartWindowProgram(WindowProgram& program) : program_(program) {}
  int take(const FlagSet&, std::span<const std::string> args) override {
    if (Error e = program_.start(args)) {
      attachConsole();
      writeErr(e.text() + "\n");
      return 1;
    }
    return 0;
  }

 private:
  WindowProgram& program_;
};

int takeRoad(std::span<const std::string> args, WindowStep& window) {
  // The HTTP client library must be set up before any thread starts.
  netinfo::initHttpClient();
  // The language folder lies beside the executable; --config never moves
  // it, and the flags are not parsed yet anyway.
  std::string defaultPath = config::DefaultPath();
  // A folder that cannot be written only means that no copies are written
  // out; the built-in texts serve regardless.
  ignoreError(i18n::Init(file::joinPath(file::parentFolder(defaultPath), "language")));
  // Until the configuration is read, the system's languages decide, so the
  // help texts of the flags are in the user's language. A faulty user file
  // is only left out; the configuration's language reports it later.
  ignoreError(i18n::Use(i18n::Detect()));

  FlagSet flags;
  flags.addBool("cli", i18n::T("cli.flag.cli"));
  flags.addText("config", defaultPath, i18n::T("cli.flag.config"));
  flags.addText("profile", "", i18n::T("cli.flag.profile"));
  flags.addBool("version", i18n::T("cli.flag.version"));

  FlagSet::Result parsed = flags.parse(args);
  if (parsed.outcome == FlagSet::Outcome::Help) {
    usage(flags);
    return 0;
  }
  if (parsed.outcome == FlagSet::Outcome::Failed) {
    attachConsole();
    writeErr(parsed.message + "\n");
    usage(flags);
    return 2;
  }

  if (flags.boolValue("version")) {
    attachConsole();
    writeOut(std::string(kProductName) + " " + kVersion + "\n");
    return 0;
  }
  if (flags.boolValue("cli")) {
    attachConsole();
    options opts = loadOptions(flags.textValue("config"));
    return runCLI(flags.textValue("profile"), opts);
  }

  return window.take(flags, args);
}

}  // namespace

int run(std::span<const std::string> args, WindowRoad& road) {
  OpenWindow window(road);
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
