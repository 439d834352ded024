#pragma once
// cFile: a whole file in one buffer. Every file of the game is read whole and
// parsed in memory; reads that allow libraries are served from the library
// archives (library_archive.h) when one covers the path, else from disk.
#include <cstdint>
#include <memory>

constexpr int kFilePathSize = 260;
// Bytes kept behind the content of a file read at its exact size (the NUL and room to spare).
constexpr std::uint32_t kFileSpareBytes = 4;

class cFile {
 public:
  cFile() = default;
  cFile(const cFile&) = delete;
  cFile& operator=(const cFile&) = delete;

  char path[kFilePathSize] = {};         // the path last read
  std::unique_ptr<std::uint8_t[]> data;  // content, then a NUL after a read
  std::uint32_t size = 0;                // bytes of content
  std::uint32_t capacity = 0;            // bytes allocated

  // 1 when the file exists: with libraries allowed (and gUseLibraries), a path
  // under a library's folder is answered by the libraries alone.
  static int FileExist(const char* path, int librariesAllowed);
  // capacity -1: exact size plus kFileSpareBytes; otherwise that capacity, which
  // must exceed the file's size. 1 when the whole file is in the buffer.
  int ReadFile(const char* path, int capacity, int librariesAllowed);
  // Exactly count bytes of a disk file into dest; 1 on success.
  int ReadFileToMem(const char* path, void* dest, std::uint32_t count);
  // Replaces the file with the buffer's size bytes through a temporary file; a
  // failure (including an empty buffer) leaves the old file as it was.
  int WriteFile(const char* path);
  int AllocateBuffer(std::uint32_t capacity);
  void FreeBuffer();

  char* Text() { return reinterpret_cast<char*>(data.get()); }
  const char* Text() const { return reinterpret_cast<const char*>(data.get()); }
};

// Allocation that reports failure instead of throwing; the callers show their own message.
std::unique_ptr<std::uint8_t[]> AllocateBytes(std::uint64_t count);
