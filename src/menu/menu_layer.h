#pragma once
// The 2D layer stack for one scope: what is queued inside goes to `layer`.
#include "base/two_d_stuff.h"

class cMenuLayerScope {
 public:
  explicit cMenuLayerScope(int layer) {
    g2DStuff.layerStack.Push(g2DStuff.currentLayer);
    g2DStuff.currentLayer = layer;
  }
  ~cMenuLayerScope() {
    if (g2DStuff.layerStack.count > 0) g2DStuff.currentLayer = g2DStuff.layerStack[--g2DStuff.layerStack.count];
  }
  cMenuLayerScope(const cMenuLayerScope&) = delete;
  cMenuLayerScope& operator=(const cMenuLayerScope&) = delete;
};

inline cColor MenuColour(std::uint32_t argb) {
  cColor c;
  c.argb = argb;
  return c;
}

// alpha in 0..255 (clamped) over an RGB.
inline cColor MenuAlpha(float alpha, std::uint32_t rgb) {
  int a = int(alpha);
  if (a < 0) a = 0;
  if (a > 255) a = 255;
  return MenuColour(std::uint32_t(a) << 24 | (rgb & 0xFFFFFFu));
}
