#pragma once
// Byte layout of the texture files, little-endian throughout.
#include <cstddef>
#include <cstdint>

// VIS: 'M', the type, s16 stored levels, s16 width, s16 height, then one u32
// file offset per stored level.
constexpr std::size_t kVisMagic = 0;  // 'M'
constexpr std::size_t kVisType = 1;   // 'I', 'A', 'S' (VISION pictures), 'B', 'C' (raw)
constexpr std::size_t kVisLevelCount = 2;
constexpr std::size_t kVisWidth = 4;
constexpr std::size_t kVisHeight = 6;
constexpr std::size_t kVisLevelOffsets = 8;
constexpr int kVisHeaderSize = 8;
constexpr char kVisMagicByte = 'M';

// A raw level (types B and C): s16 width, s16 height, s16 components (3 or
// 4), then the pixels as blue, green, red (, alpha) bytes.
constexpr std::size_t kVisRawWidth = 0;
constexpr std::size_t kVisRawHeight = 2;
constexpr std::size_t kVisRawComponents = 4;
constexpr std::size_t kVisRawPixels = 6;

// DDS: "DDS ", then the 124-byte surface description; levels from 128.
constexpr std::size_t kDdsMagic = 0;
constexpr std::size_t kDdsDescriptionSize = 4;  // 124
constexpr std::size_t kDdsFlags = 8;
constexpr std::size_t kDdsHeight = 12;
constexpr std::size_t kDdsWidth = 16;
constexpr std::size_t kDdsLinearSize = 20;
constexpr std::size_t kDdsMipMapCount = 28;
constexpr std::size_t kDdsPixelFormatSize = 76;  // 32
constexpr std::size_t kDdsPixelFormatFlags = 80;
constexpr std::size_t kDdsFourCC = 84;
constexpr std::size_t kDdsCaps = 108;
constexpr int kDdsHeaderSize = 128;
constexpr std::uint32_t kDdsDescriptionBytes = 124;
constexpr std::uint32_t kDdsPixelFormatBytes = 32;

// Flags at kDdsFlags.
constexpr std::uint32_t kDdsdCaps = 0x1;
constexpr std::uint32_t kDdsdHeight = 0x2;
constexpr std::uint32_t kDdsdWidth = 0x4;
constexpr std::uint32_t kDdsdPixelFormat = 0x1000;
constexpr std::uint32_t kDdsdMipMapCount = 0x20000;
constexpr std::uint32_t kDdsdLinearSize = 0x80000;
// At kDdsPixelFormatFlags: the four-character code is valid.
constexpr std::uint32_t kDdpfFourCC = 0x4;
// At kDdsCaps.
constexpr std::uint32_t kDdsCapsComplex = 0x8;
constexpr std::uint32_t kDdsCapsTexture = 0x1000;
constexpr std::uint32_t kDdsCapsMipMap = 0x400000;

// Bytes of one 4 x 4 block.
constexpr std::size_t kDxt1BlockSize = 8;
constexpr std::size_t kDxt35BlockSize = 16;
