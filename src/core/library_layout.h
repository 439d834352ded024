#pragma once
// Byte layout of a library archive, u32 little-endian throughout: the
// directory offset at 0, the entries' data from 4, and at the directory the
// entry count followed by one record per entry. An entry's data starts with
// the LZRW3 tag (lzrw3.h): stored, or packed with its unpacked size.
#include <cstddef>
#include <cstdint>

constexpr std::size_t kLibraryDirectoryOffset = 0;
constexpr std::size_t kLibraryDataStart = 4;

// At the directory offset.
constexpr std::size_t kLibraryEntryCount = 0;
constexpr std::size_t kLibraryEntryRecords = 4;

// Entry record.
constexpr std::uint32_t kLibraryEntryRecordSize = 80;
constexpr std::size_t kLibraryEntryStoredSize = 0;
constexpr std::size_t kLibraryEntryDataOffset = 4;
constexpr std::size_t kLibraryEntryUnused = 8;  // 8 bytes, written as zero
constexpr std::size_t kLibraryEntryName = 16;
constexpr int kLibraryEntryNameSize = 64;  // NUL-terminated within the record
static_assert(kLibraryEntryName + kLibraryEntryNameSize == kLibraryEntryRecordSize);
