#pragma once
// VIS and DDS texture files as the engine reads them: header checks, the
// choice of levels by texture detail and edge limit, and the level fills.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/texture_layout.h"

// Kind of a texture file, as the reader reports it.
constexpr int kTextureKindVis = 1;
constexpr int kTextureKindDxt1 = 2;
constexpr int kTextureKindDxt3 = 4;
constexpr int kTextureKindDxt5 = 5;

constexpr int kMaxTextureLevels = 5;

// Texture format numbers (the device's numbering).
constexpr uint32_t kFormatR8G8B8 = 20;
constexpr uint32_t kFormatA8R8G8B8 = 21;
constexpr uint32_t kFormatX8R8G8B8 = 22;
constexpr uint32_t kFormatR5G6B5 = 23;
constexpr uint32_t kFormatA1R5G5B5 = 25;
constexpr uint32_t kFormatX8L8V8U8 = 62;
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kFormatDxt1 = FourCC('D', 'X', 'T', '1');
constexpr uint32_t kFormatDxt3 = FourCC('D', 'X', 'T', '3');
constexpr uint32_t kFormatDxt5 = FourCC('D', 'X', 'T', '5');

// What I3D_read_texture_file hands to the loader: the whole file and the
// levels chosen from it.
struct I3D_texture_file {
  std::vector<uint8_t> buffer;
  uint32_t format = 0;
  int kind = 0;
  const uint8_t* vis_header = nullptr;
  const uint8_t* dds_header = nullptr;
  int width = 0;  // after dropping levels
  int height = 0;
  int dropped = 0;
  int levels = 0;           // levels to create
  int bytes_per_pixel = 0;  // 2 or 4 for VIS, 0 for DDS
  int stored_levels = 0;    // levels the file holds, clamped to 1..5
  char vis_type = 0;        // 'I', 'A', 'S', 'B', 'C' for VIS
};

struct I3D_level_choice {
  int width = 0;
  int height = 0;
  int dropped = 0;
  int levels = 0;
};

// Size and level rules of the reader. Returns 0 or E_FAIL (not square, not a
// power of two from 16 to 1024, or more levels to drop than the file holds).
int I3D_choose_texture_levels(int width, int height, int stored_levels, int detail, int edge_limit,
                              I3D_level_choice* out);

// Checks a file already in memory and chooses its levels. Returns 0 or
// E_FAIL; on failure *out holds no buffer and *why (when given) says which
// check refused the file.
int I3D_parse_texture_file(std::vector<uint8_t> bytes, const char* path, int detail, int edge_limit,
                           I3D_texture_file* out, const char** why = nullptr);

// Reads the file through the game's file library and parses it with the
// engine's texture detail and edge limit. Returns 0, 2 when the file cannot be
// opened or read, E_OUTOFMEMORY, or E_FAIL.
int I3D_read_texture_file(const char* path, I3D_texture_file* out);

// One locked texture level.
struct I3D_level_target {
  uint8_t* bits = nullptr;
  int pitch = 0;  // bytes per row
  int width = 0;
  int height = 0;
};

// Fills level (file.dropped + level) of a VIS file into a locked level of
// file.bytes_per_pixel bytes per pixel. Returns 0 or E_FAIL; on failure the
// level is left black rather than undefined.
int I3D_fill_vis_level(const I3D_texture_file& file, int level, const I3D_level_target& target);

// Offset and size of DDS level (file.dropped + level); false when it lies
// outside the file.
bool I3D_dds_level_span(const I3D_texture_file& file, int level, size_t* offset, size_t* size);

// The pixel fix-ups of the 16-bit VIS types, on a decoded R5G6B5 level.
void I3D_vis_alpha_mask(const I3D_level_target& target, std::span<const uint8_t> mask);
void I3D_vis_white_border(const I3D_level_target& target);
// Copies one raw level (type B or C) into a 32-bit target. Returns false when
// the level is malformed.
bool I3D_vis_copy_raw(std::span<const uint8_t> level, const I3D_level_target& target);
