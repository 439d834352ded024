/*
 * Converts between Windows-1252 bytes and UTF-8 in both directions, without keeping state.
 * Cp1252ToUtf8 widens each byte to a code point and encodes it; Utf8ToCp1252 decodes strictly and
 * maps each code point back through the same table. Bytes that went out through the first function
 * come back unchanged through the second.
 */
#include "platform/win32/text.h"

#include <cstdint>

namespace win32 {

namespace {

// 0x80..0x9F; 0 marks the five codes Windows-1252 leaves undefined, which we
// pass through as the C1 control of the same number.
constexpr char16_t kHighTable[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes are the longest form needed, since the callers pass table entries or single byte
// values, which stay below 0x10000. The euro sign 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Returns the byte, or -1 when Windows-1252 has none. U+20AC matches entry 0 and gives 0x80;
// U+0081 matches the empty entry 1 and gives 0x81.
int ToCp1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighTable[i] == c) return 0x80 + i;
    if (kHighTable[i] == 0 && c == static_cast<char32_t>(0x80 + i)) return 0x80 + i;
  }
  return -1;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    if (b >= 0x80 && b < 0xA0 && kHighTable[b - 0x80] != 0) {
      AppendUtf8(out, kHighTable[b - 0x80]);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text, bool* exact) {
  std::string out;
  out.reserve(text.size());
  bool ok = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    int extra = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      out += '?';
      ok = false;
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text fails here, before its missing bytes are read.
    bool valid = i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) {
        valid = false;
      } else {
        c = (c << 6) | (n & 0x3F);
      }
    }
    // Just the lead byte is dropped, so decoding resumes at the next byte and a good character
    // after a cut sequence survives.
    if (!valid) {
      out += '?';
      ok = false;
      ++i;
      continue;
    }
    i += 1 + extra;
    // An overlong form hides a character behind another one ("\xC0\xAE" for
    // '.', "\xC0\x80" for NUL); surrogates and values past U+10FFFF are no
    // characters either.
    static constexpr char32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
    // The whole sequence was already skipped, so it becomes a single '?'.
    if (c < kShortest[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      out += '?';
      ok = false;
      continue;
    }
    const int mapped = ToCp1252(c);
    if (mapped < 0) {
      out += '?';
      ok = false;
    } else {
      out += static_cast<char>(mapped);
    }
  }
  if (exact) *exact = ok;
  return out;
}

}  // namespace win32
