#include "netinfo/publicip.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "base/format.h"
#include "base/text.h"
#include "netinfo/address.h"
#include "netinfo/info.h"
#include "netinfo/server_cert.h"

namespace vexo::netinfo {
namespace {

using namespace std::chrono_literals;

// An echo service sends a few short headers; anything near this is hostile.
constexpr size_t kHeaderLimit = 16 * 1024;
// The longest a transfer waits for its sockets before looking again; a
// cancellation wakes the wait at once, so this only bounds a lost wake-up.
constexpr int kPollMillis = 1000;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// The HTTP client of one lookup. The multi handle owns the connection
// cache, so destroying the client closes every connection it opened; the
// one transfer handle is reused for each service in turn.
struct HttpClient {
  MultiPtr multi;
  EasyPtr easy;
  SlistPtr headers;
  CancelRegistration wakeOnCancel;
  std::chrono::nanoseconds timeout{};
  char errorText[CURL_ERROR_SIZE] = {};

  bool usable() const { return multi && easy && headers; }
};

// What the callbacks learn about one response.
struct Transfer {
  enum class Stop { None, UnusableBody, Status, HeaderLimit };

  CURL* easy = nullptr;
  AnswerBody body;
  size_t headerBytes = 0;
  bool headersDone = false;
  long status = 0;
  Stop stop = Stop::None;
  // For an HTTPS URL: its host, whose certificate is checked once the
  // connection is made, and why the certificate was refused.
  bool secure = false;
  std::string host;
  Error refusal;

  // Called at the end of a header block; only a final status decides.
  bool acceptStatus() {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200) return true;
    headersDone = true;
    status = code;
    if (code == 200) return true;
    stop = Stop::Status;
    return false;
  }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer->headerBytes += length;
  if (transfer->headerBytes > kHeaderLimit) {
    transfer->stop = Transfer::Stop::HeaderLimit;
    return 0;
  }
  const std::string_view line(data, length);
  // A status other than 200 is known once the headers end; its body is not
  // wanted, so the transfer stops there instead of waiting for it.
  if (!transfer->headersDone && (line == "\r\n" || line == "\n") && !transfer->acceptStatus())
    return 0;
  return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer->headersDone && !transfer->acceptStatus()) return 0;
  if (transfer->body.add(std::string_view(data, length))) return length;
  // A short count makes curl end the transfer; the caller knows that this
  // stop was wanted.
  transfer->stop = Transfer::Stop::UnusableBody;
  return 0;
}

// Runs when the connection is ready and before the request is sent, so a
// server whose certificate is refused never learns what was asked.
int onConnected(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->secure) return CURL_PREREQFUNC_OK;
  transfer->refusal = checkServerCertificate(transfer->easy, transfer->host);
  return transfer->refusal ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// The first non-empty variable of the two; the upper-case name is looked
// at first, as other programs that read these variables do.
std::string firstEnv(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

Error networkError(const std::string& url, std::string_view message, Error cause = {}) {
  return Error::make(textf("%s: %s", url, message), ErrorKind::Network, std::move(cause));
}

Error timeoutError(const std::string& url, std::string_view message) {
  return networkError(url, message, Error::make(std::string(message), ErrorKind::Timeout));
}

// The token ended the transfer: it was cancelled or its deadline passed.
Error endedError(const std::string& url, const Error& reason) {
  Error cause = reason;
  // A passed deadline is a time-out to whoever asks whether it was one.
  if (reason.is(ErrorKind::DeadlinePassed))
    cause = Error::make(reason.text(), ErrorKind::Timeout, reason);
  return networkError(url, reason.text(), std::move(cause));
}

// How close to the deadline a failed service counts as having reached it.
constexpr auto kDeadlineSlack = std::chrono::milliseconds(20);

long timeLimitMillis(const CancelToken& token, std::chrono::nanoseconds perService) {
  auto limit = perService;
  if (auto deadline = token.deadline()) {
    auto left = *deadline - CancelToken::Clock::now();
    if (left < limit) limit = std::chrono::duration_cast<std::chrono::nanoseconds>(left);
  }
  auto millis = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  // curl reads 0 as "no limit"; a long is 32 bits on Windows.
  return static_cast<long>(std::clamp<std::int64_t>(millis, 1, INT32_MAX));
}

struct UrlParts {
  std::string scheme;  // In lower case.
  std::string host;    // Empty when the URL has none.
};

// The URL's scheme and host, or the parser's complaint. The URL is parsed
// without guessing a scheme, so "host/path" is refused rather than sent
// over plain HTTP.
WithError<UrlParts> urlParts(const std::string& url) {
  UrlPtr parsed(curl_url());
  if (!parsed) return {{}, networkError(url, curl_easy_strerror(CURLE_OUT_OF_MEMORY))};
  if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
    return {{}, networkError(url, curl_url_strerror(rc))};
  char* raw = nullptr;
  if (CURLUcode rc = curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw, 0); rc != CURLUE_OK)
    return {{}, networkError(url, curl_url_strerror(rc))};
  CurlText scheme(raw);
  UrlParts parts{toLowerAscii(scheme.get()), {}};
  raw = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw, 0) == CURLUE_OK) {
    CurlText host(raw);
    parts.host = host.get();
  }
  return {parts, {}};
}

void configure(HttpClient& client, Transfer& transfer, const CancelToken& token,
               const std::string& url, const UrlParts& parts) {
  CURL* easy = client.easy.get();
  curl_easy_reset(easy);
  client.errorText[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, client.errorText);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "curl/8");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, client.headers.get());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  const long limit = timeLimitMillis(token, client.timeout);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limit);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limit);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Said outright, so that no change of the library's defaults can weaken
  // them: the server's certificate and name are checked, and nothing
  // older than TLS 1.2 is spoken.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));

  // The proxy is always set, even to none, so that curl neither reads the
  // environment by its own rules nor uses a system setting.
  const std::string& scheme = parts.scheme;
  const std::string proxy = scheme == "https"  ? firstEnv("HTTPS_PROXY", "https_proxy")
                            : scheme == "http" ? firstEnv("HTTP_PROXY", "http_proxy")
                                               : std::string();
  const std::string noProxy = firstEnv("NO_PROXY", "no_proxy");
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
  // The tunnel's own answer is not the service's; only the service's
  // headers may count against the limit and decide the status.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  transfer.easy = easy;
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  transfer.secure = scheme == "https";
  transfer.host = parts.host;
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onConnected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
}

// Runs the transfer until curl finishes it or the token ends. Returns
// curl's result, or none when the token ended it first.
std::optional<CURLcode> perform(HttpClient& client, const CancelToken& token) {
  CURLM* multi = client.multi.get();
  CURL* easy = client.easy.get();
  if (CURLMcode rc = curl_multi_add_handle(multi, easy); rc != CURLM_OK) return CURLE_FAILED_INIT;
  // Removing the handle aborts an unfinished transfer; it happens on every
  // exit so the handle can be reset for the next service.
  struct Detach {
    CURLM* multi;
    CURL* easy;
    ~Detach() { curl_multi_remove_handle(multi, easy); }
  } detach{multi, easy};

  while (true) {
    if (token.done()) return std::nullopt;
    int running = 0;
    if (CURLMcode rc = curl_multi_perform(multi, &running); rc != CURLM_OK)
      return CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
    }
    if (CURLMcode rc = curl_multi_poll(multi, nullptr, 0, kPollMillis, nullptr); rc != CURLM_OK)
      return CURLE_FAILED_INIT;
  }
}

WithError<std::string> fetchIP(const CancelToken& token, HttpClient& client,
                               const std::string& url) {
  auto parts = urlParts(url);
  if (parts.error) return {{}, parts.error};
  if (!client.usable()) return {{}, networkError(url, curl_easy_strerror(CURLE_FAILED_INIT))};

  Transfer transfer;
  configure(client, transfer, token, url, parts.value);
  const std::optional<CURLcode> result = perform(client, token);
  if (!result) return {{}, endedError(url, token.reason())};
  if (transfer.refusal) return {{}, networkError(url, transfer.refusal.text())};
  const CURLcode rc = *result;

  if (transfer.stop == Transfer::Stop::Status)
    return {{}, errorf("%s: HTTP %d", url, transfer.status)};
  if (transfer.stop == Transfer::Stop::HeaderLimit)
    return {{}, networkError(url, textf("response headers exceed %d bytes", kHeaderLimit))};
  // Stopping once the body is known to be unusable is a wanted end,
  // although curl reports it as a failed write.
  const bool stoppedReading =
      transfer.stop == Transfer::Stop::UnusableBody && rc == CURLE_WRITE_ERROR;
  if (rc != CURLE_OK && !stoppedReading) {
    const std::string message =
        client.errorText[0] ? std::string(client.errorText) : curl_easy_strerror(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT) return {{}, timeoutError(url, message)};
    // A body cut short after a good status is an unusable answer, not a
    // sign that the network is down.
    if (rc == CURLE_PARTIAL_FILE && transfer.headersDone)
      return {{}, errorf("%s: %s", url, message)};
    return {{}, networkError(url, message)};
  }

  long status = transfer.status;
  if (!transfer.headersDone) curl_easy_getinfo(client.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return {{}, errorf("%s: HTTP %d", url, status)};

  if (auto address = transfer.body.address()) return {address->text(), {}};
  return {{}, Error::coded(say("public.not_ipv4", url))};
}

Error summarize(const std::vector<Error>& errors) {
  if (errors.empty()) return Error::coded(say("public.no_services"));
  const bool allNetwork = std::all_of(errors.begin(), errors.end(),
                                      [](const Error& e) { return e.is(ErrorKind::Network); });
  return userErr(allNetwork ? say("public.offline") : say("public.all_failed"),
                 Error::join(errors));
}

HttpClient makeClient(const CancelToken& token, std::chrono::nanoseconds perServiceTimeout) {
  HttpClient client;
  client.multi.reset(curl_multi_init());
  client.easy.reset(curl_easy_init());
  // A header without a value removes curl's own "Accept", so that the
  // User-Agent is the only header the program adds.
  client.headers.reset(curl_slist_append(nullptr, "Accept:"));
  client.timeout = perServiceTimeout;
  if (CURLM* multi = client.multi.get())
    client.wakeOnCancel = token.onCancel([multi] { curl_multi_wakeup(multi); });
  return client;
}

}  // namespace

namespace {

// How many bytes at the end of the text begin a UTF-8 sequence that is not
// complete yet; at most three.
size_t unfinishedSequence(std::string_view text) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if (byte < 0x80) return 0;
    if (byte >= 0xC0) {
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      return length > back ? back : 0;
    }
  }
  return 0;
}

}  // namespace

bool AnswerBody::add(std::string_view piece) {
  if (moreThanBlanks_) return false;
  if (!full_) {
    const size_t room = kAnswerLimit - start_.size();
    start_.append(piece.substr(0, room));
    if (piece.size() <= room) return true;
    piece.remove_prefix(room);
    full_ = true;
    // A character that the limit cuts belongs to the rest.
    const size_t cut = unfinishedSequence(start_);
    unfinished_ = start_.substr(start_.size() - cut);
    start_.resize(start_.size() - cut);
  }
  std::string joined;
  std::string_view rest = piece;
  if (!unfinished_.empty()) {
    joined = unfinished_;
    joined += piece;
    rest = joined;
  }
  const std::string_view text = trimSpace(rest);
  if (text.empty()) {
    unfinished_.clear();
    return true;
  }
  // What is not white space may still be the start of a character whose
  // other bytes come in the next piece.
  const std::string_view tail = rest.substr(static_cast<size_t>(text.data() - rest.data()));
  if (unfinishedSequence(tail) == tail.size()) {
    unfinished_ = std::string(tail);
    return true;
  }
  unfinished_.clear();
  moreThanBlanks_ = true;
  return false;
}

std::optional<Ipv4> AnswerBody::address() const {
  // A body that ends inside a character ends with something other than
  // white space.
  if (moreThanBlanks_ || !unfinished_.empty()) return std::nullopt;
  return parseIpv4(trimSpace(start_));
}

const std::vector<std::string>& builtinServices() {
  static const std::vector<std::string> services{
      "https://api.ipify.org",
      "https://ipv4.icanhazip.com",
      "https://checkip.amazonaws.com",
  };
  return services;
}

void initHttpClient() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

WithError<std::string> PublicIP(const CancelToken& token, const std::vector<std::string>& services,
                                std::chrono::nanoseconds perServiceTimeout) {
  initHttpClient();
  const std::vector<std::string>& list = services.empty() ? builtinServices() : services;
  HttpClient client = makeClient(token, perServiceTimeout);
  std::vector<Error> errors;
  for (const std::string& url : list) {
    auto result = fetchIP(token, client, url);
    if (!result.error) return result;
    errors.push_back(result.error);
    if (token.done()) break;
    // A transfer cut short by the deadline can end a moment before the
    // token's own clock says the deadline has passed; it has passed all the
    // same.
    auto deadline = token.deadline();
    if (deadline && CancelToken::Clock::now() + kDeadlineSlack >= *deadline) break;
  }
  return {{}, summarize(errors)};
}

}  // namespace vexo::netinfo
