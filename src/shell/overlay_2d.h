#pragma once
// The 2D layer of a frame: its virtual screen and the built-in font widths.
#include <cstdint>

class c2DStuff {
 public:
  void InitCharWidths();
  void ClearElements();
  // Scale and offset from the virtual screen to the current screen size.
  void UpdateScale();
  void SetVirtualScreen(int width, int height);

  std::int32_t virtualWidth = 640;
  std::int32_t virtualHeight = 480;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
};
extern c2DStuff g2DStuff;
