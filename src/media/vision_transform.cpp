/*
 * Turns coefficient blocks into samples with an integer inverse DCT and converts macroblocks of Y,
 * U and V samples into pixels. VisionSetOutput has to run first: it records the format in gOut and
 * fills the lookup tables used for conversion. The two writers spread their samples over an Area
 * with one Y, U and V per pixel, and WriteArea then converts that area line by line; with no
 * output format they return without storing a byte.
 */
#include "media/vision_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/vision_picture.h"

namespace {

// Products of the integer butterflies with 8-bit constants. A broken picture
// can carry coefficients far beyond the 16-bit range, so the arithmetic runs
// on 64 bits; for any real picture the results are those of 32 bits.
inline std::int64_t Mul(std::int64_t a, int k) { return (a * k) >> 8; }

// One 8-point inverse DCT pass over a row or a column, chosen by the steps. The constants are in
// 256ths, so 362 stands for 1.414 and 473 for 1.848. The scale factors this factorisation leaves
// out must already be in the coefficients.
void Butterflies(const std::int64_t* in, std::ptrdiff_t step, std::int64_t* out, std::ptrdiff_t outStep,
                 int shift) {
  std::int64_t i0 = in[0], i1 = in[step], i2 = in[2 * step], i3 = in[3 * step];
  std::int64_t i4 = in[4 * step], i5 = in[5 * step], i6 = in[6 * step], i7 = in[7 * step];
  // With the first input alone, the full computation gives i0 eight times as well. Limited to
  // shift 0, since the copy does not shift.
  if (shift == 0 && (i1 | i2 | i3 | i4 | i5 | i6 | i7) == 0) {
    for (int r = 0; r < 8; ++r) out[r * outStep] = i0;
    return;
  }
  std::int64_t t10 = i0 + i4, t11 = i0 - i4, t13 = i2 + i6;
  std::int64_t t12 = Mul(i2 - i6, 362) - t13;
  std::int64_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
  std::int64_t z13 = i5 + i3, z10 = i5 - i3, z11 = i1 + i7, z12 = i1 - i7;
  std::int64_t o7 = z11 + z13;
  std::int64_t u11 = Mul(z11 - z13, 362);
  std::int64_t z5 = Mul(z10 + z12, 473);
  std::int64_t u10 = Mul(z12, 277) - z5;
  std::int64_t u12 = Mul(z10, -669) + z5;
  std::int64_t o6 = u12 - o7, o5 = u11 - o6, o4 = u10 + o5;
  // Outputs k and 7 - k share an even and an odd term with opposite signs; o4 enters with its sign
  // reversed, so its sum belongs to output 4.
  const std::int64_t r[8] = {e0 + o7, e1 + o6, e2 + o5, e3 - o4, e3 + o4, e2 - o5, e1 - o6, e0 - o7};
  for (int k = 0; k < 8; ++k) out[k * outStep] = r[k] >> shift;
}

struct Tables {
  int format = kVisionModeNone;
  bool fast = false;
  // Channel tables over the index -128..383, clamped and packed.
  std::uint16_t red[512], green[512], blue[512];
  std::int16_t rv[256], gu[256], gv[256], bu[256];
};
Tables gOut;

constexpr int kDither[4][4] = {{7, 3, 6, 2}, {1, 5, 0, 4}, {6, 2, 7, 3}, {0, 4, 1, 5}};

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline int ChromaIndex(std::int32_t c) { return c < 0 ? 0 : c > 255 ? 255 : int(c); }
inline int ChannelIndex(std::int32_t i) { return (i < -128 ? -128 : i > 383 ? 383 : int(i)) + 128; }
// k is in units of 1/16384, so 22970 means 1.402. The shift rounds down: chroma 0 gives -180,
// where the rounded rv table holds -179.
inline int FastOffset(int c, int k) { return ((c - 128) * k) >> 14; }

inline void Store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

// The pixels of an area, each with its own Y and chroma samples.
struct Area {
  int width, height;
  std::int32_t y[16][16], u[16][16], v[16][16];
};

void WriteArea(const Area& a, std::uint8_t* at, std::ptrdiff_t pitch, int pictureX, int pictureY) {
  const Tables& t = gOut;
  for (int row = 0; row < a.height; ++row) {
    std::uint8_t* line = at + row * pitch;
    // Taken from the picture position, so the dither pattern runs on across macroblock borders.
    int dr = (pictureY + row) & 3;
    switch (t.format) {
      case kVisionModeRgb555:
      case kVisionModeRgb565: {
        bool g6 = t.format == kVisionModeRgb565;
        for (int x = 0; x < a.width; ++x) {
          std::uint16_t px;
          if (!t.fast) {
            std::int32_t Y = a.y[row][x];
            int U = ChromaIndex(a.u[row][x]), V = ChromaIndex(a.v[row][x]);
            px = std::uint16_t(t.red[ChannelIndex(Y + t.rv[V])] |
                               t.green[ChannelIndex(Y + t.gu[U] + t.gv[V])] |
                               t.blue[ChannelIndex(Y + t.bu[U])]);
          } else {
            // Clamping Y before chroma is added changes out-of-range samples: Y 300 with V 0 gives
            // 255 - 180 = 75 before dither, while the tables use 300 - 179 = 121.
            int Y = Clamp255(a.y[row][x]), U = Clamp255(a.u[row][x]), V = Clamp255(a.v[row][x]);
            int d = kDither[dr][(pictureX + x) & 3];
            // Dither adds 0 to 7 before three bits are dropped: at neutral chroma, Y 100 becomes
            // 12 or 13 depending on the pixel.
            int r = Clamp255(Y + d + FastOffset(V, 22970)) >> 3;
            int g = Clamp255(Y + d + FastOffset(U, -5638) + FastOffset(V, -11700)) >> (g6 ? 2 : 3);
            int b = Clamp255(Y + d + FastOffset(U, 29032)) >> 3;
            px = std::uint16_t(g6 ? (r << 11 | g << 5 | b) : (r << 10 | g << 5 | b));
          }
          Store16(line + 2 * x, px);
        }
        break;
      }
      case kVisionModeRgb32:
        for (int x = 0; x < a.width; ++x) {
          int Y = Clamp255(a.y[row][x]), U = Clamp255(a.u[row][x]), V = Clamp255(a.v[row][x]);
          std::uint8_t* p = line + 4 * x;
          p[0] = std::uint8_t(Clamp255(Y + FastOffset(U, 29032)));
          p[1] = std::uint8_t(Clamp255(Y + FastOffset(U, -5638) + FastOffset(V, -11700)));
          p[2] = std::uint8_t(Clamp255(Y + FastOffset(V, 22970)));
          p[3] = std::uint8_t(Y);
        }
        break;
      case kVisionModeUyvy:
      case kVisionModeYuyv:
        // Each pair of pixels takes the chroma of its left pixel. That loses nothing after the
        // 4:1:1 writer, where both pixels hold the same chroma.
        for (int x = 0; x + 1 < a.width; x += 2) {
          std::uint8_t y0 = std::uint8_t(Clamp255(a.y[row][x])), y1 = std::uint8_t(Clamp255(a.y[row][x + 1]));
          std::uint8_t u = std::uint8_t(Clamp255(a.u[row][x])), v = std::uint8_t(Clamp255(a.v[row][x]));
          std::uint8_t* p = line + 2 * x;
          if (t.format == kVisionModeUyvy) {
            p[0] = u, p[1] = y0, p[2] = v, p[3] = y1;
          } else {
            p[0] = y0, p[1] = u, p[2] = y1, p[3] = v;
          }
        }
        break;
      default:
        return;
    }
  }
}

}  // namespace

void VisionInverseDct(const std::int32_t* coefficients, std::int32_t* samples, int fractionBits) {
  std::int64_t in[64], work[64], out[64];
  for (int n = 0; n < 64; ++n) in[n] = coefficients[n];
  for (int x = 0; x < 8; ++x) Butterflies(in + x, 8, work + x, 8, 0);
  // The second pass removes the three scale bits and any fraction bits. A lone first coefficient
  // of 1024 gives 1024 down column 0, then 1024 >> 3 = 128 in every sample when fractionBits is 0.
  for (int y = 0; y < 8; ++y) Butterflies(work + 8 * y, 1, out + 8 * y, 1, 3 + fractionBits);
  // Far outside 0..255 every converter clamps alike; the bound keeps the
  // converters' sums of sample and chroma offset in range.
  constexpr std::int64_t kBound = std::int64_t(1) << 24;
  for (int n = 0; n < 64; ++n) samples[n] = std::int32_t(std::clamp(out[n], -kBound, kBound));
}

int VisionOutputBytesPerPixel(int format) {
  switch (format) {
    case kVisionModeRgb555:
    case kVisionModeRgb565:
    case kVisionModeUyvy:
    case kVisionModeYuyv:
      return 2;
    case kVisionModeRgb32:
      return 4;
    default:
      return 0;
  }
}

void VisionSetOutput(int format, bool fast) {
  Tables& t = gOut;
  t.format = format;
  t.fast = fast;
  VisionSetFastOutput(format);
  bool g6 = format == kVisionModeRgb565;
  for (int i = -128; i < 384; ++i) {
    int c = Clamp255(i);
    // Entries are already in their bit positions, so the writer just ORs three of them. For 565,
    // index value 100 gives red 100 * 31 / 255 = 12, and anything from 255 up gives 31.
    t.red[i + 128] = std::uint16_t((c * 31 / 255) << (g6 ? 11 : 10));
    t.green[i + 128] = std::uint16_t((c * (g6 ? 63 : 31) / 255) << 5);
    t.blue[i + 128] = std::uint16_t(c * 31 / 255);
  }
  for (int c = 0; c < 256; ++c) {
    t.rv[c] = std::int16_t(std::lround(1.402 * (c - 128)));
    t.gu[c] = std::int16_t(std::lround(-0.34414 * (c - 128)));
    t.gv[c] = std::int16_t(std::lround(-0.71414 * (c - 128)));
    t.bu[c] = std::int16_t(std::lround(1.772 * (c - 128)));
  }
}

void VisionWriteMacroblock411(const VisionMacroblock& mb, std::uint8_t* at, std::ptrdiff_t pitch,
                              int pictureX, int pictureY) {
  if (VisionOutputBytesPerPixel(gOut.format) == 0) return;
  static Area a;
  a.width = a.height = 16;
  for (int row = 0; row < 16; ++row)
    for (int x = 0; x < 16; ++x) {
      // Blocks lie left to right, then top to bottom, and each chroma sample covers 2 x 2 pixels.
      // Row 9, x 3 takes sample 11 of block 2 and chroma sample 33.
      int block = (row >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0);
      a.y[row][x] = mb.y[block][(row & 7) * 8 + (x & 7)];
      a.u[row][x] = mb.u[(row >> 1) * 8 + (x >> 1)];
      a.v[row][x] = mb.v[(row >> 1) * 8 + (x >> 1)];
    }
  WriteArea(a, at, pitch, pictureX, pictureY);
}

void VisionWriteBlock444(const std::int32_t* y, const std::int32_t* u, const std::int32_t* v,
                         std::uint8_t* at, std::ptrdiff_t pitch, int pictureX, int pictureY) {
  if (VisionOutputBytesPerPixel(gOut.format) == 0) return;
  static Area a;
  a.width = a.height = 8;
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 8; ++x) {
      a.y[row][x] = y[row * 8 + x];
      a.u[row][x] = u[row * 8 + x];
      a.v[row][x] = v[row * 8 + x];
    }
  WriteArea(a, at, pitch, pictureX, pictureY);
}
