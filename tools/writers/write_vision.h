#pragma once
// VISION pictures from 32-bit images, for fixtures: a plain encoder (forward
// DCT, fixed quantiser tables or adaptive selections, Huffman tables built
// from the picture's own escape symbols), and the bit writer for hand-made
// streams.
#include <cstdint>
#include <vector>

#include "writers/write_image.h"

namespace writers {

// 16-bit little-endian words filled from their most significant bit.
class VisionBitWriter {
 public:
  void put(uint32_t bits, int count);
  // The lengths of a 128-symbol dynamic table (0 = absent), as the stream codes them.
  void put_table(const std::vector<uint8_t>& lengths);
  // Pads the last word with zeros; the stream's bytes.
  std::vector<uint8_t> finish();

 private:
  std::vector<uint8_t> bytes_;
  uint32_t word_ = 0;
  int used_ = 0;
};

struct VisionOptions {
  int subsampling = 0;  // 0 = 4:1:1, 2 = 4:4:4
  int info = 0;         // pack header info bits
  // Without adaptive quantisation: one quantiser value for every position of
  // each table, or whole tables in natural order when given.
  int luma_q = 1;
  int chroma_q = 1;
  std::vector<uint8_t> luma_table = {};
  std::vector<uint8_t> chroma_table = {};
  // With adaptive quantisation (info bit 4): the index of every macroblock in
  // raster order (0 and 32 skip it); missing entries repeat the last. A
  // selection is sent only when the index changes, unless `always_select`.
  std::vector<int> indices = {};
  bool always_select = false;
};

// One picture of the image (which may have any size; edges are repeated out
// to whole macroblocks).
std::vector<uint8_t> write_vision(const Image& image, const VisionOptions& options = {});

// A pack header; `frame_size` 0 means header + payload.
std::vector<uint8_t> vision_picture(int width, int height, int subsampling, int info,
                                    const std::vector<uint8_t>& payload, uint32_t frame_size = 0);

// The full-range YCbCr of a pixel 0xAARRGGBB, as the encoder sees it.
void vision_ycbcr(uint32_t argb, double* y, double* cb, double* cr);

}  // namespace writers
