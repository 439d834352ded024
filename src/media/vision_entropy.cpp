#include "media/vision_entropy.h"

#include <algorithm>
#include <cmath>

namespace {

struct FixedCode {
  std::uint16_t code;
  std::uint8_t length;
  std::int8_t value;
};

constexpr std::int8_t kEndOfBlock = 100;
constexpr std::int8_t kEscape = 101;

constexpr FixedCode kDcLuminance[] = {{0b010, 3, 0},  {0b011, 3, 1},   {0b100, 3, 2},
                                      {0b00, 2, 3},   {0b101, 3, 4},   {0b110, 3, 5},
                                      {0b1110, 4, 6}, {0b11110, 5, 7}, {0b11111, 5, 8}};
constexpr FixedCode kDcChrominance[] = {{0b00, 2, 0},     {0b01, 2, 1},      {0b10, 2, 2},
                                        {0b110, 3, 3},    {0b1110, 4, 4},    {0b11110, 5, 5},
                                        {0b111110, 6, 6}, {0b1111110, 7, 7}, {0b1111111, 7, 8}};
constexpr FixedCode kAcLuminance[] = {
    {0b0, 1, 0},      {0b100, 3, -1},           {0b101, 3, 1},        {0b1100, 4, -2}, {0b1101, 4, 2},
    {0b11110, 5, -3}, {0b1110, 4, kEndOfBlock}, {0b11111, 5, kEscape}};
constexpr FixedCode kAcChrominance[] = {{0b00, 2, 0},    {0b10, 2, -1},           {0b01, 2, 1},
                                        {0b1110, 4, -2}, {0b110, 3, kEndOfBlock}, {0b1111, 4, kEscape}};

// The length code of the dynamic tables: deltas 0..15 and 16 for a run of absent symbols.
constexpr int kLengthSymbols = 17;
constexpr int kRunOfZeros = 16;
constexpr std::uint8_t kLengthCodeLengths[kLengthSymbols] = {2, 2, 3, 4, 8, 8, 9, 9, 8,
                                                             8, 8, 8, 8, 5, 4, 3, 4};

template <std::size_t N>
bool DecodeFixed(VisionBitReader& reader, const FixedCode (&codes)[N], int* value) {
  for (const FixedCode& c : codes) {
    if (reader.Peek(c.length) == c.code) {
      *value = c.value;
      return reader.Skip(c.length);
    }
  }
  return false;
}

// Canonical decoding length by length. The running code never falls below
// the first code of its length, so the symbol index stays inside the table
// even when the lengths over- or under-fill the code space.
bool DecodeCanonical(VisionBitReader& reader, const VisionAcTable& table, int* symbol) {
  std::uint32_t bits = reader.Peek(kVisionMaxCodeLength);
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kVisionMaxCodeLength; ++len) {
    code |= int(bits >> (kVisionMaxCodeLength - len)) & 1;
    int count = table.count[len];
    if (code - count < first) {
      *symbol = table.symbol[index + (code - first)];
      return reader.Skip(len);
    }
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return false;
}

const VisionAcTable& LengthCode() {
  static const VisionAcTable table = [] {
    VisionAcTable t;
    BuildVisionAcTable(kLengthCodeLengths, kLengthSymbols, &t);
    return t;
  }();
  return table;
}

}  // namespace

std::uint16_t VisionBitReader::Word(std::size_t index) const {
  return index < bits_ / 16 ? std::uint16_t(data_[2 * index] | data_[2 * index + 1] << 8) : 0;
}

std::uint32_t VisionBitReader::Peek(int n) const {
  if (n <= 0) return 0;
  std::size_t w = pos_ >> 4;
  std::uint64_t v = (std::uint64_t(Word(w)) << 32) | (std::uint64_t(Word(w + 1)) << 16) | Word(w + 2);
  v <<= 16 + (pos_ & 15);
  return std::uint32_t(v >> (64 - n));
}

bool VisionBitReader::Skip(int n) {
  pos_ += std::size_t(n);
  return pos_ <= bits_;
}

bool VisionBitReader::Read(int n, std::uint32_t* value) {
  *value = Peek(n);
  return Skip(n);
}

bool BuildVisionAcTable(const std::uint8_t* lengths, int symbols, VisionAcTable* table) {
  *table = {};
  if (symbols > kVisionAcSymbols) return false;
  for (int s = 0; s < symbols; ++s) {
    if (lengths[s] > kVisionMaxCodeLength) return false;
    ++table->count[lengths[s]];
  }
  table->count[0] = 0;
  int offset[kVisionMaxCodeLength + 2] = {};
  for (int len = 1; len <= kVisionMaxCodeLength; ++len) offset[len + 1] = offset[len] + table->count[len];
  for (int s = 0; s < symbols; ++s)
    if (lengths[s] != 0) table->symbol[offset[lengths[s]]++] = std::uint8_t(s);
  return true;
}

bool ReadVisionAcTable(VisionBitReader& reader, VisionAcTable* table) {
  std::uint32_t count;
  if (!reader.Read(12, &count) || count != kVisionAcSymbols) return false;
  std::uint8_t lengths[kVisionAcSymbols] = {};
  int previous = 0;
  for (int i = 0; i < kVisionAcSymbols;) {
    int symbol;
    if (!DecodeCanonical(reader, LengthCode(), &symbol)) return false;
    if (symbol == kRunOfZeros) {
      std::uint32_t run;
      if (!reader.Read(5, &run) || run == 0 || run > std::uint32_t(kVisionAcSymbols - i)) return false;
      i += int(run);  // already zero; the previous length stays
    } else {
      previous = (previous + symbol) & 15;
      lengths[i++] = std::uint8_t(previous);
    }
  }
  return BuildVisionAcTable(lengths, kVisionAcSymbols, table);
}

const std::uint8_t kVisionZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const std::uint8_t kVisionAlternateScan[64] = {0,  8,  16, 24, 1, 9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
                                               41, 33, 26, 18, 3, 11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
                                               51, 59, 20, 28, 5, 13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
                                               53, 61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};

const std::uint8_t kVisionIntraMatrix[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                             19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                             22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                             26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

const std::uint8_t kVisionLinearScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
const std::uint8_t kVisionNonLinearScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10, 12,
                                                14, 16, 18, 20, 22, 24, 28, 32, 36,  40, 44,
                                                48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

const std::int32_t* VisionAanScale() {
  static const struct Table {
    std::int32_t a[64];
    Table() {
      const double pi = 3.14159265358979323846;
      auto s = [pi](int i) { return i == 0 ? 1.0 : std::sqrt(2.0) * std::cos(i * pi / 16); };
      for (int n = 0; n < 64; ++n) a[n] = std::int32_t(std::lround(16384.0 * s(n & 7) * s(n >> 3)));
    }
  } table;
  return table.a;
}

void VisionMultipliers(const std::uint8_t* naturalQ, const std::uint8_t* scan, std::int32_t* multipliers) {
  const std::int32_t* aan = VisionAanScale();
  for (int k = 0; k < 64; ++k) multipliers[k] = std::int32_t(naturalQ[scan[k]]) * aan[scan[k]];
}

bool VisionIsSkipTable(int index) { return index == 0 || index == 32; }

void VisionBuildAdaptiveTables(const std::uint8_t* scan, bool nonLinearScale, std::int32_t (*tables)[64]) {
  const std::uint8_t* scale = nonLinearScale ? kVisionNonLinearScale : kVisionLinearScale;
  for (int index = 0; index < kVisionAdaptiveTables; ++index) {
    if (VisionIsSkipTable(index)) {
      std::fill(tables[index], tables[index] + 64, 0);
      continue;
    }
    bool intra = index < 32;
    int s = scale[intra ? index : index - 33];
    std::uint8_t q[64];
    q[0] = 8;
    for (int n = 1; n < 64; ++n) {
      int w = intra ? kVisionIntraMatrix[n] : 16;
      q[n] = std::uint8_t(std::clamp((w * s + 8) >> 4, 1, 255));
    }
    VisionMultipliers(q, scan, tables[index]);
  }
}

bool DecodeVisionBlock(VisionBitReader& reader, bool luminance, const VisionAcTable& ac,
                       const std::int32_t* multipliers, const std::uint8_t* scan, std::int32_t* dc,
                       std::int32_t* coefficients, int fractionBits) {
  int category;
  if (!(luminance ? DecodeFixed(reader, kDcLuminance, &category)
                  : DecodeFixed(reader, kDcChrominance, &category)))
    return false;
  if (category > 0) {
    std::uint32_t e;
    if (!reader.Read(category, &e)) return false;
    std::int32_t half = std::int32_t(e >> 1);
    *dc += (e & 1) ? half - ((1 << category) - 1) : half + (1 << (category - 1));
    if (*dc > kVisionMaxDc || *dc < -kVisionMaxDc) return false;
  }
  std::fill(coefficients, coefficients + 64, 0);
  coefficients[0] = (*dc * 8) << fractionBits;
  for (int k = 1;; ++k) {
    int value;
    if (!(luminance ? DecodeFixed(reader, kAcLuminance, &value)
                    : DecodeFixed(reader, kAcChrominance, &value)))
      return false;
    if (value == kEndOfBlock) return true;
    if (k > 63) return false;
    if (value == kEscape) {
      int symbol;
      if (!DecodeCanonical(reader, ac, &symbol)) return false;
      if (symbol <= 118) {
        value = symbol - 59;
      } else {
        int bits = symbol - 113;
        std::uint32_t raw;
        if (!reader.Read(bits, &raw)) return false;
        value = std::int32_t(raw << (32 - bits)) >> (32 - bits);
      }
    }
    if (value != 0)
      coefficients[scan[k]] = std::int32_t((std::int64_t(value) * multipliers[k]) >> (14 - fractionBits));
  }
}
