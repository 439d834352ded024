/*
 * Converts 16-bit and 32-bit values and floats to and from little-endian bytes, independent of the
 * host's byte order and of pointer alignment.
 */
#pragma once
// Little-endian fields of the game's files, read and written byte by byte.
#include <cstdint>
#include <cstring>
#include <vector>

inline std::uint16_t LoadLe16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before shifting, so a high top byte cannot reach an int's
  // sign bit: 78 56 34 12 gives 0x12345678.
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

inline void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  out.insert(out.end(), b, b + 4);
}

inline void AppendLeFloat(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t v;
  // Copies the bit pattern, so no numeric conversion takes place.
  std::memcpy(&v, &f, sizeof v);
  AppendLe32(out, v);
}
