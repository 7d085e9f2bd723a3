// The owners of window and drawing objects release what they own, and a
// selection gives the device context its previous object back.

#include "gui/toolkit/handles_windows.h"

#include <gtest/gtest.h>

#include <utility>

namespace vexo::gui {
namespace {

// Makes a fresh font on each call, so nested selections can be told apart by handle.
HFONT makeFont() {
  return ::CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

// GetObjectType returns 0 once a handle no longer names a GDI object, so a deleted object reads as
// absent.
bool exists(HGDIOBJ object) {
  return ::GetObjectType(object) != 0;
}

TEST(GdiObject, DeletesItsObjectOnceAndFollowsMoves) {
  HBRUSH raw = ::CreateSolidBrush(RGB(0x1F, 0x6F, 0xD1));
  ASSERT_NE(raw, nullptr);
  {
    // Ownership passes first -> second -> third. The moved-from handles become empty, and the
    // brush is deleted only when third leaves the scope.
    BrushHandle first(raw);
    BrushHandle second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    BrushHandle third;
    third = std::move(second);
    EXPECT_EQ(third.get(), raw);
    EXPECT_TRUE(exists(raw));
  }
  EXPECT_FALSE(exists(raw));

  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(194, 94, 0));
  HPEN other = ::CreatePen(PS_SOLID, 2, RGB(240, 154, 62));
  ASSERT_NE(pen, nullptr);
  ASSERT_NE(other, nullptr);
  PenHandle holder(pen);
  // reset replaces pen with other and deletes pen.
  holder.reset(other);
  EXPECT_FALSE(exists(pen)) << "reset deletes the object it replaces";
  // release hands back other without deleting it. DeleteObject returning TRUE proves the brush was
  // still alive, and it also frees it.
  EXPECT_EQ(::DeleteObject(holder.release()), TRUE) << "release gives the object up undeleted";
  EXPECT_FALSE(holder);
}

TEST(Selection, RestoresThePreviousObjectOnEveryWayOut) {
  MemoryDc dc(nullptr);
  ASSERT_TRUE(dc);
  // Records the context's starting font, so the end of the test can check it is back.
  const HGDIOBJ original = ::GetCurrentObject(dc.get(), OBJ_FONT);
  FontHandle font(makeFont());
  ASSERT_TRUE(font);
  {
    Selection selected(dc.get(), font.get());
    EXPECT_TRUE(selected);
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_FONT), font.get());
    {
      FontHandle inner(makeFont());
      // The inner selection ends first and gives back the outer font, then the outer selection
      // gives back the original. Restoration unwinds in reverse order.
      Selection nested(dc.get(), inner.get());
      EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_FONT), inner.get());
    }
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_FONT), font.get());
  }
  EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_FONT), original);

  // Selecting null fails: the Selection reports false and the current font stays as it was.
  Selection nothing(dc.get(), nullptr);
  EXPECT_FALSE(nothing);
  EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_FONT), original);
}

TEST(WindowDc, GivesTheScreenContextBack) {
  WindowDc screen(nullptr);
  if (!screen) GTEST_SKIP() << "no screen device context here";
  EXPECT_GT(::GetDeviceCaps(screen.get(), LOGPIXELSX), 0);
  // The moved-from owner is empty, so only moved gives the context back.
  WindowDc moved(std::move(screen));
  EXPECT_FALSE(screen);
  EXPECT_TRUE(moved);
}

TEST(WindowHandle, DestroysItsWindow) {
  HWND raw = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
  if (raw == nullptr) GTEST_SKIP() << "no windows here: error " << ::GetLastError();
  {
    // After the move only other owns the window. It is destroyed once, when other leaves the
    // scope.
    WindowHandle window(raw);
    WindowHandle other(std::move(window));
    EXPECT_FALSE(window);
    EXPECT_TRUE(::IsWindow(raw));
  }
  EXPECT_FALSE(::IsWindow(raw));
}

}  // namespace
}  // namespace vexo::gui
