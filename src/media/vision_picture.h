#pragma once
// The VISION picture: a self-contained DCT-coded YCbCr image with dynamic
// Huffman tables, decoded into one of five pixel formats. The decoder keeps
// global state between pictures and is used from the main thread only.
#include <cstddef>
#include <cstdint>

#include "engine/vision_layout.h"

// Without adaptive quantisation the luminance and chrominance quantiser
// values, 64 bytes each in natural order, follow the header.
constexpr int kVisionQuantTablesSize = 128;

// `_init_vision` modes: the low byte is the output format, 0x8000 the fast routines.
constexpr int kVisionModeNone = 0;
constexpr int kVisionModeRgb555 = 1;
constexpr int kVisionModeRgb565 = 2;
constexpr int kVisionModeUyvy = 3;
constexpr int kVisionModeYuyv = 4;
constexpr int kVisionModeRgb32 = 5;
constexpr int kVisionModeFast = 0x8000;

struct VisionHeader {
  std::uint32_t frameSize = 0;
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int info = 0;
};

// Reads the pack header; false when fewer than 14 bytes are there or the
// identifier is not "VIS3".
bool ReadVisionHeader(const std::uint8_t* picture, std::size_t available, VisionHeader* header);

enum class VisionResult {
  kDecoded,
  kNotDecoded,  // wrong identifier, 4:2:2, or no output mode set
  kMalformed,   // the picture breaks its own format; earlier macroblocks stay drawn
  kNoRoom,      // the destination cannot hold the picture's macroblocks
};

// Bytes per pixel of the current output mode (0 for mode 0 or before `_init_vision`).
int VisionBytesPerPixel();

// Decodes one picture of at most `available` bytes into a destination of
// `destinationBytes` bytes whose rows hold `rowPixels` pixels. Nothing is read
// past `available` nor written past `destinationBytes`.
VisionResult VisionDecode(const std::uint8_t* picture, std::size_t available, void* destination,
                          std::size_t destinationBytes, int rowPixels);

// The bytes a picture's whole macroblocks need at `rowPixels` pixels a row in
// the current output mode, fields interleaved (0 without macroblocks or mode).
std::size_t VisionDestinationBytes(const VisionHeader& header, int rowPixels);
