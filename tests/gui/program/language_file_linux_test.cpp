#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fd_linux.h"
#include "base/file.h"
#include "gui/program/system_services.h"
#include "gui/support/window_fixture.h"
#include "support/temp_dir.h"

namespace vexo::gui::testing {
namespace {

// Sets or clears a folder's immutable attribute; false when the file
// system or the process's rights do not allow it.
bool setImmutable(const std::string& path, bool on) {
  posix::UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int flags = 0;
  if (!folder.valid() || ::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  return ::ioctl(folder.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

// Makes a folder unwritable for this process, root included: without root
// the permissions do it; root needs the folder's immutable attribute.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
    ::chmod(path_.c_str(), 0555);
    if (writable()) immutable_ = setImmutable(path_, true);
  }
  ~ReadOnlyFolder() {
    if (immutable_) setImmutable(path_, false);
    ::chmod(path_.c_str(), 0755);
  }
  bool writable() const {
    std::string probe = file::joinPath(path_, "probe");
    posix::UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    ::unlink(probe.c_str());
    return true;
  }

 private:
  std::string path_;
  bool immutable_ = false;
};

// The language switch on a real configuration file, through the loader
// and the writer the program uses.
class LanguageFileTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    ASSERT_FALSE(i18n::Init(languages_.file("language")));
    EXPECT_FALSE(i18n::Use("en"));
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
    path_ = config_.write("vexo.yaml", "title: Desk <hostname>\nlanguage: en\n");
  }
  void TearDown() override {
    ignoreError(i18n::Init(languages_.file("gone")));
    WindowFixture::TearDown();
  }
  void openOnFile() {
    logic.emplace(view, windowServices(&real_), real_.load(path_));
    logic->connect(page);
    ASSERT_FALSE(logic->start());
    finishUpdate();
  }
  vexo::testing::TempDir languages_;
  vexo::testing::TempDir config_;
  std::string path_;
  SystemSettings real_;
};

TEST_F(LanguageFileTest, SwitchRewritesTheLanguageLine) {
  openOnFile();
  logic->switchLang("vi");
  EXPECT_EQ(vexo::testing::readFile(path_), "title: Desk <hostname>\nlanguage: \"vi\"\n");
  EXPECT_EQ(i18n::Current().tag, "vi");
  EXPECT_EQ(view.statusText, i18n::T("lang.switched", "Tiếng Việt"));
  EXPECT_TRUE(real_.languageOverride().empty());
}

TEST_F(LanguageFileTest, ReadOnlyFileKeepsItsLineAndTheRunTakesTheLanguage) {
  openOnFile();
  ReadOnlyFolder readOnly(config_.path());
  if (readOnly.writable()) GTEST_SKIP() << "cannot make a folder read-only here";
  ::chmod(path_.c_str(), 0444);

  logic->switchLang("th");
  EXPECT_EQ(vexo::testing::readFile(path_), "title: Desk <hostname>\nlanguage: en\n");
  EXPECT_EQ(i18n::Current().tag, "th");
  EXPECT_EQ(real_.languageOverride(), "th");
  std::string prefix = i18n::T("lang.save_failed", "");
  EXPECT_TRUE(view.statusText.starts_with(prefix)) << view.statusText;
  EXPECT_GT(view.statusText.size(), prefix.size());
  finishUpdate();
  EXPECT_TRUE(view.statusText.starts_with(prefix)) << view.statusText;

  // F5 reads the file again, which still says en; the choice holds.
  logic->refresh();
  finishUpdate();
  EXPECT_EQ(i18n::Current().tag, "th");
  EXPECT_EQ(view.title, "Desk pc-1");
}

}  // namespace
}  // namespace vexo::gui::testing
