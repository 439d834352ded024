/*
 * Splits buffered text into tokens and lines, answers ini-style queries and edits the text in
 * place. Tokens and lines are copied into one line buffer, so a returned pointer holds its text
 * only until the next such call. The script queries set the shared cursor to 0, find the section
 * header and read on from there, so the caller's position is lost. The edits shift the bytes
 * behind the change, adjust size and write the NUL again at data[size].
 */
#include "core/parse_text.h"

#include <cstdarg>
#include <cstring>

#include "core/crt.h"
#include "core/report.h"

namespace {

void CopyBounded(char* out, std::size_t outSize, const char* text, std::size_t length) {
  // A size of 0 has no room even for the NUL, and outSize - 1 would wrap.
  if (outSize == 0) return;
  if (length > outSize - 1) length = outSize - 1;
  std::memmove(out, text, length);  // the default may be the output itself
  out[length] = '\0';
}

void CopySet(char (&to)[kParseSetSize], const char* from) {
  std::strncpy(to, from, kParseSetSize - 1);
  to[kParseSetSize - 1] = '\0';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameNoCase(const char* a, std::size_t n, const char* b) {
  return std::strlen(b) == n && crt::strnicmp(a, b, n) == 0;
}

// "[name]" with the name equal to section, ignoring case.
bool IsSectionHeader(const char* text, const char* section) {
  const std::size_t n = std::strlen(text);
  return n >= 2 && text[0] == '[' && text[n - 1] == ']' && SameNoCase(text + 1, n - 2, section);
}

}  // namespace

int IsCharInSet(int c, const char* set) {
  const char ch = char(c);
  if (ch == '\0') return 0;
  for (; *set; ++set)
    if (*set == ch) return 1;
  return 0;
}

void FormatText(char* field, const char* format, ...) {
  char temp[1024];
  va_list args;
  va_start(args, format);
  // Formatting into temp first lets field itself be one of the arguments.
  crt::vsnprintf(temp, sizeof temp, format, args);
  va_end(args);
  CopyBounded(field, kFormatTextSize, temp, std::strlen(temp));
}

void cParseText::SetDelimiters(const char* set) { CopySet(delimiters, set); }
void cParseText::SetKeyDelimiters(const char* set) { CopySet(keyDelimiters, set); }

void cParseText::SkipChars(const char* set) {
  const char* s = set ? set : delimiters;
  const char* text = Text();
  while (cursor < size) {
    if (text[cursor] == '/' && cursor + 1 < size && text[cursor + 1] == '/') {
      while (cursor < size && text[cursor] != '\n') ++cursor;
      // The comment's '\n' is left for the set test, so a set without it stops at the line end.
      continue;
    }
    if (!IsCharInSet(text[cursor], s)) break;
    ++cursor;
  }
}

// Expects the cursor on a token; on a delimiter it returns an empty string and then skips on. Only
// delimiters end a token, so "a//b" stays whole. A token over 1023 characters is cut in line, but
// the cursor passes all of it.
const char* cParseText::NextToken() {
  if (AtEnd()) return nullptr;
  const char* text = Text();
  std::uint32_t end = cursor;
  while (end < size && !IsCharInSet(text[end], delimiters)) ++end;
  CopyBounded(line, sizeof line, text + cursor, end - cursor);
  cursor = end;
  SkipChars();
  return line;
}

int cParseText::GetToken(const char*& out) {
  out = NextToken();
  return out ? 1 : 0;
}

const char* cParseText::ReadLine() {
  if (AtEnd()) return nullptr;
  const char* text = Text();
  std::uint32_t end = cursor;
  while (end < size && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') ++end;
  std::uint32_t from = cursor, to = end;
  // The cut comes before the trimming and limits only the copy; the cursor still moves to the real
  // line end.
  if (to - from > kParseLineSize - 1) to = from + kParseLineSize - 1;
  while (from < to && IsBlank(text[from])) ++from;
  while (to > from && IsBlank(text[to - 1])) --to;
  CopyBounded(line, sizeof line, text + from, to - from);
  // One run of '\r' and then one of '\n' is passed, so "a\n\nb" yields "a" and "b", while
  // "a\r\n\r\nb" yields an empty line between them.
  cursor = end;
  // A stray NUL ends a line like a line break, so no reader can stall on it.
  if (cursor < size && text[cursor] == '\0') ++cursor;
  while (cursor < size && text[cursor] == '\r') ++cursor;
  while (cursor < size && text[cursor] == '\n') ++cursor;
  return line;
}

int cParseText::Match(const char* pattern, int skipAfter) {
  // An '@' may already have moved the cursor when a later character differs, so a failure returns
  // to this position.
  const std::uint32_t saved = cursor;
  const char* text = Text();
  for (const char* p = pattern; *p; ++p) {
    if (*p == '@') {
      SkipChars();
      continue;
    }
    if (cursor >= size || crt::toupper(static_cast<unsigned char>(text[cursor])) !=
                              crt::toupper(static_cast<unsigned char>(*p))) {
      cursor = saved;
      return 0;
    }
    ++cursor;
  }
  if (skipAfter) SkipChars();
  return 1;
}

int cParseText::InsertText(const char* insert) {
  if (!data) return 0;
  if (cursor > size) cursor = size;
  const std::size_t n = std::strlen(insert);
  // With capacity 100 and size 90, 9 characters fit and the NUL lands at 99; 10 are refused.
  if (std::uint64_t(size) + n >= capacity) return 0;
  std::uint8_t* at = data.get() + cursor;
  std::memmove(at + n, at, size - cursor);
  std::memcpy(at, insert, n);
  size += std::uint32_t(n);
  cursor += std::uint32_t(n);
  data[size] = 0;
  return 1;
}

// The text found stays and the cursor does not move: "abcXYZ" with the cursor at 1 and until "XY"
// becomes "aXYZ". When until is empty or not found, everything from the cursor on goes.
int cParseText::DeleteUntil(const char* until) {
  if (!data) return 0;
  if (cursor > size) cursor = size;
  const std::size_t n = std::strlen(until);
  std::uint32_t end = size;
  if (n != 0) {
    for (std::uint32_t i = cursor; i + n <= size; ++i)
      if (std::memcmp(data.get() + i, until, n) == 0) {
        end = i;
        break;
      }
  }
  std::memmove(data.get() + cursor, data.get() + end, size - end);
  size -= end - cursor;
  data[size] = 0;
  return 1;
}

int cParseText::ReplaceValue(const char* key, const char* newText, const char* terminators) {
  const std::size_t keyLength = std::strlen(key);
  if (!data || keyLength == 0) return 0;
  const char* text = Text();
  std::uint32_t i = 0;
  while (i < size) {
    std::uint32_t lineEnd = i;
    while (lineEnd < size && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
    std::uint32_t j = i;
    while (j < lineEnd && IsBlank(text[j])) ++j;
    const bool comment = j + 1 < lineEnd && text[j] == '/' && text[j + 1] == '/';
    if (!comment && lineEnd - j >= keyLength && crt::strnicmp(text + j, key, keyLength) == 0) {
      const std::uint32_t after = j + std::uint32_t(keyLength);
      // Keeps the key "vol" from matching the line "volume = 5".
      if (after == lineEnd || IsCharInSet(text[after], keyDelimiters)) {
        // Blanks and ';' are passed but '=' is not, so it belongs to the replaced span: "vol = 5"
        // with newText "= 7" becomes "vol = 7".
        std::uint32_t from = after;
        while (from < lineEnd && (IsBlank(text[from]) || text[from] == ';')) ++from;
        std::uint32_t to = from;
        while (to < lineEnd && !IsCharInSet(text[to], terminators)) ++to;
        const std::size_t n = std::strlen(newText);
        if (std::uint64_t(size) - (to - from) + n >= capacity) return 0;
        std::memmove(data.get() + from + n, data.get() + to, size - to);
        std::memcpy(data.get() + from, newText, n);
        size = std::uint32_t(size - (to - from) + n);
        data[size] = 0;
        cursor = from + std::uint32_t(n);
        return 1;
      }
    }
    i = lineEnd;
    while (i < size && (text[i] == '\r' || text[i] == '\n')) ++i;
  }
  return 0;
}

int cParseText::ReadScriptWinStyle(const char* section, int sectionIndex, const char* key, int keyIndex,
                                   const char* def, char* out, std::size_t outSize) {
  auto fail = [&](int code) {
    CopyBounded(out, outSize, def, std::strlen(def));
    return code;
  };
  cursor = 0;
  if (!data) return fail(-2);
  for (int seen = 0;;) {
    const char* l = ReadLine();
    if (!l) return fail(-2);
    // seen grows only on a matching header, so sectionIndex 1 picks the second section of that
    // name.
    if (IsSectionHeader(l, section) && seen++ == sectionIndex) break;
  }
  const std::size_t keyLength = std::strlen(key);
  for (int occurrence = 0;;) {
    // A '[' here begins the next section. A failed Match puts the cursor back, so ReadLine gets
    // the whole line.
    if (Match("[", 1)) return fail(-1);
    const char* l = ReadLine();
    if (!l) return fail(-1);
    if (!*l) continue;
    // With the default key delimiters, "Speed = 12 34" gives first 5, from 8 and to 10, so the
    // value is "12". A line "//Speed = 1" has first 7 and is passed over.
    std::size_t first = 0;
    while (l[first] && !IsCharInSet(l[first], keyDelimiters)) ++first;
    if (first != keyLength || crt::strnicmp(l, key, keyLength) != 0) continue;
    if (occurrence++ != keyIndex) continue;
    std::size_t from = first;
    while (l[from] && IsCharInSet(l[from], keyDelimiters)) ++from;
    std::size_t to = from;
    while (l[to] && !IsCharInSet(l[to], keyDelimiters)) ++to;
    if (to == from) return fail(-1);
    CopyBounded(out, outSize, l + from, to - from);
    return 1;
  }
}

float cParseText::ReadFloatScriptWinStyle(const char* section, const char* key, float def) {
  // This text only fills the default argument; on failure def itself is returned, so the rounding
  // to six decimals does not reach the caller.
  char text[64];
  crt::snprintf(text, sizeof text, "%f", double(def));
  char value[kParseLineSize];
  if (ReadScriptWinStyle(section, 0, key, 0, text, value) == 1) return float(crt::atof(value));
  ErrorDialog("ReadFloatScriptWinStyle: Couldnt Read Key '%s' Section '%s' File '%s'", key, section, path);
  return def;
}

// Unlike ReadScriptWinStyle, this leaves out untouched on failure. The header is sought among
// tokens, so the section name must not contain a delimiter. Data that ends before the wanted line
// gives -2; only a '[' gives -1.
int cParseText::ReadLineScriptWinStyle(const char* section, int sectionIndex, char* out, std::size_t outSize,
                                       int lineIndex) {
  cursor = 0;
  if (!data) return -2;
  for (int seen = 0;;) {
    SkipChars();
    const char* token = NextToken();
    if (!token) return -2;
    if (IsSectionHeader(token, section) && seen++ == sectionIndex) break;
  }
  for (int i = 0;; ++i) {
    // With the default delimiters this passes blank and comment lines, so lineIndex does not count
    // them.
    SkipChars();
    if (Match("[", 1)) return -1;
    const char* l = ReadLine();
    if (!l) return -2;
    if (i == lineIndex) {
      CopyBounded(out, outSize, l, std::strlen(l));
      return 1;
    }
  }
}
