#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "gui/main_window/view_windows.h"
#include "gui/toolkit/handles_windows.h"

// Pictures and messages of windows under test, shared by the window suites.
namespace vexo::gui::testing {

// A window's pixels as it paints them into a bitmap of its own.
class Snapshot {
 public:
  explicit Snapshot(HWND window) {
    RECT area{};
    ::GetClientRect(window, &area);
    width_ = area.right;
    height_ = area.bottom;
    WindowDc screen(window);
    MemoryDc dc(screen.get());
    BitmapHandle bitmap(::CreateCompatibleBitmap(screen.get(), width_, height_));
    Selection selected(dc.get(), bitmap.get());
    printed_ = ::PrintWindow(window, dc.get(), PW_CLIENTONLY) != 0;
    pixels_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x)
        pixels_[static_cast<size_t>(y * width_ + x)] = ::GetPixel(dc.get(), x, y);
    }
  }
  bool printed() const { return printed_; }
  COLORREF at(int x, int y) const { return pixels_[static_cast<size_t>(y * width_ + x)]; }
  // Whether any pixel is within `tolerance` of the colour in every channel.
  bool has(COLORREF colour, int tolerance) const {
    return has({0, 0, width_, height_}, colour, tolerance);
  }
  // The same, for the pixels inside `area`.
  bool has(const RECT& area, COLORREF colour, int tolerance) const {
    for (int y = std::max(0, static_cast<int>(area.top));
         y < std::min(height_, static_cast<int>(area.bottom)); ++y) {
      for (int x = std::max(0, static_cast<int>(area.left));
           x < std::min(width_, static_cast<int>(area.right)); ++x) {
        if (closeTo(at(x, y), colour, tolerance)) return true;
      }
    }
    return false;
  }

 private:
  static bool closeTo(COLORREF pixel, COLORREF colour, int tolerance) {
    return std::abs(GetRValue(pixel) - GetRValue(colour)) <= tolerance &&
           std::abs(GetGValue(pixel) - GetGValue(colour)) <= tolerance &&
           std::abs(GetBValue(pixel) - GetBValue(colour)) <= tolerance;
  }

  int width_ = 0;
  int height_ = 0;
  bool printed_ = false;
  std::vector<COLORREF> pixels_;
};

// Runs what the window's thread has waiting, as the program's message loop
// would.
inline void pumpMessages(MainWindow* window) {
  MSG msg{};
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (window != nullptr && window->translate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Runs the window's messages, as the program's message loop would, until
// the work held back from before its first paint has started; false when
// that does not happen within ten seconds.
inline bool pumpUntilStarted(MainWindow& window) {
  const ULONGLONG deadline = ::GetTickCount64() + 10000;
  pumpMessages(&window);
  while (!window.started()) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    // Wakes for the next message, the start's timer included.
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    pumpMessages(&window);
  }
  return true;
}

}  // namespace vexo::gui::testing
