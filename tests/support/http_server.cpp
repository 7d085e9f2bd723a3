/*
 * Runs an HTTP server on a loopback listening socket. An accept thread waits in short ticks and
 * starts one handler thread per connection; each handler reads the request head, records it and
 * sends the reply scripted for its path. replies_, requests_, clientCloses_ and stopping_ are
 * shared under mutex_, and changed_ wakes both the test's waits and handlers sleeping through a
 * delay or a stall. The destructor sets stopping_, joins the accept thread and then each handler,
 * and only then closes the listener. RefusingPort binds a stream socket without listening on it,
 * and ScopedEnv saves each variable's earlier value before changing it.
 */
#include "support/http_server.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;

// How long a wait on a socket lasts before the stop flag is looked at.
constexpr auto kTick = 20ms;
// A request head larger than this is not from the client under test.
constexpr size_t kMaxHead = 64 * 1024;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The path of a request target: "/p?q" gives "/p", "http://h:1/p" gives
// "/p", "h:1" (CONNECT) stays as it is.
std::string pathOf(std::string_view target) {
  if (auto scheme = target.find("://"); scheme != std::string_view::npos) {
    auto slash = target.find('/', scheme + 3);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (!target.empty() && target.front() == '/') target = target.substr(0, target.find('?'));
  return std::string(target);
}

HttpRequest parseHead(std::string_view head) {
  HttpRequest request;
  auto lineEnd = head.find("\r\n");
  // A head with no CRLF is all request line. A request line without a space becomes the method,
  // and target and path stay empty.
  std::string_view requestLine = head.substr(0, lineEnd);
  auto space = requestLine.find(' ');
  request.method = std::string(requestLine.substr(0, space));
  if (space != std::string_view::npos) {
    std::string_view rest = requestLine.substr(space + 1);
    request.target = std::string(rest.substr(0, rest.find(' ')));
  }
  request.path = pathOf(request.target);
  // Each pass takes the text up to the next CRLF, and the last line runs to the end of the head
  // because the blank line was cut off before parsing. Lines without a colon are skipped.
  while (lineEnd != std::string_view::npos) {
    size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    std::string_view line = head.substr(start, lineEnd - start);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(trim(line.substr(0, colon)));
    // headerNames keep their case, and only the match against User-Agent ignores it; with a
    // repeated User-Agent, the last value wins.
    if (lower(name) == "user-agent") request.userAgent = std::string(trim(line.substr(colon + 1)));
    request.headerNames.push_back(std::move(name));
  }
  return request;
}

std::string reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      // Every other status gets this generic phrase, so the status line still has three parts.
      return "Status";
  }
}

std::string buildAnswer(const HttpReply& reply) {
  std::string out =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) +
      "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reply.body.size()) +
      "\r\n";
  if (!reply.keepOpen) out += "Connection: close\r\n";
  for (const auto& [name, value] : reply.headers)
    out += name + ": " + value + "\r\n";
  // Content-Length counts the body's bytes, so a body of hi gets Content-Length: 2.
  return out + "\r\n" + reply.body;
}

}  // namespace

HttpServer::HttpServer() {
  listener_ = detail::bindLoopback(detail::LoopbackSocket::Listening, port_);
  if (listener_ != detail::kNoSocket) acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes handlers waiting in a delay or stall so they return without waiting out their time.
  changed_.notify_all();
  // Joined before the handlers because only the accept thread appends to handlers_; once it has
  // ended, the vector no longer changes.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& handler : handlers_)
    handler.join();
  if (listener_ != detail::kNoSocket) detail::closeSocket(listener_);
}

void HttpServer::serve(const std::string& path, HttpReply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string HttpServer::hostPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string HttpServer::url(std::string_view path) const {
  return "http://" + hostPort() + std::string(path);
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t HttpServer::requestsFor(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                           [&](const HttpRequest& r) { return r.path == path; }));
}

bool HttpServer::waitForRequest(std::string_view path, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    return std::any_of(requests_.begin(), requests_.end(),
                       [&](const HttpRequest& r) { return r.path == path; });
  });
}

bool HttpServer::waitForClientCloses(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return clientCloses_ >= count; });
}

bool HttpServer::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool HttpServer::sleepUnlessStopped(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, time, [&] { return stopping_; });
}

void HttpServer::acceptLoop() {
  while (!stopping()) {
    if (!detail::waitReadable(listener_, kTick)) continue;
    std::intptr_t connection = detail::acceptConnection(listener_);
    if (connection == detail::kNoSocket) continue;
    // The handler closes its own connection, and its thread is joined only by the destructor.
    handlers_.emplace_back([this, connection] {
      handle(connection);
      detail::closeSocket(connection);
    });
  }
}

void HttpServer::handle(std::intptr_t connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    // Gives up when stopping, on a head over 64 KiB, or when the peer closes or errs; in each case
    // no request is recorded.
    if (stopping() || head.size() > kMaxHead) return;
    if (!detail::waitReadable(connection, kTick)) continue;
    long n = detail::receiveSome(connection, buffer, sizeof buffer);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }
  // Bytes after the blank line, such as a body, were read but are ignored.
  HttpRequest request = parseHead(head.substr(0, head.find("\r\n\r\n")));
  HttpReply reply{.status = 404, .body = "not found\n"};
  {
    std::lock_guard lock(mutex_);
    // Looked up by path without the query, so /p?x=1 gets the reply served for /p.
    if (auto it = replies_.find(request.path); it != replies_.end()) reply = it->second;
    requests_.push_back(std::move(request));
  }
  // Notified after the lock is released, so waitForRequest can return before the reply is sent.
  changed_.notify_all();

  // Returning lets the lambda close the socket, so the client sees the connection end with no
  // answer.
  if (reply.hangUp) return;
  // A delay cut short by stopping sends nothing.
  if (reply.delay.count() > 0 && sleepUnlessStopped(reply.delay)) return;
  if (reply.stall) {
    if (!reply.raw.empty()) detail::sendAll(connection, reply.raw);
    // Returns only when the destructor wakes it; the day-long limit is not reached in a test.
    sleepUnlessStopped(std::chrono::hours(24));
    return;
  }
  // The client may stop reading early; a failed send is part of that test.
  detail::sendAll(connection, reply.raw.empty() ? buildAnswer(reply) : reply.raw);
  if (!reply.keepOpen) return;
  // Left to the client: read whatever it sends until it closes.
  while (!stopping()) {
    if (!detail::waitReadable(connection, kTick)) continue;
    // Data the client sends is read and dropped; zero or an error counts as the client closing.
    if (detail::receiveSome(connection, buffer, sizeof buffer) > 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++clientCloses_;
    }
    changed_.notify_all();
    return;
  }
}

RefusingPort::RefusingPort() {
  socket_ = detail::bindLoopback(detail::LoopbackSocket::Stream, port_);
}

RefusingPort::~RefusingPort() {
  if (socket_ != detail::kNoSocket) detail::closeSocket(socket_);
}

std::string RefusingPort::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

namespace detail {

std::optional<std::string> getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace detail

ScopedEnv::~ScopedEnv() {
  // Backwards, so a variable touched twice ends with its first saved value.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
    detail::setEnv(it->first, it->second);
}

void ScopedEnv::remember(const std::string& name) {
  // An unset variable is saved as nullopt, which the destructor passes to setEnv just as unset
  // does.
  saved_.emplace_back(name, detail::getEnv(name));
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  detail::setEnv(name, value);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  detail::setEnv(name, std::nullopt);
}

}  // namespace vexo::testing
