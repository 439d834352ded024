#pragma once
// Small drawing helpers of the HUD and the overlays: cells of the HUD texture
// as 2D elements of this frame, and colours with a computed alpha.
#include <algorithm>
#include <cstdint>

#include "base/font.h"
#include "base/two_d_stuff.h"
#include "core/math.h"
#include "missions/headup_layout.h"

namespace hud {

// The colour's red, green and blue with an alpha, clamped to 0..255.
inline cColor WithAlpha(std::uint32_t rgb, float alpha) {
  const auto a = std::uint32_t(std::clamp(alpha, 0.0f, 255.0f));
  return cColor{(rgb & 0x00FFFFFFu) | a << 24};
}
inline cColor Rgba(int r, int g, int b, float alpha) {
  return WithAlpha(std::uint32_t(r & 255) << 16 | std::uint32_t(g & 255) << 8 | std::uint32_t(b & 255), alpha);
}
inline float Alpha(std::uint32_t argb) { return float(argb >> 24); }

// The HUD texture's material, and the font the HUD prints with.
E3D_material* Material();
cFont& Font();

inline Element2D* Quad(const Cell& c, float x, float y, float w, float h, cColor colour) {
  return g2DStuff.AddQuadUV(Material(), x, y, w, h, U(c), V(c), DU(c), DV(c), colour);
}
// A framed box exactly covering x, y, w, h.
inline void Frame(float x, float y, float w, float h, cColor colour) {
  g2DStuff.AddFrame(Material(), int(x), int(y), int(w), int(h), kFrameBorder, kFrameBorder, kFrame.x, kFrame.y,
                    kFrame.w, kFrame.h, kTextureSize, colour, 8 | 2);
}
// A bar filled from the left to the fraction (0..1) of its width.
inline void Bar(const Cell& c, float x, float y, float w, float h, float fraction, cColor colour) {
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  if (fraction <= 0.0f) return;
  g2DStuff.AddQuadUV(Material(), x, y, w * fraction, h, U(c), V(c), DU(c) * fraction, DV(c), colour);
}

}  // namespace hud
