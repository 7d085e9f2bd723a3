#include "gui/main_window/link.h"

#include "app/values.h"
#include "base/text.h"
#include "config/expand.h"

namespace vexo::gui {
namespace {

bool isAlpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isNonAscii(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

// Letters, digits and the characters a URL lets a host name or user name
// hold as they are; '%' starts an escape. Non-ASCII bytes are allowed for
// international names.
bool isHostChar(char c) {
  return isAlpha(c) || isDigit(c) || isNonAscii(c) ||
         std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool allOf(std::string_view text, bool (*accept)(char)) {
  for (char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}

// "scheme:" at the start: a letter, then letters, digits, '+', '-' or '.'.
std::optional<std::string_view> schemeOf(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return std::nullopt;
  for (char c : url.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return url.substr(0, colon);
}

// "host", "host:port", "[v6]" or "[v6]:port"; the host must not be empty
// and the port, when given, is digits.
bool validHostPort(std::string_view hostPort) {
  std::string_view port;
  if (!hostPort.empty() && hostPort.front() == '[') {
    size_t close = hostPort.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    std::string_view inner = hostPort.substr(1, close - 1);
    for (char c : inner) {
      if (!isAlpha(c) && !isDigit(c) && c != ':' && c != '.' && c != '%') return false;
    }
    std::string_view after = hostPort.substr(close + 1);
    if (!after.empty() && after.front() != ':') return false;
    port = after.empty() ? after : after.substr(1);
  } else {
    size_t colon = hostPort.rfind(':');
    std::string_view host = hostPort.substr(0, colon);
    if (colon != std::string_view::npos) port = hostPort.substr(colon + 1);
    if (host.empty() || !allOf(host, isHostChar)) return false;
  }
  return allOf(port, isDigit);
}

}  // namespace

std::string expandLink(std::string_view url, const netinfo::Info* info) {
  if (!info) return std::string(url);
  return config::NewExpander(app::checkVars(*info))(url);
}

std::optional<std::string> webURL(std::string_view url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  auto scheme = schemeOf(url);
  if (!scheme) return std::nullopt;
  std::string lower = toLowerAscii(*scheme);
  if (lower != "http" && lower != "https") return std::nullopt;

  std::string_view rest = url.substr(scheme->size() + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    for (char c : authority.substr(0, at)) {
      if (!isHostChar(c) && c != ':') return std::nullopt;
    }
  }
  if (!validHostPort(at == std::string_view::npos ? authority : authority.substr(at + 1)))
    return std::nullopt;

  // A blank is the one character a browser might read as the end of the
  // address; everything else is handed on as written.
  std::string out = lower + "://" + std::string(authority);
  for (char c : tail) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

}  // namespace vexo::gui
