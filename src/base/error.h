#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo {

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
  // An error whose text is the texts of the given errors, one per line.
  // Empty errors are skipped; with none left the result is empty.
  static Error join(const std::vector<Error>& errors);

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  const std::string& text() const;
  ErrorKind kind() const;

  // The error this one wraps, one level down; empty when there is none.
  Error unwrap() const;

  // Whether this error or any error it wraps (also through a join) is of
  // the given kind.
  bool is(ErrorKind kind) const;

 private:
  struct Node;
  std::shared_ptr<const Node> node_;
};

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
