#include "probe/result.h"

#include "base/duration.h"
#include "base/format.h"
#include "i18n/i18n.h"

namespace vexo::probe {

std::string Text(Status status) {
  switch (status) {
    case Status::Pending:
      return i18n::T("status.pending");
    case Status::Running:
      return i18n::T("status.running");
    case Status::Pass:
      return i18n::T("status.pass");
    case Status::Warn:
      return i18n::T("status.warn");
    case Status::Fail:
      return i18n::T("status.fail");
    case Status::Stopped:
      return i18n::T("status.stopped");
  }
  return {};
}

std::string_view Mark(Status status) {
  switch (status) {
    case Status::Pending:
      return "○";
    case Status::Running:
      return "…";
    case Status::Pass:
      return "✔";
    case Status::Warn:
      return "!";
    case Status::Fail:
      return "✘";
    case Status::Stopped:
      return "■";
  }
  return "?";
}

std::string TypeLabel(const config::Check& item) {
  switch (item.Kind) {
    case config::ItemType::Ping:
      return "Ping";
    case config::ItemType::Tracert:
      return "Tracert";
    case config::ItemType::Dns:
      return "DNS";
    case config::ItemType::Tcp:
      return "TCP";
    case config::ItemType::Unknown:
      break;
  }
  return item.Type;
}

std::string Target(const config::Check& item) {
  std::string target = item.Target();
  if (item.Name.empty() || item.Name == target) return target;
  return i18n::T("probe.target_named", item.Name, target);
}

std::chrono::nanoseconds timeoutOf(const config::Check& item) {
  return fromMilliseconds(item.TimeoutMS);
}

std::string ms(std::chrono::nanoseconds duration) {
  if (duration < std::chrono::milliseconds(1)) return "<1 ms";
  return textf("%d ms", std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

Result cloneResult(const Result& result) {
  return result;
}

}  // namespace vexo::probe
