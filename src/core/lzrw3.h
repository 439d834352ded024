#pragma once
// Entry data of the library archives: stored (first word 1) or LZRW3-packed
// (first word the unpacked size, one ignored word, then the item stream).
#include <cstddef>
#include <cstdint>

namespace lzrw3 {

constexpr std::uint32_t kStoredTag = 1;
constexpr std::uint32_t kStoredHeader = 4;
constexpr std::uint32_t kPackedHeader = 8;
constexpr int kTableSize = 4096;
constexpr int kMinCopy = 3;
constexpr int kMaxCopy = 18;
// The fixed text every table entry points at before the output overwrites it.
inline constexpr char kInitialText[] = "123456789012345678";

// ((40543 * ((a << 8) ^ (b << 4) ^ c)) >> 4) & 0xFFF over three bytes.
inline std::uint32_t Hash(const std::uint8_t* p) {
  return ((40543u * ((std::uint32_t(p[0]) << 8) ^ (std::uint32_t(p[1]) << 4) ^ p[2])) >> 4) & 0xFFFu;
}

// A packed stream never yields more than 9 bytes per item byte (2 bytes -> 18).
constexpr std::uint64_t MaxUnpackedSize(std::uint32_t storedSize) {
  return storedSize < kPackedHeader ? 0 : std::uint64_t(storedSize - kPackedHeader) * 9;
}

}  // namespace lzrw3

// Unpacked size by the entry's first word; 0 when the entry is shorter than its header.
std::uint32_t LibraryEntryUnpackedSize(const std::uint8_t* data, std::uint32_t storedSize);

// Unpacks an entry into out (room for outCapacity bytes) and gives the number of
// bytes its items yield, so a caller that compares it with the recorded size sees
// every damaged entry. The decoder never reads past storedSize bytes nor writes
// past outCapacity: items beyond the room are counted, not written, and a stream
// that ends inside an item stops there.
std::uint64_t Lzrw3Decompress(const std::uint8_t* data, std::uint32_t storedSize, std::uint8_t* out,
                              std::uint32_t outCapacity);
