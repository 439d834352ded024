#pragma once
// Small 32-bit pictures for the texture writers (pixels 0xAARRGGBB, rows top
// to bottom).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace writers {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

Image solid_image(int width, int height, uint32_t argb);
// Left-to-right blend from `left` to `right`, each channel linear.
Image gradient_image(int width, int height, uint32_t left, uint32_t right);
// The next smaller level: 2 x 2 box filter, at least 1 x 1.
Image half_image(const Image& image);

}  // namespace writers
