#pragma once
// The VISION bit stream: the bit reader, the fixed and dynamic codes, the
// quantisation tables and the decoding of one coefficient block.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// 16-bit little-endian words, each read from its most significant bit down.
// Look-ahead past the end reads zeros; consuming past it marks an overrun.
// The reader keeps only its position: a look-ahead loads the four words
// around it at once (word by word near the end), so it costs no branch on
// how many bits are left.
class VisionBitReader {
 public:
  VisionBitReader(const std::uint8_t* words, std::size_t bytes)
      : data_(words), words_(bytes / 2), bits_(words_ * 16) {}

  // The next n bits (n <= 32), most significant first.
  std::uint32_t Peek(int n) const {
    if (n <= 0) return 0;
    return std::uint32_t(Window48() >> (64 - n));
  }
  // False, and the reader stays overrun, when the bits are not there.
  bool Skip(int n) {
    pos_ += std::size_t(n);
    return pos_ <= bits_;
  }
  bool Read(int n, std::uint32_t* value) {
    *value = Peek(n);
    return Skip(n);
  }
  // The 64 bits from the position on, their top 48 valid (zeros past the end).
  std::uint64_t Window48() const {
    const std::size_t word = pos_ >> 4;
    std::uint64_t w;
    if constexpr (std::endian::native == std::endian::little) {
      if (word + 4 <= words_) {
        std::memcpy(&w, data_ + 2 * word, 8);
        // Words w0 w1 w2 w3 from the low end; w0 goes to the top.
        w = w << 32 | w >> 32;
        w = (w & 0x0000FFFF0000FFFFull) << 16 | ((w >> 16) & 0x0000FFFF0000FFFFull);
        return w << (pos_ & 15);
      }
    }
    w = 0;
    for (std::size_t i = 0; i < 4; ++i)
      if (word + i < words_)
        w |= std::uint64_t(data_[2 * (word + i)] | data_[2 * (word + i) + 1] << 8) << (48 - 16 * i);
    return w << (pos_ & 15);
  }
  // For a decoder that streams the words itself: the words, and the position
  // it has reached (past the end: overrun).
  const std::uint8_t* words() const { return data_; }
  std::size_t word_count() const { return words_; }
  void Seek(std::size_t position) { pos_ = position; }
  bool overrun() const { return pos_ > bits_; }
  std::size_t position() const { return pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t words_;
  std::size_t bits_;
  std::size_t pos_ = 0;
};

// The 128-symbol dynamic AC code of one plane, canonical from its lengths.
constexpr int kVisionAcSymbols = 128;
constexpr int kVisionMaxCodeLength = 15;
// Codes of up to kVisionFastCodeBits bits are found by one look-up of that
// many bits (length << 8 | symbol; 0: longer, or no code).
constexpr int kVisionFastCodeBits = 10;
struct VisionAcTable {
  std::uint16_t count[kVisionMaxCodeLength + 1] = {};  // codes of each length
  std::uint8_t symbol[kVisionAcSymbols] = {};          // symbols ordered by length, then value
  std::uint16_t fast[1 << kVisionFastCodeBits] = {};
};

// Builds the canonical code from the symbols' lengths (0 = absent); false
// when a length is above 15.
bool BuildVisionAcTable(const std::uint8_t* lengths, int symbols, VisionAcTable* table);

// Reads one dynamic table from the stream; false when it is corrupt.
bool ReadVisionAcTable(VisionBitReader& reader, VisionAcTable* table);

// Natural position of every scan position.
extern const std::uint8_t kVisionZigZag[64];
extern const std::uint8_t kVisionAlternateScan[64];
// The AAN prescale A(n) = 16384 s(u) s(v) in natural order.
extern const std::int32_t* VisionAanScale();
// MPEG's default intra quantiser matrix, natural order.
extern const std::uint8_t kVisionIntraMatrix[64];
extern const std::uint8_t kVisionLinearScale[32];
extern const std::uint8_t kVisionNonLinearScale[32];

// Multipliers M(k) = Q(n) A(n) in scan order from quantiser values in natural order.
void VisionMultipliers(const std::uint8_t* naturalQ, const std::uint8_t* scan, std::int32_t* multipliers);

// The 64 adaptive tables; index 0 and 32 are skips and stay zero.
constexpr int kVisionAdaptiveTables = 64;
bool VisionIsSkipTable(int index);
void VisionBuildAdaptiveTables(const std::uint8_t* scan, bool nonLinearScale, std::int32_t (*tables)[64]);

// The DC predictor leaves this range only in a broken picture.
constexpr std::int32_t kVisionMaxDc = 1 << 20;

// Decodes one block: the DC difference into `dc`, then the AC coefficients,
// dequantised and at their natural places in `coefficients` (cleared first).
// `fractionBits` more bits of precision (the fast routines use 3: DC as D x 64,
// AC products shifted right by 11). `last`, when given, receives the highest
// scan position holding a non-zero AC value (0: the block is flat). False on
// any violation of the format.
// The block decoder is built for the x86-64 baseline and, where the processor
// has them, for its bit-manipulation instructions (BMI2), which it then uses.
// Choosing a build the machine has gives true (the tests run each).
bool VisionSetBaselineBlockDecoder(bool baseline);

bool DecodeVisionBlock(VisionBitReader& reader, bool luminance, const VisionAcTable& ac,
                       const std::int32_t* multipliers, const std::uint8_t* scan, std::int32_t* dc,
                       std::int32_t* coefficients, int fractionBits = 0, int* last = nullptr);
