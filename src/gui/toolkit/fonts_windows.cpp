/*
 * Builds a GDI font from a family name, a point size at a DPI, a weight and a pitch, and returns
 * it inside a FontHandle.
 */
#include "gui/toolkit/fonts_windows.h"

#include <algorithm>

#include "base/win_util_windows.h"
#include "gui/toolkit/owner_drawn.h"

namespace vexo::gui {

FontHandle makeFont(const std::string& family, int points, int dpi, FontWeight weight,
                    FontPitch pitch) {
  LOGFONTW font{};
  font.lfHeight = fontHeightForPoints(points, dpi);
  font.lfWeight = weight == FontWeight::Bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = CLEARTYPE_QUALITY;
  font.lfPitchAndFamily =
      pitch == FontPitch::Fixed ? (FIXED_PITCH | FF_MODERN) : (DEFAULT_PITCH | FF_DONTCARE);
  const std::wstring face = win::widen(family);
  // The face name is cut to LF_FACESIZE - 1 characters; the zero-initialised LOGFONTW supplies the
  // terminator.
  const size_t length = std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1));
  std::copy_n(face.begin(), length, font.lfFaceName);
  // A failed CreateFontIndirectW leaves a null handle inside the FontHandle.
  return FontHandle(::CreateFontIndirectW(&font));
}

}  // namespace vexo::gui
