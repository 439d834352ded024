#include "media/vision_entropy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "writers/write_vision.h"

namespace {

using writers::VisionBitWriter;

// Multipliers that leave every AC value as it was coded.
struct Unit {
  std::int32_t m[64];
  Unit() { std::fill(m, m + 64, 16384); }
};

std::vector<uint8_t> EmptyLengths() { return std::vector<uint8_t>(128, 0); }

struct Stream {
  std::vector<uint8_t> bytes;
  VisionBitReader reader;
  explicit Stream(VisionBitWriter w) : bytes(w.finish()), reader(bytes.data(), bytes.size()) {}
};

TEST(VisionEntropy, ScanTablesArePermutationsAndZigZagWalksTheDiagonals) {
  uint8_t zigzag[64];
  int k = 0;
  for (int d = 0; d < 15; ++d)
    for (int i = 0; i < 8; ++i) {
      int a = d % 2 == 0 ? d - i : i, b = d - a;  // even diagonals run upwards
      if (a < 0 || a > 7 || b < 0 || b > 7) continue;
      zigzag[k++] = uint8_t(a * 8 + b);
    }
  ASSERT_EQ(k, 64);
  EXPECT_TRUE(std::equal(zigzag, zigzag + 64, kVisionZigZag));
  uint8_t sorted[64];
  std::copy(kVisionAlternateScan, kVisionAlternateScan + 64, sorted);
  std::sort(sorted, sorted + 64);
  for (int n = 0; n < 64; ++n) EXPECT_EQ(sorted[n], n);
  // The alternate scan runs down the first column first.
  EXPECT_EQ(kVisionAlternateScan[1], 8);
  EXPECT_EQ(kVisionAlternateScan[3], 24);
  EXPECT_EQ(VisionAanScale()[0], 16384);
  EXPECT_EQ(VisionAanScale()[63], 1247);
}

TEST(VisionEntropy, DcCategoriesAndTheirSignBit) {
  struct Case {
    bool luma;
    uint32_t code;
    int length;
    uint32_t extra;
    int category;
    int diff;
  } cases[] = {
      {true, 0b011, 3, 1, 1, -1},        {true, 0b011, 3, 0, 1, 1},  {true, 0b100, 3, 0b11, 2, -2},
      {true, 0b100, 3, 0b10, 2, 3},      {true, 0b010, 3, 0, 0, 0},  {true, 0b11111, 5, 0xFE, 8, 255},
      {true, 0b11111, 5, 0x01, 8, -255}, {false, 0b01, 2, 1, 1, -1}, {false, 0b1111111, 7, 0x00, 8, 128},
      {false, 0b110, 3, 0b101, 3, -5},   {false, 0b00, 2, 0, 0, 0},
  };
  Unit unit;
  VisionAcTable empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << "/" << c.extra);
    VisionBitWriter w;
    w.put(c.code, c.length);
    w.put(c.extra, c.category);
    w.put(c.luma ? 0b1110 : 0b110, c.luma ? 4 : 3);  // end of block
    Stream s(w);
    std::int32_t dc = 128, coefficients[64];
    ASSERT_TRUE(DecodeVisionBlock(s.reader, c.luma, empty, unit.m, kVisionZigZag, &dc, coefficients));
    EXPECT_EQ(dc, 128 + c.diff);
    EXPECT_EQ(coefficients[0], (128 + c.diff) * 8);
    EXPECT_TRUE(std::all_of(coefficients + 1, coefficients + 64, [](int v) { return v == 0; }));
  }
}

TEST(VisionEntropy, ShortAcCodesFillScanPositionsInOrder) {
  Unit unit;
  VisionAcTable empty;
  {
    VisionBitWriter w;
    w.put(0b010, 3);  // DC 0
    // 0, -1, +1, -2, +2, -3, end
    for (auto [code, len] :
         {std::pair{0b0u, 1}, {0b100u, 3}, {0b101u, 3}, {0b1100u, 4}, {0b1101u, 4}, {0b11110u, 5}})
      w.put(code, len);
    w.put(0b1110, 4);
    Stream s(w);
    std::int32_t dc = 128, c[64];
    ASSERT_TRUE(DecodeVisionBlock(s.reader, true, empty, unit.m, kVisionZigZag, &dc, c));
    const int expected[] = {0, -1, 1, -2, 2, -3};
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(c[kVisionZigZag[k]], expected[k - 1]) << k;
  }
  {
    VisionBitWriter w;
    w.put(0b00, 2);
    for (auto [code, len] : {std::pair{0b10u, 2}, {0b01u, 2}, {0b00u, 2}, {0b1110u, 4}}) w.put(code, len);
    w.put(0b110, 3);
    Stream s(w);
    std::int32_t dc = 128, c[64];
    ASSERT_TRUE(DecodeVisionBlock(s.reader, false, empty, unit.m, kVisionAlternateScan, &dc, c));
    EXPECT_EQ(c[kVisionAlternateScan[1]], -1);
    EXPECT_EQ(c[kVisionAlternateScan[2]], 1);
    EXPECT_EQ(c[kVisionAlternateScan[3]], 0);
    EXPECT_EQ(c[kVisionAlternateScan[4]], -2);
  }
}

// Lengths 1..15 for symbols 0..14 and 15 for symbol 127: a complete code
// whose longest codes need the look-up beyond eight bits.
std::vector<uint8_t> DeepLengths() {
  std::vector<uint8_t> l(128, 0);
  for (int s = 0; s < 15; ++s) l[s] = uint8_t(s + 1);
  l[127] = 15;
  return l;
}

TEST(VisionEntropy, DynamicTablesDecodeLongCodesValuesAndLiterals) {
  VisionBitWriter w;
  w.put_table(DeepLengths());
  w.put(0b010, 3);                                  // DC 0
  w.put(0b11111, 5), w.put(0b111111111111110, 15);  // symbol 14: 14 - 59
  w.put(0b11111, 5), w.put(0b111111111111111, 15);  // symbol 127: 14-bit literal
  w.put(0x2000, 14);                                // -8192
  w.put(0b11111, 5), w.put(0b0, 1);                 // symbol 0: -59
  w.put(0b1110, 4);
  Stream s(w);
  VisionAcTable table;
  ASSERT_TRUE(ReadVisionAcTable(s.reader, &table));
  Unit unit;
  std::int32_t dc = 128, c[64];
  ASSERT_TRUE(DecodeVisionBlock(s.reader, true, table, unit.m, kVisionZigZag, &dc, c));
  EXPECT_EQ(c[kVisionZigZag[1]], 14 - 59);
  EXPECT_EQ(c[kVisionZigZag[2]], -8192);
  EXPECT_EQ(c[kVisionZigZag[3]], -59);
}

TEST(VisionEntropy, LiteralWidthsFollowTheSymbol) {
  // Symbols 119..127 as a flat 9-symbol code of lengths 4 (incomplete).
  std::vector<uint8_t> l(128, 0);
  for (int s = 119; s < 128; ++s) l[s] = 4;
  struct Case {
    int symbol;
    uint32_t raw;
    int value;
  } cases[] = {
      {119, 0x20, -32}, {119, 0x1F, 31}, {127, 0x1FFF, 8191}, {124, 0x3FF, 1023}, {124, 0x400, -1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    VisionBitWriter w;
    w.put_table(l);
    w.put(0b010, 3);
    w.put(0b11111, 5);
    w.put(uint32_t(c.symbol - 119), 4);  // canonical: in symbol order
    w.put(c.raw, c.symbol - 113);
    w.put(0b1110, 4);
    Stream s(w);
    VisionAcTable table;
    ASSERT_TRUE(ReadVisionAcTable(s.reader, &table));
    Unit unit;
    std::int32_t dc = 128, coefficients[64];
    ASSERT_TRUE(DecodeVisionBlock(s.reader, true, table, unit.m, kVisionZigZag, &dc, coefficients));
    EXPECT_EQ(coefficients[1], c.value);
  }
}

TEST(VisionEntropy, SixtyThreeCoefficientsNeedTheirEndCodeAndNoMore) {
  Unit unit;
  VisionAcTable empty;
  for (int extra : {0, 1}) {
    VisionBitWriter w;
    w.put(0b010, 3);
    for (int k = 0; k < 63 + extra; ++k) w.put(0b101, 3);  // +1
    w.put(0b1110, 4);
    Stream s(w);
    std::int32_t dc = 128, c[64];
    bool ok = DecodeVisionBlock(s.reader, true, empty, unit.m, kVisionZigZag, &dc, c);
    EXPECT_EQ(ok, extra == 0);
    if (ok) {
      EXPECT_EQ(c[63], 1);
    }
  }
  // A block cut off before its end code.
  VisionBitWriter w;
  w.put(0b010, 3);
  w.put(0b101, 3);
  Stream s(w);
  std::int32_t dc = 128, c[64];
  // Zero padding reads as zero coefficients until the data ends.
  EXPECT_FALSE(DecodeVisionBlock(s.reader, true, empty, unit.m, kVisionZigZag, &dc, c));
}

TEST(VisionEntropy, EscapeIntoAnAbsentSymbolIsRefused) {
  Unit unit;
  VisionAcTable empty;
  VisionBitWriter w;
  w.put(0b010, 3);
  w.put(0b11111, 5);
  w.put(0xFFFF, 16);
  Stream s(w);
  std::int32_t dc = 128, c[64];
  EXPECT_FALSE(DecodeVisionBlock(s.reader, true, empty, unit.m, kVisionZigZag, &dc, c));
}

TEST(VisionEntropy, CorruptTablesAreRefused) {
  auto read = [](VisionBitWriter w) {
    Stream s(std::move(w));
    VisionAcTable t;
    return ReadVisionAcTable(s.reader, &t);
  };
  {
    VisionBitWriter w;
    w.put_table(EmptyLengths());
    EXPECT_TRUE(read(w));
  }
  {
    VisionBitWriter w;  // a count other than 128
    w.put_table(std::vector<uint8_t>(127, 0));
    EXPECT_FALSE(read(w));
  }
  for (uint32_t run : {0u, 31u}) {
    VisionBitWriter w;  // a run of 0, or one past the last symbol
    w.put(128, 12);
    for (int i = 0; i < 4; ++i) w.put(0b1110, 4), w.put(31, 5);  // 124 absent symbols
    w.put(0b1110, 4), w.put(run, 5);
    EXPECT_FALSE(read(w)) << run;
  }
  {
    VisionBitWriter w;  // cut short
    w.put(128, 12);
    w.put(0b1110, 4), w.put(31, 5);
    EXPECT_FALSE(read(w));
  }
  // Lengths above 15 cannot come from the stream's deltas; the builder refuses them.
  uint8_t lengths[128] = {16};
  VisionAcTable t;
  EXPECT_FALSE(BuildVisionAcTable(lengths, 128, &t));
}

TEST(VisionEntropy, DeltasWrapModuloSixteen) {
  // Length 15, then delta 2 gives 1: two codes of lengths 15 and 1.
  VisionBitWriter w;
  w.put(128, 12);
  w.put(0b101, 3);  // delta 15
  w.put(0b100, 3);  // delta 2
  for (int i = 0; i < 4; ++i) w.put(0b1110, 4), w.put(31, 5);
  w.put(0b1110, 4), w.put(2, 5);
  Stream s(w);
  VisionAcTable t;
  ASSERT_TRUE(ReadVisionAcTable(s.reader, &t));
  EXPECT_EQ(t.count[15], 1);
  EXPECT_EQ(t.count[1], 1);
  EXPECT_EQ(t.symbol[0], 1);
  EXPECT_EQ(t.symbol[1], 0);
}

TEST(VisionEntropy, AdaptiveTablesFollowTheIntraMatrixAndScale) {
  static std::int32_t tables[64][64];
  const std::int32_t* aan = VisionAanScale();
  VisionBuildAdaptiveTables(kVisionZigZag, false, tables);
  EXPECT_TRUE(std::all_of(tables[0], tables[0] + 64, [](int v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(tables[32], tables[32] + 64, [](int v) { return v == 0; }));
  // Intra, scale 2: Q(1) = (16 * 2 + 8) >> 4 = 2; Q(63) = (83 * 2 + 8) >> 4 = 10.
  EXPECT_EQ(tables[2][0], 8 * aan[0]);
  EXPECT_EQ(tables[2][1], 2 * aan[1]);
  EXPECT_EQ(tables[2][63], 10 * aan[63]);
  // Flat, scale 0 clamps to 1; scale 5 gives 5.
  EXPECT_EQ(tables[33][5], 1 * aan[kVisionZigZag[5]]);
  EXPECT_EQ(tables[38][5], 5 * aan[kVisionZigZag[5]]);
  VisionBuildAdaptiveTables(kVisionZigZag, true, tables);
  EXPECT_EQ(tables[63][5], 104 * aan[kVisionZigZag[5]]);  // s(30)
  EXPECT_EQ(tables[31][63], 255 * aan[63]);               // (83 * 112 + 8) >> 4 clamps
}

}  // namespace

// The canonical codes of the lengths, shorter codes first, one length in
// symbol order.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  int count[16] = {};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  uint32_t next[16] = {}, code = 0;
  for (int len = 1; len < 16; ++len) next[len] = code = (code + uint32_t(count[len - 1])) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

// Random blocks of every code the stream has (zero runs, the plain values,
// escapes to the dynamic code's short and long codes and to literals), each
// written and read back with its last position, in luminance and chrominance.
TEST(VisionEntropy, RandomBlocksReadBackAsWritten) {
  // Codes of 7 and 8 bits, and of 12 for the high values and the literals
  // (longer than the decoder's look-up).
  std::vector<uint8_t> lengths(128);
  for (int s = 0; s < 128; ++s) lengths[s] = s < 64 ? 7 : s < 96 ? 8 : 12;
  const std::vector<uint32_t> codes = CanonicalCodes(lengths);
  struct Code {
    int value;
    uint32_t bits;
    int length;
  };
  const Code luma[] = {{0, 0b0, 1}, {-1, 0b100, 3}, {1, 0b101, 3}, {-2, 0b1100, 4}, {2, 0b1101, 4}, {-3, 0b11110, 5}};
  const Code chroma[] = {{0, 0b00, 2}, {-1, 0b10, 2}, {1, 0b01, 2}, {-2, 0b1110, 4}};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 400; ++round) {
    const bool isLuma = round % 2 == 0;
    VisionBitWriter w;
    w.put_table(lengths);
    w.put(isLuma ? 0b010 : 0b00, isLuma ? 3 : 2);  // DC difference 0
    int expected[64] = {};
    int last = 0;
    const int end = 1 + int(next(64));  // the end code's position, 1..64
    for (int k = 1; k < end; ++k) {
      int value;
      if (next(4) == 0) {  // an escape
        const int symbol = int(next(128));
        w.put(isLuma ? 0b11111 : 0b1111, isLuma ? 5 : 4);
        w.put(codes[symbol], lengths[symbol]);
        if (symbol <= 118) {
          value = symbol - 59;
        } else {
          const int bits = symbol - 113;
          const uint32_t raw = next(1u << bits);
          w.put(raw, bits);
          value = int32_t(raw << (32 - bits)) >> (32 - bits);
        }
      } else if (next(3) != 0) {
        value = 0;
        w.put(isLuma ? 0b0 : 0b00, isLuma ? 1 : 2);
      } else {
        const Code& c = isLuma ? luma[1 + next(5)] : chroma[1 + next(3)];
        value = c.value;
        w.put(c.bits, c.length);
      }
      expected[kVisionZigZag[k]] = value;
      if (value != 0) last = k;
    }
    w.put(isLuma ? 0b1110 : 0b110, isLuma ? 4 : 3);
    // Both builds of the decoder, at the reference's precision and with the
    // fast routines' three more bits.
    for (bool baseline : {false, true}) {
      if (!VisionSetBaselineBlockDecoder(baseline)) continue;
      for (int fractionBits : {0, 3}) {
        Stream s(w);
        VisionAcTable table;
        ASSERT_TRUE(ReadVisionAcTable(s.reader, &table));
        Unit unit;
        std::int32_t dc = 128, c[64];
        int found = -1;
        ASSERT_TRUE(DecodeVisionBlock(s.reader, isLuma, table, unit.m, kVisionZigZag, &dc, c, fractionBits, &found))
            << "round " << round;
        EXPECT_EQ(c[0], (128 * 8) << fractionBits);
        for (int n = 1; n < 64; ++n)
          ASSERT_EQ(c[n], expected[n] << fractionBits) << "round " << round << " position " << n;
        EXPECT_EQ(found, last) << "round " << round;
      }
    }
    VisionSetBaselineBlockDecoder(false);
  }
}
