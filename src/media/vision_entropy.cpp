#include "media/vision_entropy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// The fixed codes are at most 7 bits long: one look-up of 7 bits finds the
// code (length 0: none starts there).
constexpr int kFixedBits = 7;
struct FixedEntry {
  std::int8_t value;
  std::uint8_t length;
};
struct FixedTable {
  FixedEntry entry[1 << kFixedBits] = {};
  template <std::size_t N>
  explicit FixedTable(const FixedCode (&codes)[N]) {
    // In list order, the first code that matches wins, as a search would.
    for (int bits = 0; bits < (1 << kFixedBits); ++bits)
      for (const FixedCode& c : codes)
        if ((bits >> (kFixedBits - c.length)) == c.code) {
          entry[bits] = {c.value, c.length};
          break;
        }
  }
};
const FixedTable kDcLuminanceTable(kDcLuminance);
const FixedTable kDcChrominanceTable(kDcChrominance);
const FixedTable kAcLuminanceTable(kAcLuminance);
const FixedTable kAcChrominanceTable(kAcChrominance);

// Runs of plain AC codes (values -3..2, zeros included) read with one look-up
// of 12 bits: the codes that lie wholly inside them, up to the third non-zero
// value, and the end of block or escape that closes the run.
constexpr int kRunBits = 12;
// An entry in 32 bits, so that both tables stay in the first-level cache:
// bits 0-3 the bits taken, 4-7 the positions taken, 8-11, 12-15 and 16-19
// the positions of the last, the one before and the third last non-zero value
// from the first taken, 20-22, 23-25 and 26-28 those values (0 and position 0
// when absent), 29-30
// what ends the run: 0 nothing (the 12 bits or the values ran out), 1 an end
// of block, 2 an escape, both of their bits taken.
constexpr int kRunValues = 3;
constexpr std::uint32_t kRunEndOfBlock = 1, kRunEscape = 2;
struct RunTable {
  std::uint32_t entry[1 << kRunBits];
  explicit RunTable(const FixedTable& codes) {
    for (int bits = 0; bits < (1 << kRunBits); ++bits) {
      int used = 0, advance = 0, values = 0, at[kRunValues] = {}, value[kRunValues] = {};
      std::uint32_t end = 0;
      for (;;) {
        // The code at `used`, its bits past the 12 read as zeros.
        const int window = ((bits << kFixedBits) >> (kRunBits - used)) & ((1 << kFixedBits) - 1);
        const FixedEntry c = codes.entry[window];
        if (c.length == 0 || used + c.length > kRunBits) break;
        if (c.value == kEndOfBlock || c.value == kEscape) {
          used += c.length;
          end = c.value == kEndOfBlock ? kRunEndOfBlock : kRunEscape;
          break;
        }
        if (c.value != 0) {
          if (values == kRunValues) break;
          at[values] = advance;
          value[values] = c.value;
          ++values;
        }
        used += c.length;
        ++advance;
      }
      std::uint32_t e = std::uint32_t(used) | std::uint32_t(advance) << 4 | end << 29;
      for (int i = 0; i < values; ++i) {
        const int j = values - 1 - i;
        e |= std::uint32_t(at[j]) << (8 + 4 * i) | (std::uint32_t(value[j]) & 7) << (20 + 3 * i);
      }
      entry[bits] = e;
    }
  }
};
const RunTable kAcLuminanceRuns(kAcLuminanceTable);
const RunTable kAcChrominanceRuns(kAcChrominanceTable);

// Whole-vector stores, written out: a loop of them becomes a string store,
// whose start-up costs more than the block.
inline void ClearBlock(std::int32_t* coefficients) {
#if defined(__SSE2__)
  __m128i* p = reinterpret_cast<__m128i*>(coefficients);
  const __m128i z = _mm_setzero_si128();
  _mm_storeu_si128(p + 0, z), _mm_storeu_si128(p + 1, z), _mm_storeu_si128(p + 2, z), _mm_storeu_si128(p + 3, z);
  _mm_storeu_si128(p + 4, z), _mm_storeu_si128(p + 5, z), _mm_storeu_si128(p + 6, z), _mm_storeu_si128(p + 7, z);
  _mm_storeu_si128(p + 8, z), _mm_storeu_si128(p + 9, z), _mm_storeu_si128(p + 10, z), _mm_storeu_si128(p + 11, z);
  _mm_storeu_si128(p + 12, z), _mm_storeu_si128(p + 13, z), _mm_storeu_si128(p + 14, z), _mm_storeu_si128(p + 15, z);
#else
  std::memset(coefficients, 0, 64 * sizeof(std::int32_t));
#endif
}

inline bool DecodeFixed(VisionBitReader& reader, const FixedTable& table, int* value) {
  const FixedEntry e = table.entry[reader.Peek(kFixedBits)];
  if (e.length == 0) return false;
  *value = e.value;
  return reader.Skip(e.length);
}

// Canonical decoding length by length of the top `maxLength` of 15 bits.
// The running code never falls below the first code of its length, so the
// symbol index stays inside the table even when the lengths over- or
// under-fill the code space. The length found, 0 for none.
int WalkCanonical(const VisionAcTable& table, std::uint32_t bits, int maxLength, int* symbol) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= maxLength; ++len) {
    code |= int(bits >> (kVisionMaxCodeLength - len)) & 1;
    int count = table.count[len];
    if (code - count < first) {
      *symbol = table.symbol[index + (code - first)];
      return len;
    }
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return 0;
}

bool DecodeCanonical(VisionBitReader& reader, const VisionAcTable& table, int* symbol) {
  std::uint32_t bits = reader.Peek(kVisionMaxCodeLength);
  std::uint16_t e = table.fast[bits >> (kVisionMaxCodeLength - kVisionFastCodeBits)];
  if (e != 0) {
    *symbol = e & 0xFF;
    return reader.Skip(e >> 8);
  }
  int len = WalkCanonical(table, bits, kVisionMaxCodeLength, symbol);
  return len != 0 && reader.Skip(len);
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
  // The short codes' look-up: a code found within its first bits depends on
  // nothing after them.
  for (int bits = 0; bits < (1 << kVisionFastCodeBits); ++bits) {
    int symbol = 0;
    int len = WalkCanonical(*table, std::uint32_t(bits) << (kVisionMaxCodeLength - kVisionFastCodeBits),
                            kVisionFastCodeBits, &symbol);
    table->fast[bits] = len == 0 ? 0 : std::uint16_t(len << 8 | symbol);
  }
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

namespace {

// The escape's value: a symbol of the dynamic code, then a literal for the
// symbols past 118.
inline bool ReadEscape(VisionBitReader& reader, const VisionAcTable& ac, int* value) {
  int symbol;
  if (!DecodeCanonical(reader, ac, &symbol)) return false;
  if (symbol <= 118) {
    *value = symbol - 59;
    return true;
  }
  int bits = symbol - 113;
  std::uint32_t raw;
  if (!reader.Read(bits, &raw)) return false;
  *value = std::int32_t(raw << (32 - bits)) >> (32 - bits);
  return true;
}

// The block decoder streams the words itself: a 64-bit window refilled with
// as many whole words as fit below its valid bits, at least 49 then. The
// words' load depends only on how far the stream has gone, so it is done
// before the codes need it; no branch follows the codes' lengths.
class BitCursor {
 public:
  explicit BitCursor(const VisionBitReader& reader) : data_(reader.words()), words_(reader.word_count()) {
    Start(reader.position());
  }
  // 33..48 bits valid: every refill then finds at least one bit taken since
  // the last, so its shift stays below 64.
  void Start(std::size_t position) {
    next_ = position >> 4;
    w_ = Load4(next_) << (position & 15);
    valid_ = 48 - int(position & 15);
    next_ += 3;
  }
  std::size_t Position() const { return next_ * 16 - std::size_t(valid_); }
  // The window: its `valid` top bits, then the stream's next bits or zeros.
  std::uint64_t bits() const { return w_; }
  void Take(int n) {
    w_ <<= n;
    valid_ -= n;
  }
  // At least 49 bits valid afterwards. The bits below the valid ones are the
  // stream's own (or zeros), so loading them again changes nothing.
  void Refill() {
    w_ |= Load4(next_) >> valid_;
    const int words = (64 - valid_) >> 4;
    next_ += std::size_t(words);
    valid_ += 16 * words;
  }

 private:
  std::uint64_t Word(std::size_t i) const {
    return i < words_ ? std::uint64_t(data_[2 * i] | data_[2 * i + 1] << 8) : 0;
  }
  // Four words from word i, the first at the top; zeros past the end.
  std::uint64_t Load4(std::size_t i) const {
    if constexpr (std::endian::native == std::endian::little) {
      if (i + 4 <= words_) [[likely]] {
        std::uint64_t w;
        std::memcpy(&w, data_ + 2 * i, 8);
        // Words w0 w1 w2 w3 from the low end; w0 goes to the top.
        w = w << 32 | w >> 32;
        return (w & 0x0000FFFF0000FFFFull) << 16 | ((w >> 16) & 0x0000FFFF0000FFFFull);
      }
    }
    return Word(i) << 48 | Word(i + 1) << 32 | Word(i + 2) << 16 | Word(i + 3);
  }

  const std::uint8_t* data_;
  std::size_t words_;
  std::uint64_t w_ = 0;
  int valid_ = 0;  // up to 64, below 64 at each refill
  std::size_t next_ = 0;
};

// Run look-ups between two refills: each takes at most 12 of the 49 bits.
constexpr int kRunsPerRefill = 4;

// kFractionBits -1: the bits given at run time.
template <bool kLuminance, int kFractionBits>
[[gnu::always_inline]] inline bool DecodeBlock(VisionBitReader& reader, const VisionAcTable& ac,
                                               const std::int32_t* multipliers, const std::uint8_t* scan,
                                               std::int32_t* dc, std::int32_t* coefficients, int fractionBits,
                                               int* last) {
  if constexpr (kFractionBits >= 0) fractionBits = kFractionBits;
  BitCursor in(reader);
  {
    const std::uint64_t w = in.bits();
    const FixedEntry d = (kLuminance ? kDcLuminanceTable : kDcChrominanceTable).entry[w >> (64 - kFixedBits)];
    if (d.length == 0) return false;
    // The difference's extra bits, chosen without a branch on the category.
    const int category = d.value;
    const std::int32_t e = std::int32_t(((w << d.length) >> 1) >> (63 - category));
    const std::int32_t half = e >> 1;
    const std::int32_t difference = (e & 1) ? half - ((1 << category) - 1) : half + ((1 << category) >> 1);
    *dc += category != 0 ? difference : 0;
    if (*dc > kVisionMaxDc || *dc < -kVisionMaxDc) return false;
    in.Take(d.length + category);
  }
  ClearBlock(coefficients);
  coefficients[0] = (*dc * 8) << fractionBits;
  // Plain codes are taken in runs, and the escapes' codes of up to the
  // look-up's length from the window; longer ones go through the reader.
  const RunTable& runs = kLuminance ? kAcLuminanceRuns : kAcChrominanceRuns;
  const int shift = 14 - fractionBits;
  int highest = 0;
  for (int k = 1;;) {
    in.Refill();
    std::uint32_t end = 0;
    for (int step = 0; step < kRunsPerRefill; ++step) {
      const std::uint32_t r = runs.entry[in.bits() >> (64 - kRunBits)];
      in.Take(int(r & 15));
      const int advance = int(r >> 4) & 15;
      if (k + advance > 64) return false;  // a value past the block's last position
      if (advance != 0) {
        const int a0 = k + (int(r >> 8) & 15), a1 = k + (int(r >> 12) & 15), a2 = k + (int(r >> 16) & 15);
        const int v0 = std::int32_t(r << 9) >> 29, v1 = std::int32_t(r << 6) >> 29, v2 = std::int32_t(r << 3) >> 29;
        // An absent value stores its 0 at the run's first position, which is a
        // zero or the first value's, written after it (the last value is
        // written last). The small values' products stay inside 32 bits.
        coefficients[scan[a2]] = (v2 * multipliers[a2]) >> shift;
        coefficients[scan[a1]] = (v1 * multipliers[a1]) >> shift;
        coefficients[scan[a0]] = (v0 * multipliers[a0]) >> shift;
        highest = v0 != 0 ? a0 : highest;
        k += advance;
      }
      end = r >> 29;
      if (end != 0) break;
    }
    if (end == 0) continue;
    if (end == kRunEndOfBlock) break;
    if (k > 63) return false;
    in.Refill();
    const std::uint16_t e = ac.fast[in.bits() >> (64 - kVisionFastCodeBits)];
    int value;
    if (e != 0) {
      // A literal's width (0 for the plain values) and both readings, chosen without a branch.
      const int symbol = e & 0xFF;
      in.Take(e >> 8);
      const int bits = symbol > 118 ? symbol - 113 : 0;
      const int literal = int((std::int64_t(in.bits()) >> 1) >> (63 - bits));
      value = bits != 0 ? literal : symbol - 59;
      in.Take(bits);
    } else {
      reader.Seek(in.Position());
      if (!ReadEscape(reader, ac, &value)) return false;
      in.Start(reader.position());
    }
    coefficients[scan[k]] = std::int32_t((std::int64_t(value) * multipliers[k]) >> shift);
    highest = value != 0 ? k : highest;
    ++k;
  }
  if (last != nullptr) *last = highest;
  reader.Seek(in.Position());
  return !reader.overrun();
}

// Each variant on its own, the shift by a constant for the paths' precisions
// (a register kept free): 3 fractional bits, none, any other.
using BlockDecoder = bool (*)(VisionBitReader&, const VisionAcTable&, const std::int32_t*, const std::uint8_t*,
                              std::int32_t*, std::int32_t*, int, int*);
struct BlockDecoders {
  BlockDecoder variant[2][3];  // chrominance, luminance; by precision
};

template <bool kLuminance, int kFractionBits>
bool DecodeBlockBaseline(VisionBitReader& reader, const VisionAcTable& ac, const std::int32_t* multipliers,
                         const std::uint8_t* scan, std::int32_t* dc, std::int32_t* coefficients, int fractionBits,
                         int* last) {
  return DecodeBlock<kLuminance, kFractionBits>(reader, ac, multipliers, scan, dc, coefficients, fractionBits, last);
}
constexpr BlockDecoders kBaseline = {{{DecodeBlockBaseline<false, 3>, DecodeBlockBaseline<false, 0>,
                                       DecodeBlockBaseline<false, -1>},
                                      {DecodeBlockBaseline<true, 3>, DecodeBlockBaseline<true, 0>,
                                       DecodeBlockBaseline<true, -1>}}};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Shifts by any register (BMI2) leave the decoder more registers to work in.
template <bool kLuminance, int kFractionBits>
[[gnu::target("bmi2")]] bool DecodeBlockBmi2(VisionBitReader& reader, const VisionAcTable& ac,
                                             const std::int32_t* multipliers, const std::uint8_t* scan,
                                             std::int32_t* dc, std::int32_t* coefficients, int fractionBits,
                                             int* last) {
  return DecodeBlock<kLuminance, kFractionBits>(reader, ac, multipliers, scan, dc, coefficients, fractionBits, last);
}
constexpr BlockDecoders kBmi2 = {{{DecodeBlockBmi2<false, 3>, DecodeBlockBmi2<false, 0>, DecodeBlockBmi2<false, -1>},
                                  {DecodeBlockBmi2<true, 3>, DecodeBlockBmi2<true, 0>, DecodeBlockBmi2<true, -1>}}};
bool HasBmi2() { return __builtin_cpu_supports("bmi2"); }
const BlockDecoders* gBlockDecoders = HasBmi2() ? &kBmi2 : &kBaseline;
#else
bool HasBmi2() { return false; }
const BlockDecoders* gBlockDecoders = &kBaseline;
#endif

}  // namespace

bool VisionSetBaselineBlockDecoder(bool baseline) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (!baseline && !HasBmi2()) return false;
  gBlockDecoders = baseline ? &kBaseline : &kBmi2;
  return true;
#else
  return baseline;
#endif
}

bool DecodeVisionBlock(VisionBitReader& reader, bool luminance, const VisionAcTable& ac,
                       const std::int32_t* multipliers, const std::uint8_t* scan, std::int32_t* dc,
                       std::int32_t* coefficients, int fractionBits, int* last) {
  const int precision = fractionBits == 3 ? 0 : fractionBits == 0 ? 1 : 2;
  return gBlockDecoders->variant[luminance ? 1 : 0][precision](reader, ac, multipliers, scan, dc, coefficients,
                                                               fractionBits, last);
}
