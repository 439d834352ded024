#pragma once
// The VISION bit stream: the bit reader, the fixed and dynamic codes, the
// quantisation tables and the decoding of one coefficient block.
#include <cstddef>
#include <cstdint>

// 16-bit little-endian words, each read from its most significant bit down.
// Look-ahead past the end reads zeros; consuming past it marks an overrun.
// The words are gathered into a 64-bit window a few at a time, so a look-up
// costs a shift; the bound is checked once per refill.
class VisionBitReader {
 public:
  VisionBitReader(const std::uint8_t* words, std::size_t bytes)
      : data_(words), words_(bytes / 2), bits_(words_ * 16) {}

  // The next n bits (n <= 32), most significant first.
  std::uint32_t Peek(int n) {
    if (n <= 0) return 0;
    if (avail_ < n) Refill();
    return std::uint32_t(window_ >> (64 - n));
  }
  // False, and the reader stays overrun, when the bits are not there.
  bool Skip(int n) {
    if (avail_ < n) Refill();
    window_ <<= n;
    avail_ -= n;
    pos_ += std::size_t(n);
    return pos_ <= bits_;
  }
  bool Read(int n, std::uint32_t* value) {
    *value = Peek(n);
    return Skip(n);
  }
  // The window, its top 48 bits valid (zeros past the end); Skip up to 48.
  std::uint64_t Window48() {
    if (avail_ < 48) Refill();
    return window_;
  }
  bool overrun() const { return pos_ > bits_; }
  std::size_t position() const { return pos_; }

 private:
  void Refill() {
    while (avail_ <= 48) {
      std::uint64_t w = next_ < words_ ? std::uint64_t(data_[2 * next_] | data_[2 * next_ + 1] << 8) : 0;
      ++next_;
      window_ |= w << (48 - avail_);
      avail_ += 16;
    }
  }

  const std::uint8_t* data_;
  std::size_t words_;
  std::size_t bits_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;  // next word to enter the window
  std::uint64_t window_ = 0;
  int avail_ = 0;  // bits in the window, from its top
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
bool DecodeVisionBlock(VisionBitReader& reader, bool luminance, const VisionAcTable& ac,
                       const std::int32_t* multipliers, const std::uint8_t* scan, std::int32_t* dc,
                       std::int32_t* coefficients, int fractionBits = 0, int* last = nullptr);
