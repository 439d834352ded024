#pragma once
// Writer of the library archives the game reads through cLibrary: the LZRW3
// encoder (its hash table mirrors the decoder's, so every copy item it emits
// refers to the entry the decoder holds at that moment) and the archive layout.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace writers {

// A packed entry: u32 unpacked size, u32 0, the LZRW3 item stream.
std::vector<std::uint8_t> Lzrw3Pack(std::span<const std::uint8_t> bytes);

// A stored entry: u32 1, the bytes.
std::vector<std::uint8_t> StoreEntry(std::span<const std::uint8_t> bytes);

enum class LibraryPacking {
  kAuto,    // packed only where that is smaller; one-byte files always stored
  kStored,  // every entry stored
  kPacked,  // every entry packed (except one-byte files, which the format cannot tell apart)
};

std::vector<std::uint8_t> EncodeLibraryEntry(std::span<const std::uint8_t> bytes, LibraryPacking packing);

struct LibraryFile {
  std::string name;  // relative to the archive's folder, backslashes; at most 63 characters
  std::vector<std::uint8_t> bytes;
};

// The whole archive: entry data from offset 4, then the directory (count and
// 80-byte entries, in the order given). Names longer than 63 characters are refused
// (empty result and a message in error).
std::vector<std::uint8_t> BuildLibrary(const std::vector<LibraryFile>& files, LibraryPacking packing,
                                       std::string* error = nullptr);

// Writes BuildLibrary's result to a host path (through a temporary file); false with error set.
bool WriteLibrary(const std::string& hostPath, const std::vector<LibraryFile>& files, LibraryPacking packing,
                  std::string* error = nullptr);

}  // namespace writers
