// The program's resources, linked into this test program too: the icon
// group loads at each of its sizes with a transparent outline, and the
// manifest brings version 6 of the common controls and awareness of each
// monitor's DPI.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "gui/toolkit/handles_windows.h"

namespace vexo::gui {
namespace {

constexpr int kIconGroup = 2;

// The icon's pixels as top-down BGRA rows.
std::vector<RGBQUAD> iconPixels(HICON icon, int size) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return {};
  BitmapHandle colour(info.hbmColor);
  BitmapHandle mask(info.hbmMask);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = size;
  format.bmiHeader.biHeight = -size;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<RGBQUAD> pixels(static_cast<std::size_t>(size) * size);
  MemoryDc dc(nullptr);
  if (!colour || !dc ||
      ::GetDIBits(dc.get(), colour.get(), 0, size, pixels.data(), &format, DIB_RGB_COLORS) !=
          size) {
    return {};
  }
  return pixels;
}

TEST(ProgramIcon, LoadsAtEverySizeWithATransparentOutline) {
  for (int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
    HICON icon =
        static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconGroup),
                                        IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << size << ": error " << ::GetLastError();
    const std::vector<RGBQUAD> pixels = iconPixels(icon, size);
    ::DestroyIcon(icon);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size) * size) << size;
    const RGBQUAD corner = pixels[0];
    const RGBQUAD middle = pixels[static_cast<std::size_t>(size) * (size / 2) + size / 2];
    // Below the letters, inside the square.
    const RGBQUAD body = pixels[static_cast<std::size_t>(size) * (size * 7 / 8) + size / 2];
    EXPECT_LT(corner.rgbReserved, 16) << size << ": the rounded corner is transparent";
    EXPECT_EQ(body.rgbReserved, 255) << size << ": the square is opaque";
    EXPECT_GT(body.rgbBlue, body.rgbRed) << size << ": the square is blue";
    EXPECT_EQ(middle.rgbReserved, 255) << size;
  }
}

// The version that comctl32 reports is no help here: Wine's copy of
// version 6 says 5.81. Which copy was loaded tells it on both systems.
TEST(ProgramManifest, BringsVersion6OfTheCommonControls) {
  INITCOMMONCONTROLSEX init{sizeof(init), ICC_STANDARD_CLASSES};
  ASSERT_TRUE(::InitCommonControlsEx(&init));
  HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
  ASSERT_NE(controls, nullptr);
  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(::GetModuleFileNameW(controls, path, MAX_PATH), 0u);
  std::wstring lower(path);
  for (wchar_t& c : lower)
    c = static_cast<wchar_t>(::towlower(c));
  EXPECT_NE(lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::wstring::npos)
      << "comctl32 came from elsewhere";
}

TEST(ProgramManifest, MakesTheProgramAwareOfEachMonitorsDpi) {
  const DPI_AWARENESS_CONTEXT context = ::GetThreadDpiAwarenessContext();
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(context), DPI_AWARENESS_PER_MONITOR_AWARE);
}

// Windows honours a path of 260 characters or more in a program's plain
// file calls only when its manifest says the program is ready for them.
TEST(ProgramManifest, DeclaresLongPathAwareness) {
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest resource";
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  ASSERT_NE(loaded, nullptr);
  const std::string manifest(static_cast<const char*>(::LockResource(loaded)),
                             ::SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                          "WindowsSettings\">true</longPathAware>"),
            std::string::npos)
      << manifest;
}

}  // namespace
}  // namespace vexo::gui
