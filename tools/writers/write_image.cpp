/*
 * Makes and shrinks in-memory pictures for the texture writers, treating the four bytes of a pixel
 * alike, alpha included.
 */
#include "writers/write_image.h"

#include <algorithm>

namespace writers {

Image solid_image(int width, int height, uint32_t argb) {
  return Image{width, height, std::vector<uint32_t>(size_t(width) * height, argb)};
}

Image gradient_image(int width, int height, uint32_t left, uint32_t right) {
  Image img{width, height, std::vector<uint32_t>(size_t(width) * height)};
  for (int x = 0; x < width; ++x) {
    uint32_t c = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      int a = (left >> shift) & 0xFF, b = (right >> shift) & 0xFF;
      // Integer division cuts towards zero, so 0 to 255 over width 3 gives 0, 127, 255; a width of
      // 1 takes the left colour instead of dividing by zero.
      int v = width > 1 ? a + (b - a) * x / (width - 1) : a;
      c |= uint32_t(v) << shift;
    }
    for (int y = 0; y < height; ++y) img.pixels[size_t(y) * width + x] = c;
  }
  return img;
}

Image half_image(const Image& src) {
  int w = std::max(1, src.width / 2), h = std::max(1, src.height / 2);
  Image img{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int sum = 0, n = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            // The clamp reads the same column or row twice when the source is one pixel wide or
            // high.
            int sx = std::min(src.width - 1, 2 * x + dx), sy = std::min(src.height - 1, 2 * y + dy);
            sum += (src.at(sx, sy) >> shift) & 0xFF;
            ++n;
          }
        // Adding n / 2 rounds to nearest: 0, 0, 0, 255 gives 257 / 4 = 64.
        c |= uint32_t((sum + n / 2) / n) << shift;
      }
      img.pixels[size_t(y) * w + x] = c;
    }
  return img;
}

}  // namespace writers
