// The HTTP client library is loaded when a road first uses it, not when the
// program starts. The functions below stand in for the libcurl functions
// this program calls and forward to the real ones, which are looked up
// once, on the first call.
//
// The library of choice lies beside the program: a libcurl for HTTP and
// HTTPS alone, which needs OpenSSL and nothing else
// (scripts/build-linux-deps.sh). The system's libcurl serves when it is
// missing or cannot be loaded, but with it come some thirty libraries (TLS,
// HTTP/2, SSH, LDAP, Kerberos, compression) whose loading takes about three
// times as long as the whole of the rest of the text mode.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <string>

#include "base/file.h"

namespace {

constexpr const char* kOwnLibraryName = "libvexo-curl.so.4";
constexpr const char* kLibraryName = "libcurl.so.4";
constexpr const char* kNotLoaded = "the HTTP client library libcurl.so.4 could not be loaded";

// Every libcurl function the program calls.
#define VEXO_CURL_FUNCTIONS(X) \
  X(curl_global_init)          \
  X(curl_free)                 \
  X(curl_slist_append)         \
  X(curl_slist_free_all)       \
  X(curl_easy_init)            \
  X(curl_easy_cleanup)         \
  X(curl_easy_reset)           \
  X(curl_easy_setopt)          \
  X(curl_easy_getinfo)         \
  X(curl_easy_strerror)        \
  X(curl_multi_init)           \
  X(curl_multi_cleanup)        \
  X(curl_multi_add_handle)     \
  X(curl_multi_remove_handle)  \
  X(curl_multi_perform)        \
  X(curl_multi_poll)           \
  X(curl_multi_wakeup)         \
  X(curl_multi_info_read)      \
  X(curl_url)                  \
  X(curl_url_cleanup)          \
  X(curl_url_get)              \
  X(curl_url_set)              \
  X(curl_url_strerror)

struct Library {
#define VEXO_CURL_FIELD(name) decltype(&::name) name = nullptr;
  VEXO_CURL_FUNCTIONS(VEXO_CURL_FIELD)
#undef VEXO_CURL_FIELD
  bool loaded = false;
};

// The library named by `name` (a path, or a name the dynamic linker looks
// up), when it loads and has every function.
Library load(const std::string& name) {
  Library library;
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return library;
  bool complete = true;
#define VEXO_CURL_LOOKUP(name)                                                \
  library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  complete = complete && library.name != nullptr;
  VEXO_CURL_FUNCTIONS(VEXO_CURL_LOOKUP)
#undef VEXO_CURL_LOOKUP
  if (complete) {
    // Kept for the life of the process: handles made by it outlive any scope.
    library.loaded = true;
  } else {
    // A library without one of them is not used at all.
    ::dlclose(handle);
  }
  return library;
}

Library load() {
  using namespace vexo;
  if (std::string program = file::executablePath(); !program.empty()) {
    Library own = load(file::joinPath(file::parentFolder(program), kOwnLibraryName));
    if (own.loaded) return own;
  }
  return load(kLibraryName);
}

const Library& curl() {
  static const Library library = load();
  return library;
}

}  // namespace

// The names are parenthesized: curl.h defines some of them as macros.
extern "C" {

CURLcode(curl_global_init)(long flags) {
  return curl().loaded ? curl().curl_global_init(flags) : CURLE_FAILED_INIT;
}

void(curl_free)(void* p) {
  if (p && curl().loaded) curl().curl_free(p);
}

curl_slist*(curl_slist_append)(curl_slist* list, const char* text) {
  return curl().loaded ? curl().curl_slist_append(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list) {
  if (list && curl().loaded) curl().curl_slist_free_all(list);
}

CURL*(curl_easy_init)(void) {
  return curl().loaded ? curl().curl_easy_init() : nullptr;
}

void(curl_easy_cleanup)(CURL* easy) {
  if (easy && curl().loaded) curl().curl_easy_cleanup(easy);
}

void(curl_easy_reset)(CURL* easy) {
  if (easy && curl().loaded) curl().curl_easy_reset(easy);
}

// The option's number tells the type of its one argument, as libcurl
// itself reads it.
CURLcode(curl_easy_setopt)(CURL* easy, CURLoption option, ...) {
  if (!curl().loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = curl().curl_easy_setopt(easy, option, va_arg(args, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    result = curl().curl_easy_setopt(easy, option, va_arg(args, curl_off_t));
  } else {
    // Data, strings, lists, blobs and callbacks all travel as pointers.
    result = curl().curl_easy_setopt(easy, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

// Every piece of information is written through a pointer.
CURLcode(curl_easy_getinfo)(CURL* easy, CURLINFO info, ...) {
  if (!curl().loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  CURLcode result = curl().curl_easy_getinfo(easy, info, va_arg(args, void*));
  va_end(args);
  return result;
}

const char*(curl_easy_strerror)(CURLcode code) {
  return curl().loaded ? curl().curl_easy_strerror(code) : kNotLoaded;
}

CURLM*(curl_multi_init)(void) {
  return curl().loaded ? curl().curl_multi_init() : nullptr;
}

CURLMcode(curl_multi_cleanup)(CURLM* multi) {
  return curl().loaded ? curl().curl_multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_add_handle)(CURLM* multi, CURL* easy) {
  return curl().loaded ? curl().curl_multi_add_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_remove_handle)(CURLM* multi, CURL* easy) {
  return curl().loaded ? curl().curl_multi_remove_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_perform)(CURLM* multi, int* running) {
  return curl().loaded ? curl().curl_multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs,
                           int* ready) {
  return curl().loaded ? curl().curl_multi_poll(multi, extra, count, timeoutMs, ready)
                       : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_wakeup)(CURLM* multi) {
  return curl().loaded ? curl().curl_multi_wakeup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg*(curl_multi_info_read)(CURLM* multi, int* queued) {
  return curl().loaded ? curl().curl_multi_info_read(multi, queued) : nullptr;
}

CURLU*(curl_url)(void) {
  return curl().loaded ? curl().curl_url() : nullptr;
}

void(curl_url_cleanup)(CURLU* url) {
  if (url && curl().loaded) curl().curl_url_cleanup(url);
}

CURLUcode(curl_url_get)(CURLU* url, CURLUPart part, char** out, unsigned int flags) {
  return curl().loaded ? curl().curl_url_get(url, part, out, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode(curl_url_set)(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  return curl().loaded ? curl().curl_url_set(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

const char*(curl_url_strerror)(CURLUcode code) {
  return curl().loaded ? curl().curl_url_strerror(code) : kNotLoaded;
}

}  // extern "C"
