#pragma once
// Pixel layouts of the formats the device stores, and conversions to RGBA8.
#include <cstdint>
#include <span>

#include "platform/d3d8/d3d8_types.h"

namespace d3d8 {

bool IsBlockFormat(D3DFORMAT format);
bool IsStorableFormat(D3DFORMAT format);

// One texel of `format` from a D3DCOLOR, written to `out` (FormatBitsPerPixel / 8 bytes).
void EncodeColor(D3DFORMAT format, D3DCOLOR color, BYTE* out);

// Rows of `format` (top first, `pitch` bytes apart) to tightly packed RGBA8,
// width x height texels. Formats without alpha read as opaque; X8L8V8U8 keeps
// its signed U and V as bytes biased by 128 in red and green, luminance in blue.
void DecodeToRgba8(D3DFORMAT format, const BYTE* src, UINT pitch, UINT width, UINT height, BYTE* out);

// The DXT block decoders, one 4x4 block to 16 RGBA8 texels.
void DecodeDxt1Block(const BYTE* block, BYTE out[64]);
void DecodeDxt3Block(const BYTE* block, BYTE out[64]);
void DecodeDxt5Block(const BYTE* block, BYTE out[64]);

}  // namespace d3d8
