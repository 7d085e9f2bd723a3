#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vexo {

struct Message;

// The kinds of failure that callers ask about. Most errors are `Generic`:
// their text is what matters; the others are asked for by name.
enum class ErrorKind {
  Generic,
  NotExist,           // A file or folder that does not exist.
  TooLarge,           // Input larger than the program accepts.
  Timeout,            // An operation ran past its own time limit.
  NameNotFound,       // A host name that the resolver does not know.
  NameLookupTimeout,  // A name lookup that did not answer in time.
  Network,            // A failure of the network itself.
  DeadlinePassed,     // The overall deadline of a run or lookup passed.
  Canceled,           // The user or the program cancelled the work.
  NameLookup,         // A failed name lookup; its cause tells why.
  NoIPv4Address,      // A name that exists but has no IPv4 address.
  ConnectionRefused,  // The peer answered a connection attempt with a refusal.
};

// An error value: a text, a kind and an optional cause. An empty `Error`
// means success. Errors are immutable and cheap to copy.
class [[nodiscard]] Error {
 public:
  Error() = default;

  static Error make(std::string text, ErrorKind kind = ErrorKind::Generic, Error cause = {});
  // An error that the program itself words: its message is made into
  // words where it is shown, in the language of that moment. Its `text`
  // is the message's key.
  static Error coded(Message message, ErrorKind kind = ErrorKind::Generic, Error cause = {});
  // An error whose text is the texts of the given errors, one per line.
  // Empty errors are skipped; with none left the result is empty.
  static Error join(const std::vector<Error>& errors);

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The system's or a library's own text of the error, kept as it came;
  // for a coded error, its key.
  const std::string& text() const;
  ErrorKind kind() const;
  // The program's message of a coded error; null for any other.
  const Message* message() const;
  // The errors a join holds, in order; empty for any other error.
  const std::vector<Error>& joined() const;

  // The error this one wraps, one level down; empty when there is none.
  Error unwrap() const;

  // Whether this error or any error it wraps (also through a join) is of
  // the given kind.
  bool is(ErrorKind kind) const;

 private:
  struct Node;
  std::shared_ptr<const Node> node_;
};

// A text of the program kept as its catalog key and its arguments, so that
// it is made into words only where it is shown, in the language of that
// moment. An argument is a number, a text shown as it is, a message of its
// own, or an error shown as its text.
struct Message {
  struct Arg;
  std::string key;
  std::vector<Arg> args;

  bool empty() const { return key.empty(); }
  bool operator==(const Message&) const;
};

struct Message::Arg {
  std::variant<std::int64_t, std::string, Message, Error> value;

  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) Arg(I number)
      : value(static_cast<std::int64_t>(number)) {}
  Arg(std::string text) : value(std::move(text)) {}
  Arg(std::string_view text) : value(std::string(text)) {}
  Arg(const char* text) : value(std::string(text ? text : "")) {}
  Arg(Message message) : value(std::move(message)) {}
  Arg(Error error) : value(std::move(error)) {}
  bool operator==(const Arg& other) const;
};

// A message by key with its arguments.
template <class... Args>
Message say(std::string key, Args&&... args) {
  Message message{std::move(key), {}};
  message.args.reserve(sizeof...(Args));
  (message.args.emplace_back(std::forward<Args>(args)), ...);
  return message;
}

// A value together with the error that came with it. Operations that never
// fail hard return a complete value even when `error` is set.
template <class T>
struct [[nodiscard]] WithError {
  T value{};
  Error error;
};

// Drops an error on purpose. Errors are [[nodiscard]], so every error that
// goes unreported passes through here, with the reason beside the call.
inline void ignoreError(const Error&) {}
template <class T>
inline void ignoreError(const WithError<T>&) {}

}  // namespace vexo
