/*
 * Error values share one immutable Node through a shared_ptr, so copies are cheap and a null
 * pointer means success; every accessor then falls back to a default (Generic kind, empty text, no
 * cause, no joined errors). make, coded and join each build exactly one node: coded stores the
 * message key as the text, and join keeps the non-empty errors and their texts. is walks causes
 * and joined members together.
 */
#include "base/error.h"

#include <optional>

namespace vexo {

// Held only through shared_ptr<const Node>, so a node never changes after it is built; message is
// set only by coded.
struct Error::Node {
  std::string text;
  ErrorKind kind;
  Error cause;
  std::vector<Error> joined;
  std::optional<Message> message;
};

bool Message::operator==(const Message& other) const {
  return key == other.key && args == other.args;
}

bool Message::Arg::operator==(const Arg& other) const {
  // Differing alternatives return here, so each std::get on other.value below cannot throw.
  if (value.index() != other.value.index()) return false;
  if (auto* error = std::get_if<Error>(&value)) {
    // Errors are equal when they are the same error or read the same.
    const Error& theirs = std::get<Error>(other.value);
    // Two coded errors compare by message alone; a coded and an uncoded error are unequal; two
    // uncoded ones need the same text and kind.
    if (error->message() && theirs.message()) return *error->message() == *theirs.message();
    return !error->message() && !theirs.message() && error->text() == theirs.text() &&
           error->kind() == theirs.kind();
  }
  if (auto* number = std::get_if<std::int64_t>(&value))
    return *number == std::get<std::int64_t>(other.value);
  if (auto* text = std::get_if<std::string>(&value))
    return *text == std::get<std::string>(other.value);
  return std::get<Message>(value) == std::get<Message>(other.value);
}

ErrorKind Error::kind() const {
  return node_ ? node_->kind : ErrorKind::Generic;
}

Error Error::unwrap() const {
  return node_ ? node_->cause : Error{};
}

Error Error::make(std::string text, ErrorKind kind, Error cause) {
  Error error;
  error.node_ = std::make_shared<const Node>(Node{std::move(text), kind, std::move(cause), {}, {}});
  return error;
}

Error Error::coded(Message message, ErrorKind kind, Error cause) {
  Error error;
  // The key is copied before the message is moved into the node.
  std::string key = message.key;
  error.node_ = std::make_shared<const Node>(
      Node{std::move(key), kind, std::move(cause), {}, std::move(message)});
  return error;
}

const Message* Error::message() const {
  return node_ && node_->message ? &*node_->message : nullptr;
}

const std::vector<Error>& Error::joined() const {
  // Never destroyed, for the same reason as the empty text below.
  static const std::vector<Error>& none = *new std::vector<Error>;
  return node_ ? node_->joined : none;
}

Error Error::join(const std::vector<Error>& errors) {
  std::vector<Error> kept;
  std::string text;
  for (const Error& e : errors) {
    if (!e) continue;
    // A newline goes only between kept texts: "a", an empty error, "b" give "a\nb".
    if (!kept.empty()) text += '\n';
    text += e.text();
    kept.push_back(e);
  }
  if (kept.empty()) return {};
  Error error;
  error.node_ = std::make_shared<const Node>(
      Node{std::move(text), ErrorKind::Generic, {}, std::move(kept), {}});
  return error;
}

const std::string& Error::text() const {
  // Never destroyed: background work may still read errors while the
  // process exits.
  static const std::string& empty = *new std::string;
  return node_ ? node_->text : empty;
}

bool Error::is(ErrorKind wanted) const {
  // Chains are short; walking them iteratively keeps a hostile depth from
  // ever touching the stack.
  std::vector<const Node*> pending;
  if (node_) pending.push_back(node_.get());
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    // A Generic request never matches, even on a Generic node, so is(Generic) is always false.
    if (node->kind == wanted && wanted != ErrorKind::Generic) return true;
    if (node->cause.node_) pending.push_back(node->cause.node_.get());
    for (const Error& e : node->joined)
      if (e.node_) pending.push_back(e.node_.get());
  }
  return false;
}

}  // namespace vexo
