/*
 * Answers size questions about Direct3D 8 pixel formats and converts pixels between those formats
 * and plain bytes. The pitch and row helpers build on the bits-per-pixel table and the block test,
 * so a caller can size an image as pitch times rows. EncodeColor packs one ARGB colour into a
 * format, while DecodeToRgba8 goes the other way for a whole image, handing 4x4 blocks to the DXT
 * decoders and unpacking other formats itself. The functions share no state and write into buffers
 * that the caller must have made large enough.
 */
#include "platform/d3d8/pixel_formats.h"

#include <cstring>

#include "platform/d3d8/d3d8.h"

namespace d3d8 {

bool IsBlockFormat(D3DFORMAT f) { return f == D3DFMT_DXT1 || f == D3DFMT_DXT3 || f == D3DFMT_DXT5; }

// Zero doubles as the answer for an unlisted format, which IsStorableFormat relies on. Adding a
// case here therefore also makes that format storable.
UINT FormatBitsPerPixel(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_R8G8B8:
      return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_INDEX32:
      return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_V8U8:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_INDEX16:
      return 16;
    case D3DFMT_A8:
    case D3DFMT_L8:
      return 8;
    case D3DFMT_DXT1:
      return 4;
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
      return 8;
    default:
      return 0;
  }
}

bool IsStorableFormat(D3DFORMAT f) { return FormatBitsPerPixel(f) != 0; }

// Block formats round the width up to whole blocks: a DXT1 row 5 pixels wide needs (5 + 3) / 4 = 2
// blocks, or 16 bytes. They can't use the last line, where DXT1's 4 bits / 8 would truncate to 0.
// Other rows are packed without padding, so 3 pixels of R8G8B8 take 9 bytes.
UINT FormatPitch(D3DFORMAT f, UINT width) {
  if (f == D3DFMT_DXT1) return ((width + 3) / 4) * 8;
  if (f == D3DFMT_DXT3 || f == D3DFMT_DXT5) return ((width + 3) / 4) * 16;
  return width * (FormatBitsPerPixel(f) / 8);
}

// Counts the rows that a pitch steps over, which are rows of blocks for DXT: a height of 5 gives
// 2.
UINT FormatRows(D3DFORMAT f, UINT height) { return IsBlockFormat(f) ? (height + 3) / 4 : height; }

// Writes one pixel at out, in the format's own byte size. Narrow channels keep their top bits
// without rounding, so one-bit alpha is set from 128 upwards.
void EncodeColor(D3DFORMAT f, D3DCOLOR c, BYTE* out) {
  DWORD a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  WORD w = 0;
  switch (f) {
    case D3DFMT_R8G8B8:
      out[0] = BYTE(b), out[1] = BYTE(g), out[2] = BYTE(r);
      return;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      std::memcpy(out, &c, 4);
      return;
    case D3DFMT_R5G6B5:
      w = WORD((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
      break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      w = WORD((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      w = WORD((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
      break;
    case D3DFMT_A2B10G10R10: {
      // Red sits in the lowest bits here, the reverse of the ARGB input. Scaling by 1023 / 255
      // maps 255 to the full 1023.
      DWORD v = (a >> 6) << 30 | (b * 1023 / 255) << 20 | (g * 1023 / 255) << 10 | (r * 1023 / 255);
      std::memcpy(out, &v, 4);
      return;
    }
    case D3DFMT_A8:
      out[0] = BYTE(a);
      return;
    case D3DFMT_L8:
      // Luminance is taken from green alone, with no weighting of red and blue.
      out[0] = BYTE(g);
      return;
    default: {
      UINT n = FormatBitsPerPixel(f) / 8;
      std::memset(out, 0, n);
      return;
    }
  }
  std::memcpy(out, &w, 2);
}

namespace {

// Scales a bits-wide value to 0..255, rounding to nearest: 16 in 5 bits gives (16 * 255 + 15) / 31
// = 132, and 31 gives 255.
inline BYTE Expand(DWORD v, int bits) {
  DWORD max = (1u << bits) - 1;
  return BYTE((v * 255 + max / 2) / max);
}

void Color565(WORD c, BYTE* out) {
  out[0] = Expand(c >> 11, 5);
  out[1] = Expand((c >> 5) & 63, 6);
  out[2] = Expand(c & 31, 5);
  out[3] = 255;
}

void DxtColors(const BYTE* block, BYTE out[64], bool dxt1) {
  WORD c0 = WORD(block[0] | block[1] << 8), c1 = WORD(block[2] | block[3] << 8);
  BYTE pal[4][4];
  Color565(c0, pal[0]);
  Color565(c1, pal[1]);
  // For DXT1 the order of the raw endpoints selects the mode: c0 > c1 gives four opaque colours,
  // while equal or ascending values give three plus a transparent one. DXT3 and DXT5 use four
  // colours whatever the order.
  if (!dxt1 || c0 > c1) {
    for (int i = 0; i < 3; ++i) {
      pal[2][i] = BYTE((2 * pal[0][i] + pal[1][i]) / 3);
      pal[3][i] = BYTE((pal[0][i] + 2 * pal[1][i]) / 3);
    }
    pal[2][3] = pal[3][3] = 255;
  } else {
    for (int i = 0; i < 3; ++i) pal[2][i] = BYTE((pal[0][i] + pal[1][i]) / 2), pal[3][i] = 0;
    pal[2][3] = 255;
    pal[3][3] = 0;  // one-bit alpha: transparent black
  }
  DWORD bits = DWORD(block[4]) | DWORD(block[5]) << 8 | DWORD(block[6]) << 16 | DWORD(block[7]) << 24;
  // Each texel takes two bits, lowest first, in row order from the top left.
  for (int i = 0; i < 16; ++i) std::memcpy(out + i * 4, pal[(bits >> (2 * i)) & 3], 4);
}

}  // namespace

void DecodeDxt1Block(const BYTE* block, BYTE out[64]) { DxtColors(block, out, true); }

void DecodeDxt3Block(const BYTE* block, BYTE out[64]) {
  // The colour half comes second in the block. It must be decoded first, because it fills alpha
  // with 255 that the loop below then replaces.
  DxtColors(block + 8, out, false);
  for (int i = 0; i < 16; ++i) {
    BYTE nib = BYTE((block[i / 2] >> ((i & 1) * 4)) & 15);
    // Multiplying by 17 repeats the nibble, so 0 stays 0 and 15 becomes 255.
    out[i * 4 + 3] = BYTE(nib * 17);
  }
}

void DecodeDxt5Block(const BYTE* block, BYTE out[64]) {
  DxtColors(block + 8, out, false);
  DWORD a0 = block[0], a1 = block[1];
  BYTE pal[8];
  pal[0] = BYTE(a0), pal[1] = BYTE(a1);
  // With a0 > a1 six steps lie between the endpoints: 255 and 0 give pal[2] = 6 * 255 / 7 = 218.
  // Otherwise there are four steps, and the last two entries are fixed at 0 and 255.
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) pal[i + 1] = BYTE(((7 - i) * a0 + i * a1) / 7);
  } else {
    for (int i = 1; i < 5; ++i) pal[i + 1] = BYTE(((5 - i) * a0 + i * a1) / 5);
    pal[6] = 0, pal[7] = 255;
  }
  // Sixteen 3-bit indices fill 48 bits and straddle byte borders, so they are gathered into one
  // integer first.
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= std::uint64_t(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i * 4 + 3] = pal[(bits >> (3 * i)) & 7];
}

// Fills out with width * height * 4 bytes of R, G, B, A, without row padding. The source pitch
// spans one row of blocks for DXT and one row of pixels otherwise.
void DecodeToRgba8(D3DFORMAT f, const BYTE* src, UINT pitch, UINT width, UINT height, BYTE* out) {
  if (IsBlockFormat(f)) {
    BYTE block[64];
    UINT bsize = f == D3DFMT_DXT1 ? 8 : 16;
    for (UINT by = 0; by < (height + 3) / 4; ++by) {
      for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
        const BYTE* b = src + by * pitch + bx * bsize;
        if (f == D3DFMT_DXT1)
          DecodeDxt1Block(b, block);
        else if (f == D3DFMT_DXT3)
          DecodeDxt3Block(b, block);
        else
          DecodeDxt5Block(b, block);
        // Edge blocks are clipped to the image: at width 5 the second block supplies only its
        // first column.
        for (UINT y = 0; y < 4 && by * 4 + y < height; ++y)
          for (UINT x = 0; x < 4 && bx * 4 + x < width; ++x)
            std::memcpy(out + ((by * 4 + y) * width + bx * 4 + x) * 4, block + (y * 4 + x) * 4, 4);
      }
    }
    return;
  }
  for (UINT y = 0; y < height; ++y) {
    const BYTE* row = src + std::size_t(y) * pitch;
    BYTE* o = out + std::size_t(y) * width * 4;
    for (UINT x = 0; x < width; ++x, o += 4) {
      WORD w;
      DWORD d;
      switch (f) {
        case D3DFMT_R8G8B8:
          o[0] = row[x * 3 + 2], o[1] = row[x * 3 + 1], o[2] = row[x * 3], o[3] = 255;
          break;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
          o[0] = row[x * 4 + 2], o[1] = row[x * 4 + 1], o[2] = row[x * 4];
          // The X byte carries no alpha, so it is ignored and the pixel made opaque.
          o[3] = f == D3DFMT_A8R8G8B8 ? row[x * 4 + 3] : 255;
          break;
        case D3DFMT_R5G6B5:
          std::memcpy(&w, row + x * 2, 2);
          Color565(w, o);
          break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
          std::memcpy(&w, row + x * 2, 2);
          o[0] = Expand((w >> 10) & 31, 5), o[1] = Expand((w >> 5) & 31, 5), o[2] = Expand(w & 31, 5);
          o[3] = f == D3DFMT_A1R5G5B5 ? ((w & 0x8000) ? 255 : 0) : 255;
          break;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
          std::memcpy(&w, row + x * 2, 2);
          o[0] = BYTE(((w >> 8) & 15) * 17), o[1] = BYTE(((w >> 4) & 15) * 17), o[2] = BYTE((w & 15) * 17);
          o[3] = f == D3DFMT_A4R4G4B4 ? BYTE((w >> 12) * 17) : 255;
          break;
        case D3DFMT_A2B10G10R10:
          std::memcpy(&d, row + x * 4, 4);
          // Dropping the two low bits turns 1023 into 255; two-bit alpha times 85 likewise spans 0
          // to 255.
          o[0] = BYTE((d & 1023) >> 2), o[1] = BYTE(((d >> 10) & 1023) >> 2),
          o[2] = BYTE(((d >> 20) & 1023) >> 2);
          o[3] = BYTE((d >> 30) * 85);
          break;
        case D3DFMT_X8L8V8U8:
          // U and V are signed; the bias keeps them in unsigned bytes for upload.
          o[0] = BYTE(row[x * 4] ^ 0x80), o[1] = BYTE(row[x * 4 + 1] ^ 0x80), o[2] = row[x * 4 + 2],
          o[3] = 255;
          break;
        case D3DFMT_V8U8:
          // Blue is set to full because this format has no luminance byte, giving the same channel
          // layout as X8L8V8U8.
          o[0] = BYTE(row[x * 2] ^ 0x80), o[1] = BYTE(row[x * 2 + 1] ^ 0x80), o[2] = 255, o[3] = 255;
          break;
        case D3DFMT_A8:
          o[0] = o[1] = o[2] = 255, o[3] = row[x];
          break;
        case D3DFMT_L8:
          o[0] = o[1] = o[2] = row[x], o[3] = 255;
          break;
        default:
          // Formats without a decoder, such as the depth ones, come out as opaque black.
          o[0] = o[1] = o[2] = 0, o[3] = 255;
          break;
      }
    }
  }
}

}  // namespace d3d8
