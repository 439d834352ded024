/*
 * Reads and writes binary values in the buffer inherited from cFile, through one cursor that both
 * directions move. A refused read sets overrun and later good reads leave it set, so one check
 * after a run of reads is enough. Writes test Room, then advance cursor and size together, so the
 * cursor belongs at the end of the content when writing starts.
 */
#include "core/parse_binaer.h"

#include <cstring>

#include "core/little_endian.h"
#include "core/report.h"

std::uint32_t cParseBinaer::GetULong() {
  // Testing cursor > size first keeps the unsigned size - cursor from wrapping to a huge count.
  if (!data || cursor > size || size - cursor < 4) {
    overrun = true;
    return 0;
  }
  const std::uint32_t v = LoadLe32(data.get() + cursor);
  cursor += 4;
  return v;
}

float cParseBinaer::GetFloat() {
  const std::uint32_t bits = GetULong();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

int cParseBinaer::GetData(void* dest, std::uint32_t count) {
  if (count == 0) return 1;
  if (!data || cursor > size || size - cursor < count) {
    overrun = true;
    return 0;
  }
  std::memcpy(dest, data.get() + cursor, count);
  cursor += count;
  return 1;
}

const char* cParseBinaer::GetString() {
  static char buffer[kParseStringSize];
  buffer[0] = '\0';
  if (!data || cursor >= size) {
    overrun = true;
    return buffer;
  }
  const std::uint8_t* start = data.get() + cursor;
  const std::uint32_t left = size - cursor;
  const void* nul = std::memchr(start, 0, left);
  const std::uint32_t length = nul ? std::uint32_t(static_cast<const std::uint8_t*>(nul) - start) : left;
  if (!nul || length >= kParseStringSize) {
    overrun = true;
    return buffer;
  }
  std::memcpy(buffer, start, length + 1);
  // Odd lengths take one NUL and even ones two, so "abc" and "ab" both use 4 bytes. If the final
  // padding byte is absent, the cursor stops at size.
  const std::uint32_t taken = length + ((length & 1u) ? 1 : 2);
  cursor = taken > left ? size : cursor + taken;
  return buffer;
}

// With capacity 100 and cursor 96, 3 bytes fit and 4 do not.
bool cParseBinaer::Room(std::uint32_t count) const {
  // The last byte of the capacity always stays free.
  return data && std::uint64_t(cursor) + count < capacity;
}

void cParseBinaer::Put(const void* bytes, std::uint32_t count) {
  std::memcpy(data.get() + cursor, bytes, count);
  cursor += count;
  size += count;
}

int cParseBinaer::PutULong(std::uint32_t value) {
  if (!Room(4)) {
    ErrorDialog("cParseBinaer:PutULong Max File Len reached");
    return 0;
  }
  std::uint8_t b[4];
  StoreLe32(b, value);
  Put(b, 4);
  return 1;
}

int cParseBinaer::PutFloat(float value) {
  if (!Room(4)) {
    ErrorDialog("cParseBinaer:PutFloat Max File Len reached");
    return 0;
  }
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  std::uint8_t b[4];
  StoreLe32(b, bits);
  Put(b, 4);
  return 1;
}

int cParseBinaer::PutString(const char* text, int length) {
  const std::size_t textLength = std::strlen(text);
  std::uint64_t count;
  if (length < 0)
    count = textLength + ((textLength & 1u) ? 1 : 2);
  else
    count = std::uint64_t(length);
  // The 32-bit limit is tested before the cast, which would otherwise drop high bits and show Room
  // too small a count.
  if (count > 0xFFFFFFFFull || !Room(std::uint32_t(count))) {
    ErrorDialog("cParseBinaer:PutString Max File Len reached");
    return 0;
  }
  std::uint8_t* at = data.get() + cursor;
  // With length 2, "abc" is stored as "ab" without a NUL; with length 5 two NULs follow it.
  const std::size_t copied = textLength < count ? textLength : std::size_t(count);
  std::memcpy(at, text, copied);
  std::memset(at + copied, 0, std::size_t(count - copied));
  cursor += std::uint32_t(count);
  size += std::uint32_t(count);
  return 1;
}

int cParseBinaer::PutData(const void* source, std::uint32_t count) {
  if (!Room(count)) {
    ErrorDialog("cParseBinaer:PutString Max File Len reached");
    return 0;
  }
  if (count) Put(source, count);
  return 1;
}
