#pragma once
// cParseBinaer: binary values over a cFile buffer, at one cursor shared by
// reads and writes. Integers and floats are 4 little-endian bytes; strings are
// NUL-terminated and padded with one more NUL to an even length.
#include <cstdint>

#include "core/file.h"

constexpr std::uint32_t kParseStringSize = 10000;

class cParseBinaer : public cFile {
 public:
  std::uint32_t cursor = 0;  // offset into data
  // Set by a read that would pass the end of the content; the read yields
  // zeros (or an empty string) and the cursor stays where it was.
  bool overrun = false;

  // A new buffer starts with the cursor at its start.
  int ReadFile(const char* path, int capacity, int librariesAllowed) {
    Rewind();
    return cFile::ReadFile(path, capacity, librariesAllowed);
  }
  int AllocateBuffer(std::uint32_t newCapacity) {
    Rewind();
    return cFile::AllocateBuffer(newCapacity);
  }
  void FreeBuffer() {
    Rewind();
    cFile::FreeBuffer();
  }
  void Rewind() {
    cursor = 0;
    overrun = false;
  }

  std::uint32_t GetULong();
  float GetFloat();
  int GetData(void* dest, std::uint32_t count);  // 1, or 0 (nothing copied) past the end
  // The string at the cursor in a static buffer shared by every call; the cursor
  // passes the string and its padding. A string without its NUL before the end,
  // or of kParseStringSize characters or more, is refused as an overrun.
  const char* GetString();

  // Appends at the cursor; 0 with a message when the capacity (less its last
  // byte, kept for the NUL) would be reached.
  int PutULong(std::uint32_t value);
  int PutFloat(float value);
  // length -1: the even-padded string; otherwise exactly length bytes of the
  // text, NUL-filled after its end.
  int PutString(const char* text, int length = -1);
  int PutData(const void* source, std::uint32_t count);

 private:
  bool Room(std::uint32_t count) const;
  void Put(const void* bytes, std::uint32_t count);
};
