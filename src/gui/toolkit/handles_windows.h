#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

// Owners of window and drawing objects: each releases its object on every
// way out of the scope that made it. All are movable, none copyable.
namespace vexo::gui {

// A window destroyed with its owner. Only for windows the owner made and
// whose destruction it decides; a child window goes with its parent anyway.
class WindowHandle {
 public:
  explicit WindowHandle(HWND window = nullptr) : window_(window) {}
  WindowHandle(WindowHandle&& other) noexcept : window_(other.release()) {}
  WindowHandle& operator=(WindowHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  WindowHandle(const WindowHandle&) = delete;
  WindowHandle& operator=(const WindowHandle&) = delete;
  ~WindowHandle() { reset(); }

  HWND get() const { return window_; }
  explicit operator bool() const { return window_ != nullptr; }
  // Gives the window up without destroying it, for example once it has
  // been destroyed by the system.
  HWND release() { return std::exchange(window_, nullptr); }
  void reset(HWND window = nullptr) {
    HWND old = std::exchange(window_, window);
    if (old != nullptr) ::DestroyWindow(old);
  }

 private:
  HWND window_;
};

// A font, brush, pen or other object deleted with DeleteObject.
template <typename T>
class GdiObject {
 public:
  explicit GdiObject(T object = nullptr) : object_(object) {}
  GdiObject(GdiObject&& other) noexcept : object_(other.release()) {}
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  ~GdiObject() { reset(); }

  T get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T release() { return std::exchange(object_, nullptr); }
  void reset(T object = nullptr) {
    T old = std::exchange(object_, object);
    if (old != nullptr) ::DeleteObject(old);
  }

 private:
  T object_;
};

using FontHandle = GdiObject<HFONT>;
using BrushHandle = GdiObject<HBRUSH>;
using PenHandle = GdiObject<HPEN>;
using BitmapHandle = GdiObject<HBITMAP>;

// A menu made by the program, destroyed with its owner.
struct MenuDestroyer {
  void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};
using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

// A window's device context from GetDC, given back with ReleaseDC. A null
// window gives the screen's.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
  WindowDc(WindowDc&& other) noexcept
      : window_(other.window_), dc_(std::exchange(other.dc_, nullptr)) {}
  WindowDc& operator=(WindowDc&& other) noexcept {
    if (this != &other) {
      release();
      window_ = other.window_;
      dc_ = std::exchange(other.dc_, nullptr);
    }
    return *this;
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() { release(); }

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  void release() {
    if (dc_ != nullptr) ::ReleaseDC(window_, std::exchange(dc_, nullptr));
  }

  HWND window_;
  HDC dc_;
};

// A memory device context from CreateCompatibleDC, deleted with DeleteDC.
class MemoryDc {
 public:
  explicit MemoryDc(HDC compatibleWith) : dc_(::CreateCompatibleDC(compatibleWith)) {}
  MemoryDc(MemoryDc&& other) noexcept : dc_(std::exchange(other.dc_, nullptr)) {}
  MemoryDc& operator=(MemoryDc&& other) noexcept {
    if (this != &other) {
      release();
      dc_ = std::exchange(other.dc_, nullptr);
    }
    return *this;
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  ~MemoryDc() { release(); }

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  void release() {
    if (dc_ != nullptr) ::DeleteDC(std::exchange(dc_, nullptr));
  }

  HDC dc_;
};

// Painting between BeginPaint and EndPaint, for WM_PAINT.
class PaintDc {
 public:
  explicit PaintDc(HWND window) : window_(window), dc_(::BeginPaint(window, &paint_)) {}
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  ~PaintDc() {
    if (dc_ != nullptr) ::EndPaint(window_, &paint_);
  }

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  const RECT& area() const { return paint_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// An object selected into a device context; the object it replaced is
// selected again at the end of the scope. The device context and the
// object must outlive the selection, so declare the selection after both.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object)
      : dc_(dc),
        previous_(dc != nullptr && object != nullptr ? ::SelectObject(dc, object) : nullptr) {
    // SelectObject reports a failure as null or, for regions, HGDI_ERROR.
    if (previous_ == HGDI_ERROR) previous_ = nullptr;
  }
  Selection(Selection&& other) noexcept
      : dc_(other.dc_), previous_(std::exchange(other.previous_, nullptr)) {}
  Selection& operator=(Selection&&) = delete;
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() {
    if (previous_ != nullptr) ::SelectObject(dc_, previous_);
  }

  // Whether the object was selected.
  explicit operator bool() const { return previous_ != nullptr; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace vexo::gui
