/*
 * Encodes an image as a VIS3 picture: colour conversion, DCT and quantisation per macroblock, then
 * variable-length codes. write_vision works in two passes, because the code tables stand before
 * the macroblocks in the stream and depend on the coefficients of all of them. The first pass
 * gathers quantised blocks, the second writes them through VisionBitWriter, and vision_picture
 * adds the header. Both passes must choose between short code and escape in the same way.
 */
#include "writers/write_vision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>

#include "core/little_endian.h"
#include "media/vision_entropy.h"
#include "media/vision_picture.h"

namespace writers {
namespace {

// The code sits in the low `length` bits and is sent highest bit first.
struct Code {
  uint32_t bits;
  int length;
};

// Indexed by the bit length of the DC difference, 0 to 8; luma and chroma have their own sets.
constexpr Code kDcLuma[9] = {{0b010, 3}, {0b011, 3},  {0b100, 3},   {0b00, 2},   {0b101, 3},
                             {0b110, 3}, {0b1110, 4}, {0b11110, 5}, {0b11111, 5}};
constexpr Code kDcChroma[9] = {{0b00, 2},    {0b01, 2},     {0b10, 2},      {0b110, 3},    {0b1110, 4},
                               {0b11110, 5}, {0b111110, 6}, {0b1111110, 7}, {0b1111111, 7}};

// Fixed codes for the commonest coefficient values. Chroma has none for +2 and -3, so those take
// the escape path.
struct ShortCodes {
  Code zero, minus1, plus1, minus2, plus2, minus3, end, escape;  // length 0: none
};
constexpr ShortCodes kAcLuma = {{0b0, 1},    {0b100, 3},   {0b101, 3},  {0b1100, 4},
                                {0b1101, 4}, {0b11110, 5}, {0b1110, 4}, {0b11111, 5}};
constexpr ShortCodes kAcChroma = {{0b00, 2}, {0b10, 2}, {0b01, 2},  {0b1110, 4},
                                  {0, 0},    {0, 0},    {0b110, 3}, {0b1111, 4}};

// Entries 0 to 15 code a difference between table lengths, entry 16 a run of zeros; put_table
// relies on this order.
constexpr uint8_t kLengthCodeLengths[17] = {2, 2, 3, 4, 8, 8, 9, 9, 8, 8, 8, 8, 8, 5, 4, 3, 4};

// Gives codes of equal length consecutive values in symbol order, so the lengths alone describe
// the table. Lengths 1, 2, 2 give 0, 10, 11. No length may exceed 15.
std::vector<Code> CanonicalCodes(const uint8_t* lengths, int n) {
  int count[16] = {};
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  // Unused symbols must not take up code space.
  count[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int len = 1; len <= 15; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<Code> codes(n, Code{0, 0});
  for (int i = 0; i < n; ++i)
    if (lengths[i] != 0) codes[i] = {next[lengths[i]]++, lengths[i]};
  return codes;
}

// Huffman code lengths of at most 15 bits; symbols never used get 0.
std::vector<uint8_t> HuffmanLengths(std::vector<uint64_t> freq) {
  const int n = int(freq.size());
  std::vector<uint8_t> lengths(n, 0);
  for (;;) {
    struct Node {
      uint64_t weight;
      int left, right;
    };
    std::vector<Node> nodes;
    using Entry = std::pair<uint64_t, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (int s = 0; s < n; ++s)
      if (freq[s] != 0) {
        queue.push({freq[s], int(nodes.size())});
        // A negative left marks a leaf and holds -1 - symbol, so symbol 0 stays distinct from node
        // 0.
        nodes.push_back({freq[s], -1 - s, -1});
      }
    if (nodes.empty()) return lengths;
    // A lone symbol would sit at depth 0, which means unused, so it gets one bit.
    if (nodes.size() == 1) {
      lengths[-1 - nodes[0].left] = 1;
      return lengths;
    }
    while (queue.size() > 1) {
      auto [wa, a] = queue.top();
      queue.pop();
      auto [wb, b] = queue.top();
      queue.pop();
      queue.push({wa + wb, int(nodes.size())});
      nodes.push_back({wa + wb, a, b});
    }
    int deepest = 0;
    std::function<void(int, int)> walk = [&](int node, int depth) {
      if (nodes[node].left < 0) {
        lengths[-1 - nodes[node].left] = uint8_t(std::min(depth, 255));
        deepest = std::max(deepest, depth);
        return;
      }
      walk(nodes[node].left, depth + 1);
      walk(nodes[node].right, depth + 1);
    };
    walk(queue.top().second, 0);
    if (deepest <= 15) return lengths;
    // Halving evens out the weights and makes the next tree shallower; rounding up keeps every
    // used symbol above 0.
    for (auto& f : freq)
      if (f != 0) f = (f + 1) / 2;
  }
}

// Takes 64 samples row by row and returns coefficients with the horizontal frequency in the low
// index. With this scaling a flat block of value 100 gives 800 in out[0].
void ForwardDct(const double* block, double* out) {
  // The cosines once; each product is formed in the same order as the plain
  // formula, so the coefficients do not change by a bit.
  static const auto cosines = [] {
    const double pi = 3.14159265358979323846;
    std::array<double, 64> c{};
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x) c[size_t(u * 8 + x)] = std::cos((2 * x + 1) * u * pi / 16);
    return c;
  }();
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double sum = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) sum += block[y * 8 + x] * cosines[size_t(u * 8 + x)] * cosines[size_t(v * 8 + y)];
      double cu = u == 0 ? 1 / std::sqrt(2.0) : 1, cv = v == 0 ? 1 / std::sqrt(2.0) : 1;
      out[v * 8 + u] = 0.25 * cu * cv * sum;
    }
}

// One quantised 8 x 8 block. The DC is kept as an absolute level here; the difference is formed
// only on writing.
struct Block {
  bool luma;
  int dc;      // D
  int ac[64];  // scan order, 1..63
};

// A skipped macroblock has no blocks, and `select` tells whether its table index is written.
struct Macroblock {
  bool select;
  int index;
  bool skip;
  std::vector<Block> blocks;
};

// Number of bits in the magnitude: 0 gives 0, 5 gives 3, 255 gives 8.
int Category(int magnitude) {
  int c = 0;
  while (magnitude > 0) ++c, magnitude >>= 1;
  return c;
}

// Smallest two's complement width from 6 to 14 that holds v: 63 needs 7 bits, 64 needs 8.
int LiteralBits(int v) {
  for (int n = 6; n < 14; ++n)
    if (v >= -(1 << (n - 1)) && v < (1 << (n - 1))) return n;
  return 14;
}

const Code* ShortCode(const ShortCodes& t, int v) {
  const Code* c = nullptr;
  switch (v) {
    case 0:
      c = &t.zero;
      break;
    case -1:
      c = &t.minus1;
      break;
    case 1:
      c = &t.plus1;
      break;
    case -2:
      c = &t.minus2;
      break;
    case 2:
      c = &t.plus2;
      break;
    case -3:
      c = &t.minus3;
      break;
  }
  // A null result sends the caller to the escape code, for values outside the table as well as for
  // empty entries.
  return c != nullptr && c->length != 0 ? c : nullptr;
}

// Values from -59 to 59 map to symbols 0 to 118. Larger ones get a symbol for their width: 60
// needs 7 bits and becomes 120, and the value itself follows as raw bits.
int EscapeSymbol(int v) { return v >= -59 && v <= 59 ? v + 59 : LiteralBits(v) + 113; }

}  // namespace

// Sends bits highest first into 16-bit words stored low byte first, so 16 bits of 0x1234 come out
// as 0x34 0x12.
void VisionBitWriter::put(uint32_t bits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    word_ = (word_ << 1) | ((bits >> i) & 1);
    if (++used_ == 16) {
      bytes_.push_back(uint8_t(word_));
      bytes_.push_back(uint8_t(word_ >> 8));
      word_ = 0;
      used_ = 0;
    }
  }
}

// Writes a table as a 12-bit count, then coded differences and zero runs. A run leaves `previous`
// alone, so lengths 3, 0, 0, 2 become difference 3, a run of 2, and 15, which is -1 modulo 16.
void VisionBitWriter::put_table(const std::vector<uint8_t>& lengths) {
  static const std::vector<Code> codes = CanonicalCodes(kLengthCodeLengths, 17);
  put(uint32_t(lengths.size()), 12);
  int previous = 0;
  for (size_t i = 0; i < lengths.size();) {
    if (lengths[i] == 0) {
      size_t run = 1;
      while (run < 31 && i + run < lengths.size() && lengths[i + run] == 0) ++run;
      put(codes[16].bits, codes[16].length);
      put(uint32_t(run), 5);
      i += run;
    } else {
      int delta = (lengths[i] - previous) & 15;
      put(codes[delta].bits, codes[delta].length);
      previous = lengths[i];
      ++i;
    }
  }
}

std::vector<uint8_t> VisionBitWriter::finish() {
  // Pads with zero bits, since only full 16-bit words reach the byte list.
  if (used_ != 0) put(0, 16 - used_);
  return bytes_;
}

// Full-range conversion that ignores alpha; any grey gives 128 for cb and cr, and white gives y
// 255.
void vision_ycbcr(uint32_t argb, double* y, double* cb, double* cr) {
  double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  *y = 0.299 * r + 0.587 * g + 0.114 * b;
  *cb = -0.168736 * r - 0.331264 * g + 0.5 * b + 128;
  *cr = 0.5 * r - 0.418688 * g - 0.081312 * b + 128;
}

std::vector<uint8_t> vision_picture(int width, int height, int subsampling, int info,
                                    const std::vector<uint8_t>& payload, uint32_t frame_size) {
  std::vector<uint8_t> out(kVisionHeaderSize + payload.size(), 0);
  std::copy(payload.begin(), payload.end(), out.begin() + kVisionHeaderSize);
  std::memcpy(&out[kVisionIdOffset], "VIS3", 4);
  // A nonzero frame_size replaces the real length of header and payload.
  StoreLe32(&out[kVisionFrameSizeOffset], frame_size != 0 ? frame_size : uint32_t(out.size()));
  StoreLe16(&out[kVisionWidthOffset], uint16_t(width));
  StoreLe16(&out[kVisionHeightOffset], uint16_t(height));
  out[kVisionSubsamplingOffset] = uint8_t(subsampling);
  out[kVisionInfoOffset] = uint8_t(info);
  return out;
}

std::vector<uint8_t> write_vision(const Image& image, const VisionOptions& o) {
  const bool adaptive = (o.info & kVisionInfoAdaptive) != 0;
  const bool s444 = o.subsampling == kVisionSubsampling444;
  const uint8_t* scan = (o.info & kVisionInfoInterlaced) ? kVisionAlternateScan : kVisionZigZag;
  const uint8_t* scale = (o.info & kVisionInfoLowQuality) ? kVisionNonLinearScale : kVisionLinearScale;
  const int size = s444 ? 8 : 16;
  // Rounds up so that a partial macroblock is coded too: 20 pixels at size 16 take 2 columns.
  const int columns = (image.width + size - 1) / size, rows = (image.height + size - 1) / size;

  std::vector<uint8_t> lumaQ(64, uint8_t(o.luma_q)), chromaQ(64, uint8_t(o.chroma_q));
  // A table given in full replaces the flat one; any other length is ignored.
  if (o.luma_table.size() == 64) lumaQ = o.luma_table;
  if (o.chroma_table.size() == 64) chromaQ = o.chroma_table;
  // Derives the quantiser from the table index: below 32 the intra matrix is scaled, from 33 up a
  // flat 16, with the scale table read from its start again. Matrix value 16 at scale 8 gives (128
  // + 8) >> 4 = 8.
  auto adaptiveQ = [&](int index) {
    std::vector<uint8_t> q(64);
    bool intra = index < 32;
    int s = scale[intra ? index : index - 33];
    q[0] = 8;
    for (int n = 1; n < 64; ++n)
      q[n] = uint8_t(std::clamp(((intra ? kVisionIntraMatrix[n] : 16) * s + 8) >> 4, 1, 255));
    return q;
  };

  auto sample = [&](int plane, int x, int y) {
    // Blocks that reach past the picture repeat its edge pixels.
    x = std::clamp(x, 0, std::max(image.width - 1, 0));
    y = std::clamp(y, 0, std::max(image.height - 1, 0));
    double c[3];
    vision_ycbcr(image.at(x, y), &c[0], &c[1], &c[2]);
    return c[plane];
  };
  auto quantise = [&](const double* pixels, bool luma, const std::vector<uint8_t>& q) {
    double f[64];
    ForwardDct(pixels, f);
    // The DC always divides by 8, whatever the table says, which makes it the mean of the block.
    Block b{luma, std::clamp(int(std::lround(f[0] / 8)), 0, 255), {}};
    for (int k = 1; k < 64; ++k) {
      // q and f are in natural order, ac in scan order; a zero divisor drops the coefficient.
      int n = scan[k];
      b.ac[k] = q[n] == 0 ? 0 : std::clamp(int(std::lround(f[n] / q[n])), -8192, 8191);
    }
    return b;
  };

  std::vector<Macroblock> mbs;
  int previous = -1;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      size_t m = mbs.size();
      // A list shorter than the picture repeats its last index, and an empty one means index 1.
      int index = m < o.indices.size() ? o.indices[m] : (o.indices.empty() ? 1 : o.indices.back());
      if (!adaptive) index = previous = 1;
      // `previous` starts at -1, so the first macroblock of an adaptive picture sends its index
      // even without always_select.
      Macroblock mb{adaptive && (o.always_select || index != previous),
                    index,
                    adaptive && VisionIsSkipTable(index),
                    {}};
      previous = index;
      if (!mb.skip) {
        std::vector<uint8_t> lq = adaptive ? adaptiveQ(index) : lumaQ;
        std::vector<uint8_t> cq = adaptive ? lq : chromaQ;
        int x0 = column * size, y0 = row * size;
        double px[64];
        for (int b = 0; b < (s444 ? 1 : 4); ++b) {
          // Four luma blocks go left to right, then top to bottom; one is enough for 4:4:4.
          int bx = x0 + (b & 1) * 8, by = y0 + (b >> 1) * 8;
          for (int i = 0; i < 64; ++i) px[i] = sample(0, bx + (i & 7), by + (i >> 3));
          mb.blocks.push_back(quantise(px, true, lq));
        }
        for (int plane = 1; plane <= 2; ++plane) {
          for (int i = 0; i < 64; ++i) {
            int x = i & 7, y = i >> 3;
            if (s444) {
              px[i] = sample(plane, x0 + x, y0 + y);
            } else {
              // Halved chroma is the mean of each 2 x 2 group of pixels, so one 8 x 8 block spans
              // the whole macroblock.
              px[i] = (sample(plane, x0 + 2 * x, y0 + 2 * y) + sample(plane, x0 + 2 * x + 1, y0 + 2 * y) +
                       sample(plane, x0 + 2 * x, y0 + 2 * y + 1) +
                       sample(plane, x0 + 2 * x + 1, y0 + 2 * y + 1)) /
                      4;
            }
          }
          mb.blocks.push_back(quantise(px, false, cq));
        }
      }
      mbs.push_back(std::move(mb));
    }

  // The dynamic codes from the escapes the blocks will need.
  std::vector<uint64_t> lumaFreq(kVisionAcSymbols, 0), chromaFreq(kVisionAcSymbols, 0);
  for (const Macroblock& mb : mbs)
    for (const Block& b : mb.blocks)
      for (int k = 1; k < 64; ++k)
        if (b.ac[k] != 0 && ShortCode(b.luma ? kAcLuma : kAcChroma, b.ac[k]) == nullptr)
          ++(b.luma ? lumaFreq : chromaFreq)[EscapeSymbol(b.ac[k])];
  std::vector<uint8_t> lumaLengths = HuffmanLengths(lumaFreq), chromaLengths = HuffmanLengths(chromaFreq);
  std::vector<Code> lumaCodes = CanonicalCodes(lumaLengths.data(), kVisionAcSymbols);
  std::vector<Code> chromaCodes = CanonicalCodes(chromaLengths.data(), kVisionAcSymbols);

  VisionBitWriter w;
  w.put_table(lumaLengths);
  w.put_table(chromaLengths);
  // Each plane predicts its DC from its own previous block, starting at mid-level; skipped
  // macroblocks leave the predictors as they are.
  int dc[3] = {128, 128, 128};
  for (const Macroblock& mb : mbs) {
    if (adaptive) {
      w.put(mb.select ? 1 : 0, 1);
      if (mb.select) w.put(uint32_t(mb.index), 6);
    }
    for (size_t i = 0; i < mb.blocks.size(); ++i) {
      const Block& b = mb.blocks[i];
      // The last two blocks of a macroblock are cb and cr, in that order.
      int plane = b.luma ? 0 : (i + 1 == mb.blocks.size() ? 2 : 1);
      int d = b.dc - dc[plane];
      dc[plane] = b.dc;
      int c = Category(std::abs(d));
      const Code& dcCode = (b.luma ? kDcLuma : kDcChroma)[c];
      w.put(dcCode.bits, dcCode.length);
      // The c bits hold the offset within the category, then the sign, 1 for negative: 5 is sent
      // as 010 and -5 as 101.
      if (c > 0) w.put(d > 0 ? uint32_t(d - (1 << (c - 1))) << 1 : (uint32_t(d + (1 << c) - 1) << 1) | 1, c);
      // Zeros behind the last nonzero coefficient are left out, as the end code covers them. It is
      // written after every block, even one with no coefficients.
      int last = 0;
      for (int k = 1; k < 64; ++k)
        if (b.ac[k] != 0) last = k;
      const ShortCodes& sc = b.luma ? kAcLuma : kAcChroma;
      const std::vector<Code>& dyn = b.luma ? lumaCodes : chromaCodes;
      for (int k = 1; k <= last; ++k) {
        if (const Code* s = ShortCode(sc, b.ac[k])) {
          w.put(s->bits, s->length);
          continue;
        }
        int symbol = EscapeSymbol(b.ac[k]);
        w.put(sc.escape.bits, sc.escape.length);
        w.put(dyn[symbol].bits, dyn[symbol].length);
        // Symbols above 118 give only the width, symbol - 113, so the value follows in two's
        // complement: -60 is symbol 120 and the 7 bits 1000100.
        if (symbol > 118) w.put(uint32_t(b.ac[k]) & ((1u << (symbol - 113)) - 1), symbol - 113);
      }
      w.put(sc.end.bits, sc.end.length);
    }
  }

  std::vector<uint8_t> payload;
  // Fixed tables lead the payload, luma then chroma; an adaptive picture carries none, because its
  // quantisers follow from the indices.
  if (!adaptive) {
    payload.insert(payload.end(), lumaQ.begin(), lumaQ.end());
    payload.insert(payload.end(), chromaQ.begin(), chromaQ.end());
  }
  std::vector<uint8_t> bits = w.finish();
  payload.insert(payload.end(), bits.begin(), bits.end());
  return vision_picture(image.width, image.height, o.subsampling, o.info, payload);
}

}  // namespace writers
