#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"

namespace vexo {

// One argument of a printf-style message: a text, a whole number or an
// error. Texts are held as views, so an argument must not outlive the call
// it is passed to.
class FormatArg {
 public:
  FormatArg(std::string_view text) : value_(text) {}
  FormatArg(const char* text) : value_(std::string_view(text ? text : "")) {}
  FormatArg(const std::string& text) : value_(std::string_view(text)) {}
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) FormatArg(I number)
      : value_(static_cast<std::int64_t>(number)) {}
  FormatArg(const Error& error) : value_(error) {}

  const std::variant<std::string_view, std::int64_t, Error>& value() const { return value_; }

 private:
  std::variant<std::string_view, std::int64_t, Error> value_;
};

struct Formatted {
  std::string text;
  Error wrapped;  // The argument of the first %w, if any.
};

// Formats a message text. Understands %s, %d, %v, %w, %% and the explicit
// argument indexes %[1]s, %[2]d, ...; a width (%3d, %-8s) pads with spaces,
// or zeros for %0Nd. A verb without an argument and an argument that no
// verb used are marked in the output ("%!s(MISSING)", "%!(EXTRA ...)");
// nothing the format holds can make this fail.
Formatted formatMessage(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string textf(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg("")};
  return formatMessage(format, std::span(list, sizeof...(Args))).text;
}

// Builds an error from a format; a %w argument becomes the error's cause.
template <class... Args>
Error errorf(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg("")};
  Formatted f = formatMessage(format, std::span(list, sizeof...(Args)));
  return Error::make(std::move(f.text), ErrorKind::Generic, std::move(f.wrapped));
}

}  // namespace vexo
