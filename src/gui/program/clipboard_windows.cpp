#include "gui/program/clipboard_windows.h"

#include <shellapi.h>

#include <cstring>
#include <string>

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

// The clipboard, open for the scope of one copy.
class OpenClipboard {
 public:
  explicit OpenClipboard(HWND owner) : open_(::OpenClipboard(owner) != 0) {}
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
  OpenClipboard clipboard(owner_);
  if (!clipboard) return stepFailed("OpenClipboard");

  const std::wstring wide = win::widen(text);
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
  const std::wstring wide = win::widen(url);
  HINSTANCE result =
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // The result is a number dressed as a handle; 32 and less mean failure.
  if (reinterpret_cast<INT_PTR>(result) > 32) return {};
  return Error::make(win::errorText(::GetLastError()));
}

}  // namespace vexo::gui
