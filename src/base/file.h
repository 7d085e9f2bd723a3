#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// File operations that differ between the platforms. Paths are UTF-8.
// Errors read like the system's own ("open PATH: reason"); a missing file
// gives an error of kind `NotExist`.
namespace vexo::file {

// Reads a whole file. A file larger than `maxBytes` fails (with a text that
// names the limit) instead of filling memory.
WithError<std::string> read(const std::string& path, size_t maxBytes);

// Creates a file that must not exist yet (read-write for the owner, read
// for others) holding the bytes. The bytes are written elsewhere first and
// the file appears under its name only whole, and only if nothing has taken
// the name meanwhile: a reader sees no file or all of it, and of several
// processes creating the same file one wins and the others leave it be.
// `created` is false and no error is set when the file already exists.
// Nothing is left behind on failure.
struct CreateResult {
  bool created = false;
  Error error;
};
CreateResult createWhole(const std::string& path, std::string_view bytes);

// Whether the path names a file of zero bytes (false when it names nothing).
bool isEmptyFile(const std::string& path);

// Replaces a file's content atomically: the bytes go to a temporary file in
// the same folder, which then takes the original's place, keeping its
// permissions. On failure the original is untouched; should the system
// stop half-way with the file's name left free, nothing that holds the
// content is deleted, and the error names where it is.
Error replaceAtomically(const std::string& path, std::string_view bytes);

// Creates a folder and its missing parents (rwxr-xr-x).
Error createDirectories(const std::string& path);

// The names of the entries of a folder that are not folders themselves.
WithError<std::vector<std::string>> listFiles(const std::string& folder);

// The full path of the running executable; empty when it cannot be told.
std::string executablePath();

// Path helpers, with the platform's separator.
std::string joinPath(std::string_view folder, std::string_view name);
std::string parentFolder(std::string_view path);
std::string baseName(std::string_view path);

}  // namespace vexo::file
