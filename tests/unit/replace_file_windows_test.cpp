#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/file_windows.h"
#include "base/win_util_windows.h"
#include "support/temp_dir.h"

namespace vexo::file {
namespace {

using testing::TempDir;

// What the stand-in for ReplaceFileW does to the real files, after what
// Microsoft documents for each of its outcomes.
enum class Replace {
  Succeeds,          // The system's own call.
  Sharing,           // 32: someone holds a file; nothing changed.
  ReplacedStays,     // 1175: the replaced file could not be removed; nothing changed.
  ReplacedGone,      // 1176: the replaced file no longer exists; the
                     // replacement keeps its own name.
  ReplacedElsewhere  // 1177: the replaced file is under the backup name (or a
                     // name of the system's when none is given); the
                     // replacement keeps its own name.
};

// What the stand-in for MoveFileExW does.
enum class Move {
  Succeeds,                // The system's own call.
  Fails,                   // Every move is refused, as when a scanner holds the files.
  FailsForTheReplacement,  // Only the new file is held; others move.
};

struct Case {
  std::string name;
  Replace replace;
  Move move;
};

ReplaceCalls standIns(Replace replace, Move move, std::wstring& replacementSeen) {
  const ReplaceCalls system = systemReplaceCalls();
  return {
      [=, &replacementSeen](const std::wstring& replaced, const std::wstring& replacement,
                            const std::wstring& backup) -> DWORD {
        replacementSeen = replacement;
        switch (replace) {
          case Replace::Succeeds:
            return system.replaceFile(replaced, replacement, backup);
          case Replace::Sharing:
            return ERROR_SHARING_VIOLATION;
          case Replace::ReplacedStays:
            return ERROR_UNABLE_TO_REMOVE_REPLACED;
          case Replace::ReplacedGone:
            EXPECT_TRUE(::DeleteFileW(replaced.c_str()));
            return ERROR_UNABLE_TO_MOVE_REPLACEMENT;
          case Replace::ReplacedElsewhere: {
            const std::wstring aside = backup.empty() ? replaced + L".rf0001.tmp" : backup;
            EXPECT_TRUE(::MoveFileExW(replaced.c_str(), aside.c_str(), 0));
            return ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
          }
        }
        return ERROR_INVALID_FUNCTION;
      },
      [=, &replacementSeen](const std::wstring& from, const std::wstring& to,
                            DWORD flags) -> DWORD {
        if (move == Move::Fails ||
            (move == Move::FailsForTheReplacement && from == replacementSeen))
          return ERROR_SHARING_VIOLATION;
        return system.moveFile(from, to, flags);
      },
  };
}

// Whether the text names the path as a whole: not as the start of a longer
// name such as the path's temporary files.
bool names(const std::string& text, const std::string& path) {
  for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + 1)) {
    const size_t end = at + path.size();
    if (end == text.size()) return true;
    const unsigned char next = static_cast<unsigned char>(text[end]);
    if (!std::isalnum(next) && next != '.' && next != '_' && next != '-') return true;
    // A full stop that ends a sentence.
    if (next == '.' && (end + 1 == text.size() || text[end + 1] == ' ')) return true;
  }
  return false;
}

// However the two calls end, the settings survive: the old or the new
// content is under the file's own name, or under a name that the error
// gives, and no other file is left behind without the error naming it.
TEST(ReplaceAtomically, NeverLosesTheOnlyCopy) {
  const std::string oldContent = "title: old\n";
  const std::string newContent = "title: new\n";
  std::vector<Case> cases;
  for (auto [replace, replaceName] :
       {std::pair{Replace::Succeeds, "replaced"}, std::pair{Replace::Sharing, "32"},
        std::pair{Replace::ReplacedStays, "1175"}, std::pair{Replace::ReplacedGone, "1176"},
        std::pair{Replace::ReplacedElsewhere, "1177"}}) {
    for (auto [move, moveName] :
         {std::pair{Move::Succeeds, "move succeeds"}, std::pair{Move::Fails, "move fails"},
          std::pair{Move::FailsForTheReplacement, "move of the new file fails"}}) {
      cases.push_back({std::string(replaceName) + ", " + moveName, replace, move});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.write("vexo.yaml", oldContent);
    std::wstring replacementSeen;
    const Error error =
        replaceAtomically(path, newContent, standIns(c.replace, c.move, replacementSeen));

    std::vector<std::string> files = listFiles(dir.path()).value;
    std::sort(files.begin(), files.end());
    const std::string target = testing::readFile(path);
    if (!error) {
      EXPECT_EQ(target, newContent);
      EXPECT_EQ(files, std::vector<std::string>{"vexo.yaml"});
      continue;
    }
    bool kept = (target == oldContent || target == newContent) && names(error.text(), path);
    for (const std::string& name : files) {
      if (name == "vexo.yaml") continue;
      const std::string other = joinPath(dir.path(), name);
      EXPECT_TRUE(names(error.text(), other)) << other << " left unnamed in: " << error.text();
      const std::string content = testing::readFile(other);
      if ((content == oldContent || content == newContent) && names(error.text(), other))
        kept = true;
    }
    EXPECT_TRUE(kept) << "no named file holds the settings; error: " << error.text();
  }
}

}  // namespace
}  // namespace vexo::file
