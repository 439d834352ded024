#pragma once
// Byte layout of FORM3DO object lists, shared by the reader and the fixture
// writer. Little-endian, 4-byte numbers; a string is its characters and a
// NUL, padded with one more NUL when that makes an odd count, so every
// string takes an even number of bytes. The head is the magic string, the
// version and the record count; each record has its group bits, two strings
// (template name, type name) and a fixed tail.
#include <cstddef>
#include <cstdint>

constexpr const char* kForm3doMagic = "FORM3DO";  // compared ignoring case
constexpr std::int32_t kForm3doVersion = 1000;    // as written; any value is read

// After the magic string.
constexpr std::size_t kForm3doVersionField = 0;
constexpr std::size_t kForm3doCountField = 4;
constexpr std::size_t kForm3doHeadNumbers = 8;

// A record begins with its group bits, then the two strings.
constexpr std::size_t kForm3doGroupBitsSize = 4;
// The tail after the strings.
constexpr std::size_t kForm3doNr = 0;
constexpr std::size_t kForm3doRadius = 4;
constexpr std::size_t kForm3doReserved = 8;   // two floats, 0
constexpr std::size_t kForm3doRotation = 16;  // 9 floats, by rows
constexpr std::size_t kForm3doPosition = 52;  // 3 floats, mm
constexpr std::size_t kForm3doTailSize = 64;

// The smallest record: group bits, two empty strings (NUL and pad each), the tail.
constexpr std::size_t kForm3doMinRecordSize = kForm3doGroupBitsSize + 2 + 2 + kForm3doTailSize;
