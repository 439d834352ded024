#pragma once
// The picture decoder of the video codec, as the texture loader uses it for
// the 16-bit VIS types. The codec installs itself when it is built in; until
// then no decoder is installed and such textures are refused.
#include <cstddef>
#include <cstdint>

#include "engine/vision_layout.h"

struct I3D_vis_decoder {
  // Sets the output pixel format; the loader passes 2 (16-bit R5G6B5).
  // Returns 0, or -1 for an unknown mode.
  int (*init_vision)(int mode);
  // Decodes one picture of at most `available` bytes into rows of
  // `row_pixels` pixels; the destination has room for whole 16 x 16
  // macroblocks. Returns the picture's size, or a negative value when the
  // picture is malformed.
  int (*decode_picture)(const uint8_t* picture, size_t available, void* destination, int row_pixels);
};

constexpr int kVisionOutputRgb565 = 2;

// Installs the decoder (none to remove it); returns the previous one.
const I3D_vis_decoder* I3D_set_vis_decoder(const I3D_vis_decoder* decoder);
const I3D_vis_decoder* I3D_get_vis_decoder();
