#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

// Reports saved as files: their names, the bytes of the text file, and
// writing them whole or not at all. Shared by text mode's save_reports and
// the window's Save.
namespace vexo::app {

// The text made safe as one part of a file name on every system: path
// separators, the characters Windows reserves, control characters, dots
// or spaces at either end and any ".." become '_'; the result is never
// empty and at most 64 bytes. UTF-8 is kept (invalid bytes become '_').
std::string safeFileNamePart(std::string_view text);

// "vexo-<computer>-<yyyyMMdd-HHmmss>" in the computer's own time; without
// a computer name (a redacted report), "vexo-<yyyyMMdd-HHmmss>".
std::string reportBaseName(std::string_view computer, std::chrono::system_clock::time_point when);

// The bytes of a text report as Notepad and PowerShell 5.1 read it right:
// a UTF-8 byte-order mark and CR-LF line ends (a lone LF becomes CR-LF;
// an existing CR-LF stays one).
std::string textFileBytes(std::string_view text);

// Writes the file whole or not at all: a temporary file beside it that
// then takes its name. An existing file of that name is replaced.
Error writeReportFile(const std::string& path, std::string_view bytes);

// Writes "<base>.txt" (the text report, as textFileBytes makes it) and
// "<base>.json" into the folder. Both are tried; the error names what failed.
Error saveReportPair(const std::string& folder, const std::string& baseName, std::string_view text,
                     std::string_view json);

}  // namespace vexo::app
