#pragma once
// VIS textures: the raw 32-bit types B and C with mip levels, and files of
// any type from ready level payloads.
#include <cstdint>
#include <vector>

#include "writers/write_image.h"

namespace writers {

// Type 'B' or 'C'; levels from `top` down; `components` 3 or 4 (3 drops the
// alpha byte). `stored_levels` overrides the header's count when >= 0.
std::vector<uint8_t> write_vis_raw(const Image& top, char type, int levels, int components = 4,
                                   int stored_levels = -1);

// A VIS file of the given type and top size whose levels are the given
// payloads, stored one after the other.
std::vector<uint8_t> write_vis_levels(char type, int width, int height,
                                      const std::vector<std::vector<uint8_t>>& payloads);

// One raw level payload: width, height, component count, then the pixels.
std::vector<uint8_t> vis_raw_level(const Image& image, int components);

}  // namespace writers
