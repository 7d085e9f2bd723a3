// Texts from outside (the computer's and adapters' names, host names, DNS
// answers, error texts) in the JSON report and in a saved report's file
// name: the document is always valid JSON that gives valid UTF-8 texts back
// unchanged, and a name part is always one safe file-name component.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/report_files.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "i18n/i18n.h"
#include "render/json_report.h"

namespace {

using namespace vexo;

bool validUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8SequenceLength(text, i);
    if (n == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
    i += n;
  }
  return true;
}

void checkNamePart(std::string_view input) {
  const std::string part = app::safeFileNamePart(input);
  VEXO_FUZZ_CHECK(!part.empty() && part.size() <= 64);
  VEXO_FUZZ_CHECK(validUtf8(part));
  VEXO_FUZZ_CHECK(part.find("..") == std::string::npos);
  VEXO_FUZZ_CHECK(part.find_first_of("/\\:*?\"<>|") == std::string::npos);
  for (unsigned char c : part)
    VEXO_FUZZ_CHECK(c >= 0x20 && c != 0x7f);
  VEXO_FUZZ_CHECK(part.front() != '.' && part.front() != ' ');
  VEXO_FUZZ_CHECK(part.back() != '.' && part.back() != ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool english = !i18n::Use("en");
  VEXO_FUZZ_CHECK(english);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkNamePart(input);

  // The input split into the texts a collection and a run hold.
  std::string parts[4];
  size_t at = 0;
  for (std::string& part : parts) {
    const size_t end = std::min(input.find('\0', at), input.size());
    part = std::string(input.substr(at, end - at));
    at = std::min(end + 1, input.size());
  }
  netinfo::Info info;
  info.Hostname = parts[0];
  netinfo::Adapter adapter;
  adapter.Name = parts[1];
  adapter.DNS = {parts[2]};
  info.Adapters = {adapter};
  info.setErr(netinfo::kFieldPublic, Error::make(parts[3]));
  config::Check check;
  check.Type = parts[2];
  check.Host = parts[1];
  probe::DnsRecord dns;
  dns.host = parts[1];
  dns.failure = Error::make(parts[3]);
  probe::Session session = probe::NewSession(parts[0], {check});
  session.Results = {{probe::Status::Fail, parts[2], dns}};
  render::JsonReportInput report;
  report.info = &info;
  report.title = parts[0];
  report.session = &session;

  const std::string text = render::jsonReport(report);
  VEXO_FUZZ_CHECK(nlohmann::json::accept(text));
  const auto doc = nlohmann::json::parse(text);
  const std::string& name = doc["information"]["computer_name"].get_ref<const std::string&>();
  VEXO_FUZZ_CHECK(validUtf8(name));
  if (validUtf8(parts[0])) VEXO_FUZZ_CHECK(name == parts[0]);
  if (validUtf8(parts[1])) VEXO_FUZZ_CHECK(doc["information"]["adapters"][0]["name"] == parts[1]);
  return 0;
}
