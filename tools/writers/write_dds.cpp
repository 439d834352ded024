/*
 * Compresses an image into 4 x 4 blocks and lays them out behind a DDS header, one level after
 * another. write_dds fills the header, cuts each level into blocks with Block, encodes them
 * through encode_dxt_block and halves the image for the next level. DXT3 and DXT5 blocks carry
 * eight alpha bytes before the eight colour bytes. EncodeColour proposes endpoint pairs and Fit
 * measures each, so the stored block has the least error among the pairs tried.
 */
#include "writers/write_dds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/little_endian.h"
#include "engine/texture_layout.h"

namespace writers {
namespace {

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { StoreLe32(&out[at], v); }

int Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Rounds to the nearest step instead of truncating: red 128 gives (128 * 31 + 127) / 255 = 16.
uint16_t To565(int r, int g, int b) {
  return uint16_t(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255));
}

// The top bits are repeated in the low ones so that the range keeps its ends: 31 becomes 248 | 7 =
// 255, and 0 stays 0.
void From565(uint16_t c, int rgb[3]) {
  int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  rgb[0] = (r << 3) | (r >> 2);
  rgb[1] = (g << 2) | (g >> 4);
  rgb[2] = (b << 3) | (b >> 2);
}

// The four-colour palette of two endpoints (c0 > c1), each pixel's nearest
// entry, and the summed squared error.
int Fit(const std::array<uint32_t, 16>& px, uint16_t c0, uint16_t c1, uint32_t* indices) {
  int p[4][3];
  From565(c0, p[0]);
  From565(c1, p[1]);
  for (int k = 0; k < 3; ++k) {
    p[2][k] = (2 * p[0][k] + p[1][k]) / 3;
    p[3][k] = (p[0][k] + 2 * p[1][k]) / 3;
  }
  // Equal endpoints put a DXT1 block in three-colour mode, where index 3 means black or
  // transparent. Index 0 is the endpoint itself in both modes, so it is the one entry used.
  const int entries = c0 == c1 ? 1 : 4;
  int total = 0;
  *indices = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0, best_d = 1 << 30;
    for (int j = 0; j < entries; ++j) {
      int d = 0;
      for (int k = 0; k < 3; ++k) {
        int e = Channel(px[i], 16 - 8 * k) - p[j][k];
        d += e * e;
      }
      if (d < best_d) best = j, best_d = d;
    }
    *indices |= uint32_t(best) << (2 * i);
    total += best_d;
  }
  return total;
}

uint16_t To565(uint32_t c) { return To565(Channel(c, 16), Channel(c, 8), Channel(c, 0)); }

// Colour part: of the candidate endpoint pairs, the one whose palette fits the
// block best. Candidates: the ends of the block's principal colour axis (which
// keeps two-colour blocks and gradients exact), every pair of its colours
// when it has few, and the bounding box's corners.
void EncodeColour(const std::array<uint32_t, 16>& px, uint8_t out[8]) {
  std::vector<uint16_t> colours;
  for (uint32_t c : px)
    if (std::find(colours.begin(), colours.end(), To565(c)) == colours.end()) colours.push_back(To565(c));
  std::vector<std::pair<uint16_t, uint16_t>> candidates;
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  double mean[3] = {};
  for (uint32_t c : px)
    for (int k = 0; k < 3; ++k) {
      int v = Channel(c, 16 - 8 * k);
      lo[k] = std::min(lo[k], v);
      hi[k] = std::max(hi[k], v);
      mean[k] += v / 16.0;
    }
  candidates.push_back({To565(hi[0], hi[1], hi[2]), To565(lo[0], lo[1], lo[2])});
  double cov[3][3] = {};
  for (uint32_t c : px)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        cov[a][b] += (Channel(c, 16 - 8 * a) - mean[a]) * (Channel(c, 16 - 8 * b) - mean[b]);
  // Power iteration: multiplying by the covariance matrix again and again turns the vector towards
  // the direction in which the colours spread most. Dividing by the largest component keeps the
  // values in range. A block of one colour has zero covariance, so the loop stops at once with the
  // axis still 1, 1, 1.
  double axis[3] = {1, 1, 1};
  for (int iter = 0; iter < 16; ++iter) {
    double next[3] = {};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) next[a] += cov[a][b] * axis[b];
    double n = std::max({std::abs(next[0]), std::abs(next[1]), std::abs(next[2])});
    if (n == 0) break;
    for (int a = 0; a < 3; ++a) axis[a] = next[a] / n;
  }
  // The pixels whose projections on the axis lie furthest apart become endpoints. They are colours
  // of the block itself, not points computed on the axis.
  uint32_t at_min = px[0], at_max = px[0];
  double min_t = 1e300, max_t = -1e300;
  for (uint32_t c : px) {
    double t = 0;
    for (int k = 0; k < 3; ++k) t += Channel(c, 16 - 8 * k) * axis[k];
    if (t < min_t) min_t = t, at_min = c;
    if (t > max_t) max_t = t, at_max = c;
  }
  candidates.push_back({To565(at_max), To565(at_min)});
  // Eight colours give 36 pairs, counting each colour with itself; sixteen would give 136, and
  // each pair costs a full Fit.
  if (colours.size() <= 8)
    for (size_t i = 0; i < colours.size(); ++i)
      for (size_t j = i; j < colours.size(); ++j) candidates.push_back({colours[i], colours[j]});
  uint16_t c0 = 0, c1 = 0;
  uint32_t indices = 0;
  int best = -1;
  for (auto [a, b] : candidates) {
    // The larger endpoint first selects four-colour mode in DXT1, which is the palette Fit
    // assumes. The swap has to come before Fit, since the indices depend on the order of the
    // endpoints.
    if (a < b) std::swap(a, b);
    uint32_t idx;
    const int e = Fit(px, a, b, &idx);
    if (best < 0 || e < best) best = e, c0 = a, c1 = b, indices = idx;
  }
  out[0] = uint8_t(c0);
  out[1] = uint8_t(c0 >> 8);
  out[2] = uint8_t(c1);
  out[3] = uint8_t(c1 >> 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(indices >> (8 * i));
}

void EncodeExplicitAlpha(const std::array<uint32_t, 16>& px, uint8_t out[8]) {
  for (int i = 0; i < 8; ++i) {
    // Rounds to the 4-bit value that decodes nearest when multiplied by 17: alpha 128 gives 136 /
    // 17 = 8, which decodes to 136. The even pixel takes the low nibble.
    int a0 = (Channel(px[2 * i], 24) + 8) / 17, a1 = (Channel(px[2 * i + 1], 24) + 8) / 17;
    out[i] = uint8_t(a0 | a1 << 4);
  }
}

void EncodeInterpolatedAlpha(const std::array<uint32_t, 16>& px, uint8_t out[8]) {
  int lo = 255, hi = 0;
  for (uint32_t c : px) {
    lo = std::min(lo, Channel(c, 24));
    hi = std::max(hi, Channel(c, 24));
  }
  out[0] = uint8_t(hi);
  out[1] = uint8_t(lo);
  int pal[8] = {hi, lo};
  // Storing hi before lo selects the mode with six values in between. For 255 and 0 they are 218,
  // 182, 145, 109, 72 and 36.
  for (int j = 1; j < 7; ++j) pal[j + 1] = ((7 - j) * hi + j * lo) / 7;
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int a = Channel(px[i], 24), best = 0, best_d = 1 << 30;
    // With hi equal to lo the format switches to its other mode, where entries 6 and 7 mean 0 and
    // 255. Index 0 stands for hi in both modes, so the search is skipped.
    if (hi != lo)
      for (int j = 0; j < 8; ++j) {
        int d = std::abs(a - pal[j]);
        if (d < best_d) best = j, best_d = d;
      }
    bits |= uint64_t(best) << (3 * i);
  }
  for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
}

// Coordinates past the edge are clamped, which repeats the last column and row. A 2 x 2 or 1 x 1
// level therefore still fills a whole block.
std::array<uint32_t, 16> Block(const Image& img, int bx, int by) {
  std::array<uint32_t, 16> px{};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      px[4 * y + x] = img.at(std::min(img.width - 1, bx + x), std::min(img.height - 1, by + y));
  return px;
}

}  // namespace

std::vector<uint8_t> encode_dxt_block(const std::array<uint32_t, 16>& pixels, Dxt code) {
  std::vector<uint8_t> out(code == Dxt::dxt1 ? kDxt1BlockSize : kDxt35BlockSize);
  uint8_t* colour = out.data();
  if (code == Dxt::dxt3) EncodeExplicitAlpha(pixels, out.data()), colour += 8;
  if (code == Dxt::dxt5) EncodeInterpolatedAlpha(pixels, out.data()), colour += 8;
  EncodeColour(pixels, colour);
  return out;
}

std::vector<uint8_t> write_dds(const Image& top, Dxt code, int levels, int stored_mip_count) {
  std::vector<uint8_t> out(kDdsHeaderSize, 0);
  std::memcpy(&out[kDdsMagic], "DDS ", 4);
  Put32(out, kDdsDescriptionSize, kDdsDescriptionBytes);
  Put32(out, kDdsFlags,
        kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPixelFormat | kDdsdMipMapCount | kDdsdLinearSize);
  Put32(out, kDdsHeight, uint32_t(top.height));
  Put32(out, kDdsWidth, uint32_t(top.width));
  size_t block = code == Dxt::dxt1 ? kDxt1BlockSize : kDxt35BlockSize;
  Put32(out, kDdsLinearSize, uint32_t(std::max(1, top.width / 4) * std::max(1, top.height / 4) * block));
  // An override changes this header field alone; the data that follows still holds `levels`
  // levels.
  Put32(out, kDdsMipMapCount, uint32_t(stored_mip_count >= 0 ? stored_mip_count : levels));
  Put32(out, kDdsPixelFormatSize, kDdsPixelFormatBytes);
  Put32(out, kDdsPixelFormatFlags, kDdpfFourCC);
  std::memcpy(&out[kDdsFourCC], code == Dxt::dxt1 ? "DXT1" : code == Dxt::dxt3 ? "DXT3" : "DXT5", 4);
  Put32(out, kDdsCaps, kDdsCapsTexture | (levels > 1 ? kDdsCapsComplex | kDdsCapsMipMap : 0));
  Image level = top;
  for (int l = 0; l < levels; ++l) {
    for (int by = 0; by < level.height; by += 4)
      for (int bx = 0; bx < level.width; bx += 4) {
        std::vector<uint8_t> b = encode_dxt_block(Block(level, bx, by), code);
        out.insert(out.end(), b.begin(), b.end());
      }
    level = half_image(level);
  }
  return out;
}

bool write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".tmp";
  {
    // The stream lives in its own scope so that the file is closed before the rename, which
    // Windows can refuse for an open file.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (!ec) return true;
  std::filesystem::remove(tmp, ec);
  return false;
}

}  // namespace writers
