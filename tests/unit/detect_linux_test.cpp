/*
 * Tests the language detection from the Linux locale variables. A fixture clears the four
 * variables before each test and restores their saved values afterwards, so the outcome depends
 * only on what each test sets.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "i18n/i18n.h"

namespace vexo {
namespace {

// Sets the locale variables for one test and puts them back afterwards.
class LocaleEnvironment : public ::testing::Test {
 protected:
  // The variables in the order detection reads them.
  static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // Saved in the same order as kVariables, so TearDown can match them by index; a missing
      // variable is saved as nullopt and is unset again on restore.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
  }

  std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, OrderIsLanguageThenLcAllThenLcMessagesThenLang) {
  ::setenv("LANG", "th_TH.UTF-8", 1);
  ::setenv("LC_MESSAGES", "vi_VN.UTF-8", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("LANGUAGE", "fr:zh_TW", 1);
  // LANGUAGE is split at the colon, and LC_ALL's "C.UTF-8" adds nothing to the list. Detect
  // returns "zh-TW" with a hyphen even though "fr" comes first.
  EXPECT_EQ(i18n::systemLanguages(),
            (std::vector<std::string>{"fr", "zh_TW", "vi_VN.UTF-8", "th_TH.UTF-8"}));
  EXPECT_EQ(i18n::Detect(), "zh-TW");
}

TEST_F(LocaleEnvironment, LangAloneDecides) {
  ::setenv("LANG", "th_TH.UTF-8", 1);
  EXPECT_EQ(i18n::Detect(), "th");
}

// "C" and "POSIX" give no language, so detection falls back to English.
TEST_F(LocaleEnvironment, NothingUsableGivesEnglish) {
  ::setenv("LANG", "C", 1);
  ::setenv("LC_ALL", "POSIX", 1);
  EXPECT_EQ(i18n::Detect(), "en");
}

}  // namespace
}  // namespace vexo
