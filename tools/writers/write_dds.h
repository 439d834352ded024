#pragma once
// DDS textures with DXT1, DXT3 or DXT5 blocks and mip levels.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/write_image.h"

namespace writers {

enum class Dxt { dxt1, dxt3, dxt5 };

// Encodes one 4 x 4 block (pixels row by row, 0xAARRGGBB): 8 bytes for DXT1,
// 16 for DXT3 and DXT5.
std::vector<uint8_t> encode_dxt_block(const std::array<uint32_t, 16>& pixels, Dxt code);

// A whole DDS file: `levels` levels from `top` down, each half the size of the
// one before. `stored_mip_count` overrides the header's mip map count when >= 0.
std::vector<uint8_t> write_dds(const Image& top, Dxt code, int levels, int stored_mip_count = -1);

// Writes bytes to a temporary file renamed over `path`.
bool write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace writers
