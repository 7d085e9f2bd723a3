/*
 * Turns messages and errors into text in the current language. A message's arguments are formatted
 * first, with nested messages and coded errors going through `words` themselves, and then the
 * catalog fills in the message key. An error becomes its message's words, its joined parts one per
 * line, or its own text.
 */
#include "render/words.h"

#include <vector>

#include "i18n/i18n.h"

namespace vexo::render {

std::string words(const Message& message) {
  if (message.args.empty()) return i18n::T(message.key);
  // Texts are held here while the catalog formats them: a format argument
  // only views its text.
  std::vector<std::string> texts;
  std::vector<Error> errors;
  // Each vector is reserved to the argument count so that emplace_back never reallocates while
  // `args` holds references into `texts` and `errors`.
  texts.reserve(message.args.size());
  errors.reserve(message.args.size());
  std::vector<FormatArg> args;
  args.reserve(message.args.size());
  for (const Message::Arg& arg : message.args) {
    if (auto* number = std::get_if<std::int64_t>(&arg.value)) {
      args.emplace_back(*number);
    } else if (auto* text = std::get_if<std::string>(&arg.value)) {
      args.emplace_back(*text);
    } else if (auto* inner = std::get_if<Message>(&arg.value)) {
      args.emplace_back(texts.emplace_back(words(*inner)));
    } else {
      // An error with a message or joined parts is rebuilt from its words and keeps its kind; any
      // other error is passed as it is.
      const Error& error = std::get<Error>(arg.value);
      // A %w argument must stay an error; it carries its words.
      args.emplace_back(errors.emplace_back(error.message() || !error.joined().empty()
                                                ? Error::make(words(error), error.kind())
                                                : error));
    }
  }
  return i18n::formatKey(message.key, args).text;
}

std::string words(const Error& error) {
  if (!error) return {};
  if (const Message* message = error.message()) return words(*message);
  const std::vector<Error>& parts = error.joined();
  if (parts.empty()) return error.text();
  std::string text;
  for (const Error& part : parts) {
    // Parts are separated by newlines, with none after the last: parts "a" and "b" give "a\nb".
    if (!text.empty()) text += '\n';
    text += words(part);
  }
  return text;
}

}  // namespace vexo::render
