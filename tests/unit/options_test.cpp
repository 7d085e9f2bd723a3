/*
 * Checks that loadOptions turns a settings file path into Options, with the active language
 * following the file or an override. When the file is missing, it writes the template; when the
 * folder cannot be written or the file is invalid, it falls back to defaults. Each test starts
 * with i18n reading language files from the temporary folder's language subfolder and English in
 * force. TearDown points i18n at a folder that is never created and restores English, so no
 * language state from one test reaches the next.
 */
#include <gtest/gtest.h>

#include "render/report.h"
#include "render/words.h"

#include "app/options.h"
#include "base/file.h"
#include "base/yaml_doc.h"
#include "config/config.h"
#include "i18n/i18n.h"
#include "support/temp_dir.h"

namespace vexo::app {
namespace {

using testing::TempDir;

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Language files are looked up under the temporary folder, so a test can write its own
    // language file there before it loads options.
    ASSERT_FALSE(i18n::Init(dir_.file("language")));
    EXPECT_FALSE(i18n::Use("en"));
  }
  void TearDown() override {
    // Any error from pointing at the never-created folder is ignored; only the switch away from
    // this test's folder matters.
    ignoreError(i18n::Init(dir_.file("gone")));
    EXPECT_FALSE(i18n::Use("en"));
  }
  TempDir dir_;
};

TEST_F(OptionsTest, MissingFileInWritableFolderGetsTheTemplate) {
  std::string path = dir_.file("vexo.yaml");
  Options o = loadOptions(path);
  EXPECT_EQ(testing::readFile(path), config::Template());
  EXPECT_FALSE(o.cfgErr);
  EXPECT_EQ(o.configPath, path);
  EXPECT_EQ(o.profiles.size(), 5u);
  EXPECT_FALSE(o.link.URL.empty());
  EXPECT_EQ(o.timeout, std::chrono::seconds(3));
  EXPECT_EQ(o.refresh, std::chrono::seconds(0));
}

TEST_F(OptionsTest, FolderThatCannotBeWrittenGivesDefaults) {
  // A plain file stands where the folder should be, so the settings file beneath it can be neither
  // read nor created.
  std::string blocker = dir_.write("file", "x");
  Options o = loadOptions(file::joinPath(blocker, "vexo.yaml"));
  EXPECT_FALSE(o.cfgErr);
  EXPECT_EQ(o.title, "Vexo");
  EXPECT_TRUE(o.profiles.empty());
  EXPECT_TRUE(o.link.URL.empty());
  EXPECT_EQ(o.refresh, std::chrono::seconds(0));
}

TEST_F(OptionsTest, LanguageOfTheFileTakesEffectAndTextsFollowIt) {
  // A language tagged aa that overrides two messages, so the test can see which language the
  // loaded texts come from.
  dir_.write("language/aa.yaml",
             "meta: {name: AA}\nmessages:\n  config.unnamed: \"Namenlos %d\"\n"
             "  link.default_caption: Öffnen\n");
  // The language value has surrounding spaces and capitals, yet the current tag is expected to be
  // plain aa.
  std::string path = dir_.write("vexo.yaml",
                                "language: ' AA '\nrefresh_seconds: 10\n"
                                "link_button: {url: 'https://x'}\nprofiles:\n  - checks: []\n");
  Options o = loadOptions(path);
  EXPECT_EQ(i18n::Current().tag, "aa");
  // The file's texts are made in the language in force when they are shown.
  EXPECT_EQ(render::profileName(o.profiles.at(0)), "Namenlos 1");
  EXPECT_EQ(render::linkCaption(o.link), "Öffnen");
  EXPECT_EQ(o.refresh, std::chrono::seconds(10));
  EXPECT_FALSE(o.langErr);
}

TEST_F(OptionsTest, OverrideBeatsTheFileAndBrokenLanguageFileIsReported) {
  dir_.write("language/th.yaml", "messages: [broken\n");
  std::string path = dir_.write("vexo.yaml", "language: vi\n");
  // The second argument wins over the file's vi; th's file is broken YAML, so th still takes
  // effect while langErr begins with the language file's name.
  Options o = loadOptions(path, "th");
  EXPECT_EQ(i18n::Current().tag, "th");
  ASSERT_TRUE(o.langErr);
  EXPECT_EQ(o.langErr.text().rfind("th.yaml: ", 0), 0u);
}

TEST_F(OptionsTest, InvalidFileGivesDefaultsAndError) {
  // A non-numeric refresh_seconds rejects the whole file: the language line has no effect,
  // defaults such as the title and three services stand, and the error names the file.
  std::string path = dir_.write("vexo.yaml", "refresh_seconds: abc\nlanguage: th\n");
  Options o = loadOptions(path);
  ASSERT_TRUE(o.cfgErr);
  EXPECT_NE(render::words(o.cfgErr).find("vexo.yaml"), std::string::npos);
  EXPECT_EQ(o.title, "Vexo");
  EXPECT_EQ(o.services.size(), 3u);
}

TEST_F(OptionsTest, EveryBuiltinLanguageCanBeChosenInTheFile) {
  // The file is rewritten for each tag, and the loaded cli.usage text must equal the one in that
  // language's built-in document.
  for (const char* tag : {"en", "id", "my", "th", "vi", "zh-CN", "zh-TW"}) {
    std::string path = dir_.write("vexo.yaml", std::string("language: ") + tag + "\n");
    loadOptions(path);
    EXPECT_EQ(i18n::Current().tag, tag);
    auto doc = yaml::parse(*i18n::Builtin(tag));
    ASSERT_FALSE(doc.error);
    EXPECT_EQ(i18n::T("cli.usage"), doc.value["messages"]["cli.usage"].Scalar()) << tag;
  }
}

TEST_F(OptionsTest, HugeIntervalsSaturate) {
  // Only a positive refresh is required, so a value clamped at the top passes while one wrapped to
  // a negative count fails.
  std::string path = dir_.write("vexo.yaml", "refresh_seconds: 9223372036854775807\n");
  Options o = loadOptions(path);
  EXPECT_GT(o.refresh.count(), 0);
}

}  // namespace
}  // namespace vexo::app
