#include "core/lzrw3.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/little_endian.h"

namespace {

// The fixed text padded so that the wide copy below may read a whole word past it.
alignas(16) constexpr std::uint8_t kInitialTextPadded[32] = {'1', '2', '3', '4', '5', '6', '7', '8', '9',
                                                             '0', '1', '2', '3', '4', '5', '6', '7', '8'};

// Items of a whole group write at most 16 x 18 bytes.
constexpr std::ptrdiff_t kGroupOutput = 16 * lzrw3::kMaxCopy;
// A whole group after its control word reads at most 16 x 2 bytes.
constexpr std::ptrdiff_t kGroupInput = 32;

struct Decoder {
  static constexpr unsigned kSpare = lzrw3::kTableSize;
  const std::uint8_t* table[lzrw3::kTableSize + 1];
  unsigned pending = 0;

  Decoder() { std::fill(std::begin(table), std::end(table), kInitialTextPadded); }

  void Literal(std::uint8_t*& dst, const std::uint8_t*& src) {
    *dst++ = *src++;
    if (++pending == 3) {
      table[lzrw3::Hash(dst - 3)] = dst - 3;
      pending = 2;
    }
  }

  // Copy of 3..18 bytes. With room for a whole group behind dst, the copy may
  // move whole words: the bytes it writes past its length are overwritten later.
  template <bool kWide>
  void Copy(std::uint8_t*& dst, const std::uint8_t*& src) {
    const unsigned x = src[0], y = src[1];
    src += 2;
    const unsigned index = ((x & 0xF0u) << 4) | y;
    const unsigned length = (x & 0x0Fu) + 3;
    const std::uint8_t* from = table[index];
    std::uint8_t* start = dst;
    const std::uintptr_t distance = std::uintptr_t(dst) - std::uintptr_t(from);
    if (kWide && (from == kInitialTextPadded || distance >= 8)) {
      std::memcpy(dst, from, 8);
      std::memcpy(dst + 8, from + 8, 8);
      std::memcpy(dst + 16, from + 16, 8);
    } else if (kWide) {
      // Overlapping by less than a word: the first word byte by byte, then the
      // rest from a whole number of periods back, which is at least a word away.
      for (unsigned i = 0; i < 8; ++i) dst[i] = from[i];
      const std::uint8_t* again = dst + 8 - distance * ((8 + distance - 1) / distance);
      std::memcpy(dst + 8, again, 8);
      std::memcpy(dst + 16, again + 8, 8);
    } else {
      for (unsigned i = 0; i < length; ++i) dst[i] = from[i];
    }
    dst += length;
    if (kWide) {
      const std::uint8_t* p = start - pending;
      table[pending != 0 ? lzrw3::Hash(p) : kSpare] = p;
      table[pending == 2 ? lzrw3::Hash(p + 1) : kSpare] = p + 1;
      pending = 0;
    } else if (pending != 0) {
      const std::uint8_t* p = start - pending;
      table[lzrw3::Hash(p)] = p;
      if (pending == 2) table[lzrw3::Hash(p + 1)] = p + 1;
      pending = 0;
    }
    table[index] = start;
  }

  // One whole group of 16 items; the caller guarantees 32 input bytes and the output room.
  void Group(std::uint8_t*& dst, const std::uint8_t*& src, std::uint32_t bits) {
    for (int i = 0; i < 16; ++i, bits >>= 1) {
      if (bits & 1u)
        Copy<true>(dst, src);
      else
        WideLiteral(dst, src);
    }
  }

  // A literal inside a group: the store it may make goes to the spare slot when
  // fewer than three literals are pending, instead of behind a branch.
  void WideLiteral(std::uint8_t*& dst, const std::uint8_t*& src) {
    *dst++ = *src++;
    const bool store = pending == 2;
    const std::uint8_t* p = store ? dst - 3 : dst - 1;
    table[store ? lzrw3::Hash(p) : kSpare] = p;
    pending = store ? 2 : pending + 1;
  }
};

// The output is full: the rest of the stream is only measured.
std::uint64_t Overflow(std::uint64_t written, const std::uint8_t* src, const std::uint8_t* end,
                       std::uint32_t control) {
  for (;;) {
    if (control == 1) {
      if (end - src < 2) return written;
      control = 0x10000u | src[0] | (std::uint32_t(src[1]) << 8);
      src += 2;
    }
    if (src == end) return written;
    if (control & 1u) {
      if (end - src < 2) return written;
      written += (src[0] & 0x0Fu) + 3;
      src += 2;
    } else {
      written += 1;
      src += 1;
    }
    control >>= 1;
  }
}

}  // namespace

std::uint32_t LibraryEntryUnpackedSize(const std::uint8_t* data, std::uint32_t storedSize) {
  if (storedSize < lzrw3::kStoredHeader) return 0;
  const std::uint32_t first = LoadLe32(data);
  return first == lzrw3::kStoredTag ? storedSize - lzrw3::kStoredHeader : first;
}

std::uint64_t Lzrw3Decompress(const std::uint8_t* data, std::uint32_t storedSize, std::uint8_t* out,
                              std::uint32_t outCapacity) {
  if (storedSize < lzrw3::kStoredHeader) return 0;
  if (LoadLe32(data) == lzrw3::kStoredTag) {
    const std::uint32_t n = std::min(storedSize - lzrw3::kStoredHeader, outCapacity);
    if (n != 0) std::memcpy(out, data + lzrw3::kStoredHeader, n);
    return storedSize - lzrw3::kStoredHeader;
  }
  if (storedSize < lzrw3::kPackedHeader) return 0;

  Decoder d;
  const std::uint8_t* src = data + lzrw3::kPackedHeader;
  const std::uint8_t* const end = data + storedSize;
  std::uint8_t* dst = out;
  std::uint8_t* const dstEnd = out + outCapacity;
  std::uint32_t control = 1;
  while (src != end) {
    if (control == 1) {
      if (end - src < 2) break;
      control = 0x10000u | src[0] | (std::uint32_t(src[1]) << 8);
      src += 2;
    }
    // The run-length test comes after the control word, so a whole run of 16
    // items can never read past the entry.
    if (control >= 0x10000u && end - src >= kGroupInput && dstEnd - dst >= kGroupOutput + 8) {
      d.Group(dst, src, control);
      control = 1;
      continue;
    }
    if (src == end) break;
    if (control & 1u) {
      if (end - src < 2) break;
      const unsigned length = (src[0] & 0x0Fu) + 3;
      if (std::size_t(dstEnd - dst) < length) return Overflow(dst - out, src, end, control);
      d.Copy<false>(dst, src);
    } else {
      if (dst == dstEnd) return Overflow(dst - out, src, end, control);
      d.Literal(dst, src);
    }
    control >>= 1;
  }
  return std::uint64_t(dst - out);
}
