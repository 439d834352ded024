#pragma once
// Byte layout of the pack header that opens every VISION picture, shared by
// the codec, the texture loader (which checks a picture's size before handing
// it over) and the encoder of the fixtures.
#include <cstddef>

// VISION_PACK_HEADER, 14 bytes little-endian at the start of every picture.
constexpr int kVisionHeaderSize = 14;
constexpr int kVisionIdOffset = 0;         // VISION_ID, "VIS3"
constexpr int kVisionFrameSizeOffset = 4;  // VISION_FRAME_SIZE
constexpr int kVisionWidthOffset = 8;      // VISION_PIC_WIDTH
constexpr int kVisionHeightOffset = 10;    // VISION_PIC_HEIGHT
constexpr int kVisionSubsamplingOffset = 12;
constexpr int kVisionInfoOffset = 13;

// VISION_SUBSAMPLING
constexpr int kVisionSubsampling411 = 0;
constexpr int kVisionSubsampling422 = 1;  // no decoder
constexpr int kVisionSubsampling444 = 2;

// VISION_INFO bits
constexpr int kVisionInfoOddField = 0x1;
constexpr int kVisionInfoInterlaced = 0x2;
constexpr int kVisionInfoAdaptive = 0x4;
constexpr int kVisionInfoLowQuality = 0x8;
