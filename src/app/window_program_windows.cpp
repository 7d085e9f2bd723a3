#include "app/window_program_windows.h"

#include <windows.h>

#include "app/command_line.h"
#include "base/file.h"
#include "base/win_util_windows.h"
#include "i18n/i18n.h"

namespace vexo::app {

std::string windowProgramPath() {
  return file::joinPath(file::parentFolder(file::executablePath()), "vexo.exe");
}

Error WindowProgramAt::start(std::span<const std::string> args) {
  std::wstring application = win::widen(path_);
  std::wstring line = win::widen(commandLine(path_, args));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The console is in front, and only the process in front may bring a
  // window forward: without this, a window already open would only flash
  // its taskbar button when the window program hands over to it.
  ::AllowSetForegroundWindow(ASFW_ANY);
  // No handles are passed on: the window program reports through its own
  // window, and the console goes back to the user at once.
  if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return i18n::Errorf("cli.start_fail", path_, Error::make(win::errorText(::GetLastError())));
  }
  win::Handle processHandle(process.hProcess);
  win::Handle threadHandle(process.hThread);
  return {};
}

}  // namespace vexo::app
