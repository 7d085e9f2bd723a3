#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A small HTTP server on the loopback interface for tests: it answers each
// path with a scripted reply and records what it was asked. Nothing in it
// ever leaves the computer.
namespace vexo::testing {

// The few socket and environment calls that differ between systems.
namespace detail {

constexpr std::intptr_t kNoSocket = -1;

enum class LoopbackSocket {
  Stream,     // TCP, to connect from.
  Listening,  // TCP, accepting connections.
  Datagram,   // UDP.
};

// A socket bound to 127.0.0.1 on a port the system picks; kNoSocket on
// failure.
std::intptr_t bindLoopback(LoopbackSocket kind, std::uint16_t& port);
// Waits up to the time until the socket has data, a connection to accept
// or has been closed by its peer.
bool waitReadable(std::intptr_t socket, std::chrono::milliseconds limit);
std::intptr_t acceptConnection(std::intptr_t listener);
// The number of bytes read, 0 when the peer closed, negative on error.
long receiveSome(std::intptr_t socket, char* buffer, size_t size);
bool sendAll(std::intptr_t socket, std::string_view bytes);
void closeSocket(std::intptr_t socket);

std::optional<std::string> getEnv(const std::string& name);
void setEnv(const std::string& name, const std::optional<std::string>& value);

}  // namespace detail

// One scripted answer.
struct HttpReply {
  int status = 200;
  std::string body{};
  // Headers besides Content-Type, Content-Length and Connection.
  std::vector<std::pair<std::string, std::string>> headers{};
  // Waited before answering; cut short when the server stops.
  std::chrono::milliseconds delay{0};
  // Sent exactly as it stands instead of an answer built from the fields
  // above, for answers that a well-behaved server would never give.
  std::string raw{};
  // After sending `raw` (nothing when it is empty), holds the connection
  // open without a word until the server stops.
  bool stall = false;
  // Closes the connection without answering.
  bool hangUp = false;
  // Answers without "Connection: close" and leaves closing to the client.
  bool keepOpen = false;
};

struct HttpRequest {
  std::string method;
  // As in the request line: a path, an absolute URL through a proxy, or
  // host and port for CONNECT.
  std::string target;
  // The path of the target without the query; the target itself when it
  // has no path.
  std::string path;
  std::string userAgent;
  std::vector<std::string> headerNames;  // In the order sent.
};

class HttpServer {
 public:
  // Listens on 127.0.0.1 on a port the system picks.
  HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  // Stops at once, also when a client is stalled, and waits for every
  // connection to end.
  ~HttpServer();

  // Paths without a reply are answered with 404.
  void serve(const std::string& path, HttpReply reply);

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:port".
  std::string hostPort() const;
  // "http://127.0.0.1:port" followed by the path.
  std::string url(std::string_view path) const;

  std::vector<HttpRequest> requests() const;
  // The number of requests whose path is the given one.
  size_t requestsFor(std::string_view path) const;
  // Waits until a request for the path has come; false when none did in
  // the time.
  bool waitForRequest(std::string_view path, std::chrono::milliseconds limit) const;
  // Waits until the clients have closed this many connections that were
  // left to them (`keepOpen`); false when they did not in the time.
  bool waitForClientCloses(size_t count, std::chrono::milliseconds limit) const;

 private:
  void acceptLoop();
  void handle(std::intptr_t connection);
  // Waits while the server runs; true when it was told to stop.
  bool sleepUnlessStopped(std::chrono::milliseconds time);
  bool stopping() const;

  std::intptr_t listener_ = detail::kNoSocket;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, HttpReply> replies_;
  std::vector<HttpRequest> requests_;
  size_t clientCloses_ = 0;
  std::vector<std::thread> handlers_;  // Touched by the accept thread only.
  std::thread acceptor_;
};

// A loopback port that refuses connections: it is bound, so nothing else
// gets it while the object lives, but nobody listens on it.
class RefusingPort {
 public:
  RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  ~RefusingPort();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:port" followed by the path.
  std::string url(std::string_view path) const;

 private:
  std::intptr_t socket_ = detail::kNoSocket;
  std::uint16_t port_ = 0;
};

// Changes environment variables for one test and puts every one it touched
// back as it was when the object goes.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Whether HTTP_PROXY and http_proxy are two variables (not on Windows).
bool envNamesAreCaseSensitive();

}  // namespace vexo::testing
