// A user's language file, hand-edited and possibly broken, loaded the way
// the program loads it (from the language folder) and then used: its texts
// are formats for the program's arguments. A broken file is left out with
// an error and English serves; a working one never makes a message read
// past its arguments.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fuzz_check.h"
#include "i18n/i18n.h"

namespace {

using namespace vexo;

// Keys of messages with arguments of every kind, and two short ones that a
// file can define easily.
constexpr const char* kKeys[] = {"common.field",
                                 "cli.progress.testing",
                                 "config.parse_err",
                                 "cli.start_fail",
                                 "config.item_err",
                                 "auto.on",
                                 "status.updated",
                                 "a",
                                 "b"};

struct Folder {
  std::string path;
  std::map<std::string, std::string> english;  // Every key's English text.

  Folder() {
    char name[] = "/tmp/vexo-fuzz-language-XXXXXX";
    if (!mkdtemp(name)) fuzz::fail("cannot make a temporary folder", __FILE__, __LINE__);
    path = name;
    if (i18n::Init(path)) fuzz::fail("cannot write the built-in files", __FILE__, __LINE__);
    if (i18n::Use("en")) fuzz::fail("English does not load", __FILE__, __LINE__);
    for (const char* key : kKeys)
      english[key] = i18n::T(key);
  }
};

// Every way the program passes arguments to these keys.
void formatAll() {
  const Error cause = Error::make("connection refused");
  for (const char* key : kKeys) {
    (void)i18n::T(key);
    (void)i18n::T(key, "eth0");
    (void)i18n::T(key, "eth0", "192.0.2.7");
    (void)i18n::T(key, 3, 7, 1);
    (void)i18n::T(key, 12);
    (void)i18n::Errorf(key, "vexo.yaml", cause);
    (void)i18n::Errorf(key, cause);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  {
    std::ofstream file(folder.path + "/fz.yaml", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const Error error = i18n::Use("fz");
  VEXO_FUZZ_CHECK(i18n::Current().tag == "fz");
  VEXO_FUZZ_CHECK(!i18n::Current().name.empty());
  if (error) {
    // The faulty file is left out: English fills every text.
    VEXO_FUZZ_CHECK(!error.text().empty());
    for (const char* key : kKeys)
      VEXO_FUZZ_CHECK(i18n::T(key) == folder.english[key]);
  } else {
    for (const char* key : kKeys)
      VEXO_FUZZ_CHECK(!i18n::T(key).empty());
  }
  formatAll();
  return 0;
}
