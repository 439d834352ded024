#pragma once
// The pak stream family: stdio-like streams that see the library archives.
// A handle keeps the mode it was opened in for its whole life, so a stream
// opened by one thread is not disturbed when another switches
// gLibraryFileMode. Library-mode streams hold the whole file in memory and are
// read-only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// 1 while the texture loader looks for a file; with gUseLibraries it makes new
// streams library-mode ones.
extern int gLibraryFileMode;

enum class PakMode { kDisk, kLibrary };

struct PAKFILE {
  PakMode mode = PakMode::kDisk;
  std::FILE* stream = nullptr;  // disk mode
  // Library mode: the file's bytes, the position (may lie outside 0..size after
  // a refused seek; reads there copy nothing), size and capacity.
  std::unique_ptr<std::uint8_t[]> data;
  std::int64_t position = 0;
  std::int32_t size = 0;
  std::int32_t capacity = 0;
};

// Null when the file does not exist or cannot be read. The mode text is used
// in disk mode only.
PAKFILE* pakfopen(const char* path, const char* mode);
int pakfclose(PAKFILE* file);
// Whole elements read.
std::size_t pakfread(void* dest, std::size_t elementSize, std::size_t count, PAKFILE* file);
// Elements written; 0 for a library-mode stream.
std::size_t pakfwrite(const void* source, std::size_t elementSize, std::size_t count, PAKFILE* file);
// origin 0 start, 1 current, 2 end; 0, or -1 when the new position lies outside 0..size.
int pakfseek(PAKFILE* file, long offset, int origin);
long pakftell(PAKFILE* file);
