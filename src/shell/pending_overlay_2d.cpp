// Minimal until the 2D layer lands: keeps the virtual screen and its scale; draws nothing.
#include "shell/game.h"
#include "shell/overlay_2d.h"

c2DStuff g2DStuff;

void c2DStuff::InitCharWidths() {}
void c2DStuff::ClearElements() {}

void c2DStuff::UpdateScale() {
  scaleX = virtualWidth > 0 ? static_cast<float>(gScreenWidth) / static_cast<float>(virtualWidth) : 1.0f;
  scaleY = virtualHeight > 0 ? static_cast<float>(gScreenHeight) / static_cast<float>(virtualHeight) : 1.0f;
}

void c2DStuff::SetVirtualScreen(int width, int height) {
  virtualWidth = width;
  virtualHeight = height;
  UpdateScale();
}
