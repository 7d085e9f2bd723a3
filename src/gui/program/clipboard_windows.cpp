#include "gui/program/clipboard_windows.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "base/text.h"
#include "base/win_util_windows.h"

namespace vexo::gui {
namespace {

// A failed step by name and the system's error number, as the status line
// shows it; the bare name when the system gives no number.
Error stepFailed(const char* step) {
  const DWORD code = ::GetLastError();
  std::string text = step;
  if (code != 0) text += ": Error " + std::to_string(code);
  return Error::make(std::move(text));
}

// Other programs (clipboard history, remote-desktop agents, password
// managers) open the clipboard for a moment after every change, so a busy
// clipboard is tried again for about a fifth of a second before giving up.
constexpr int kOpenAttempts = 12;
constexpr DWORD kOpenIntervalMs = 15;

bool openWithRetry(HWND owner) {
  for (int attempt = 1;; ++attempt) {
    if (::OpenClipboard(owner)) return true;
    if (attempt == kOpenAttempts) return false;
    ::Sleep(kOpenIntervalMs);
  }
}

// The clipboard, open for the scope of one copy.
class OpenClipboard {
 public:
  explicit OpenClipboard(HWND owner) : open_(openWithRetry(owner)) {}
  OpenClipboard(const OpenClipboard&) = delete;
  OpenClipboard& operator=(const OpenClipboard&) = delete;
  ~OpenClipboard() {
    if (open_) ::CloseClipboard();
  }
  explicit operator bool() const { return open_; }

 private:
  bool open_;
};

// Movable global memory, freed unless the clipboard has taken it.
class GlobalMemory {
 public:
  explicit GlobalMemory(SIZE_T bytes) : memory_(::GlobalAlloc(GMEM_MOVEABLE, bytes)) {}
  GlobalMemory(const GlobalMemory&) = delete;
  GlobalMemory& operator=(const GlobalMemory&) = delete;
  ~GlobalMemory() {
    if (memory_ != nullptr) ::GlobalFree(memory_);
  }
  HGLOBAL get() const { return memory_; }
  HGLOBAL release() {
    HGLOBAL memory = memory_;
    memory_ = nullptr;
    return memory;
  }

 private:
  HGLOBAL memory_;
};

}  // namespace

Error WindowsClipboard::setText(const std::string& text) {
  // Opened without an owner, the clipboard refuses the data later on.
  if (owner_ == nullptr) return Error::make("OpenClipboard: no window to own the clipboard");
  OpenClipboard clipboard(owner_);
  if (!clipboard) return stepFailed("OpenClipboard");

  const std::wstring wide = win::widen(withCrLf(text));
  const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
  GlobalMemory memory(bytes);
  if (memory.get() == nullptr) return stepFailed("GlobalAlloc");
  void* locked = ::GlobalLock(memory.get());
  if (locked == nullptr) return stepFailed("GlobalLock()");
  std::memcpy(locked, wide.c_str(), bytes);
  ::GlobalUnlock(memory.get());

  // Whatever the clipboard held goes first: another program's formats left
  // beside the new text (an older rich text or ANSI text) would paste the
  // old content wherever those formats are preferred.
  if (!::EmptyClipboard()) return stepFailed("EmptyClipboard");
  if (::SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) {
    return stepFailed("SetClipboardData");
  }
  // From here on the system owns the memory.
  memory.release();
  return {};
}

Error ShellBrowser::open(const std::string& url) {
  // The shell hands the address over through COM.
  if (Error missing = win::loadSystemLibrary(L"ole32.dll")) return missing;
  if (!apartment_) apartment_.emplace();
  const std::wstring wide = win::widen(url);
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  // The shell finishes handing the address over before this returns, so
  // nothing of it is left running on a thread that may move on.
  execute.fMask = SEE_MASK_NOASYNC;
  execute.hwnd = owner_;
  execute.lpVerb = L"open";
  execute.lpFile = wide.c_str();
  execute.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&execute)) return {};
  // Unlike ShellExecute's result, this one's failure sets the last error.
  const DWORD code = ::GetLastError();
  return Error::make(code != 0 ? win::errorText(code) : "ShellExecuteEx failed");
}

ComApartment::ComApartment()
    : entered_(
          SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
}

ComApartment::~ComApartment() {
  if (entered_) ::CoUninitialize();
}

}  // namespace vexo::gui
