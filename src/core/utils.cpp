/*
 * Edits fixed-size path and name buffers, cuts tokens, looks up names and draws random numbers.
 * Path edits split the path into local parts, change some of them and join the rest back, so
 * source and target may be the same buffer. Copies cut text that is too long and turn null into an
 * empty string. Getters that return text each have their own shared buffer, so GetDirectory does
 * not disturb an earlier GetFileName result.
 */
#include "core/utils.h"

#include <cstdarg>
#include <cstring>

#include "core/crt.h"

namespace {

struct PathParts {
  char drive[crt::MAX_DRIVE_SIZE];
  char dir[crt::MAX_DIR_SIZE];
  char name[crt::MAX_FNAME_SIZE];
  char ext[crt::MAX_EXT_SIZE];

  explicit PathParts(const char* path) { crt::splitpath(path, drive, dir, name, ext); }
  void JoinInto(char* out, std::size_t size) const { crt::makepath(out, size, drive, dir, name, ext); }
};

// Keeps at most size - 1 characters and then the NUL: a 40-character name in a 32-byte field keeps
// its first 31. memmove allows from to lie inside out.
void CopyBounded(char* out, std::size_t size, const char* from) {
  if (size == 0) return;
  const std::size_t n = from ? strnlen(from, size - 1) : 0;
  if (n) std::memmove(out, from, n);
  out[n] = '\0';
}

void CopyPart(char* part, std::size_t size, const char* from) { CopyBounded(part, size, from ? from : ""); }

char gCharString[2];
char gTempFormat[kTempFormatSize];
char gFileName[kPathSize];
char gFileNameExt[kPathSize];
char gDirectory[kPathSize];

cGrowArray<std::int32_t>& Permutation() {
  static cGrowArray<std::int32_t> permutation;
  return permutation;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void CopyPath(char (&path)[kPathSize], const char* source) { CopyBounded(path, kPathSize, source); }

// Merging "d.txt" into "C:\a\b.dat" gives "C:\a\d.txt", because other has no drive or directory to
// put in place of path's own.
void MergePath(char (&path)[kPathSize], const char* other) {
  PathParts mine(path);
  const PathParts theirs(other);
  if (theirs.drive[0]) CopyPart(mine.drive, sizeof mine.drive, theirs.drive);
  if (theirs.dir[0]) CopyPart(mine.dir, sizeof mine.dir, theirs.dir);
  if (theirs.name[0]) CopyPart(mine.name, sizeof mine.name, theirs.name);
  if (theirs.ext[0]) CopyPart(mine.ext, sizeof mine.ext, theirs.ext);
  mine.JoinInto(path, kPathSize);
}

void ReplaceFileName(char (&path)[kPathSize], const char* other) {
  PathParts mine(path);
  const PathParts theirs(other);
  CopyPart(mine.name, sizeof mine.name, theirs.name);
  if (theirs.ext[0]) CopyPart(mine.ext, sizeof mine.ext, theirs.ext);
  mine.JoinInto(path, kPathSize);
}

void SetFileNameAndExt(char (&path)[kPathSize], const char* name, const char* ext) {
  PathParts mine(path);
  CopyPart(mine.name, sizeof mine.name, name);
  CopyPart(mine.ext, sizeof mine.ext, ext);
  mine.JoinInto(path, kPathSize);
}

void SetFileExt(char (&path)[kPathSize], const char* ext) {
  PathParts mine(path);
  CopyPart(mine.ext, sizeof mine.ext, ext);
  mine.JoinInto(path, kPathSize);
}

void AppendToFileName(char (&path)[kPathSize], const char* text) {
  PathParts mine(path);
  const std::size_t used = std::strlen(mine.name);
  // The name is shorter than its buffer, so at least the byte for the NUL remains; text that does
  // not fit is cut.
  CopyPart(mine.name + used, sizeof mine.name - used, text);
  mine.JoinInto(path, kPathSize);
}

void StripFileExt(char (&path)[kPathSize]) {
  PathParts mine(path);
  mine.ext[0] = '\0';
  mine.JoinInto(path, kPathSize);
}

void CopyDirectory(const char* path, char (&target)[kPathSize]) {
  const PathParts mine(path);
  crt::makepath(target, kPathSize, mine.drive, mine.dir, nullptr, nullptr);
}

const char* GetFileName(const char* path) {
  const PathParts mine(path);
  CopyBounded(gFileName, sizeof gFileName, mine.name);
  return gFileName;
}

const char* GetFileNameExt(const char* path) {
  const PathParts mine(path);
  crt::makepath(gFileNameExt, sizeof gFileNameExt, nullptr, nullptr, mine.name, mine.ext);
  return gFileNameExt;
}

const char* GetDirectory(const char* path) {
  const PathParts mine(path);
  crt::makepath(gDirectory, sizeof gDirectory, mine.drive, mine.dir, nullptr, nullptr);
  return gDirectory;
}

const char* CharToString(char c) {
  gCharString[0] = c;
  gCharString[1] = '\0';
  return gCharString;
}

void CopyName(char (&field)[kNameSize], const char* source) { CopyBounded(field, kNameSize, source); }

void FormatName(char (&field)[kNameSize], const char* format, ...) {
  // The detour through temp lets field itself be one of the arguments; the cut to 31 characters
  // comes afterwards.
  char temp[kTempFormatSize];
  va_list args;
  va_start(args, format);
  crt::vsnprintf(temp, sizeof temp, format, args);
  va_end(args);
  CopyBounded(field, kNameSize, temp);
}

void FormatText(char (&field)[kTextFieldSize], const char* format, ...) {
  va_list args;
  va_start(args, format);
  crt::vsnprintf(field, kTextFieldSize, format, args);
  va_end(args);
}

const char* TempFormat(const char* format, ...) {
  // Formatting from the buffer into itself ("%s" of an earlier result) must work.
  char temp[kTempFormatSize];
  va_list args;
  va_start(args, format);
  crt::vsnprintf(temp, sizeof temp, format, args);
  va_end(args);
  std::memcpy(gTempFormat, temp, sizeof temp);
  return gTempFormat;
}

void TrimString(char* text) {
  if (text == nullptr) return;
  // In place, so texts of any length are safe.
  const char* start = text;
  while (IsBlank(*start)) ++start;
  std::size_t n = std::strlen(start);
  while (n > 0 && IsBlank(start[n - 1])) --n;
  // The ranges overlap, hence memmove. For "  ab " start skips 2, n drops from 3 to 2 and text
  // becomes "ab"; blanks alone leave n at 0 and text empty.
  std::memmove(text, start, n);
  text[n] = '\0';
}

int GetTokenAfter(const char* text, char c, char* out, int size) {
  if (text == nullptr) return 0;
  const char* found = std::strchr(text, c);
  // strchr finds the terminator when c is NUL, and found + 1 would then lie past the end of text.
  if (found == nullptr || c == '\0') return 0;
  // Without room for a token the call only tells whether c occurs.
  if (out == nullptr || size < 1) return 1;
  const char* p = found + 1;
  int n = 0;
  while (n < size - 1 && p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\r' && p[n] != '\n' && p[n] != ';') {
    out[n] = p[n];
    ++n;
  }
  out[n] = '\0';
  return 1;
}

int FindNameIndex(const char* const* table, const char* name, int count) {
  if (table == nullptr || name == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    if (table[i] == nullptr || table[i][0] == '\0') return -1;
    if (crt::stricmp(table[i], name) == 0) return i;
  }
  return -1;
}

std::int16_t RandomInt(int lo, int hi) {
  if (hi <= lo) return static_cast<std::int16_t>(lo);
  // 64 bits keep hi - lo + 1 from overflowing. For 1 to 6 span is 6, and a draw of 13 gives 1 + 13
  // % 6 = 2.
  const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
  return static_cast<std::int16_t>(lo + crt::rand() % span);
}

std::int32_t RandomIntTwoRanges(int lo1, int hi1, int lo2, int hi2) {
  // The first draw picks a range with even odds whatever the range sizes; the second, made only
  // when hi > lo, picks the value.
  const bool first = (crt::rand() & 1) != 0;
  const int lo = first ? lo1 : lo2;
  const int hi = first ? hi1 : hi2;
  if (hi <= lo) return lo;
  const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
  return static_cast<std::int32_t>(lo + crt::rand() % span);
}

// The divisor is one more than the largest draw, so 32767 still gives less than 1, and 16384 gives
// 0.5.
float RandomFloat() { return static_cast<float>(crt::rand()) / 32768.0f; }

cGrowArray<std::int32_t>& ShufflePermutation(int lo, int hi) {
  cGrowArray<std::int32_t>& a = Permutation();
  const std::int64_t n = static_cast<std::int64_t>(hi) - lo + 1;
  if (n <= 0 || n > INT32_MAX || !a.AllocateExactly(static_cast<std::int32_t>(n))) {
    a.count = 0;
    return a;
  }
  a.count = static_cast<std::int32_t>(n);
  for (std::int32_t i = 0; i < a.count; ++i) a.data[i] = lo + i;
  // Visits each pair once and swaps it on a little under half of the draws. The cost grows with
  // the square of the length: 5 values take 10 draws, 100 take 4950.
  for (std::int32_t j = 0; j < a.count; ++j) {
    for (std::int32_t k = j + 1; k < a.count; ++k) {
      if (crt::rand() > 0x4000) std::swap(a.data[j], a.data[k]);
    }
  }
  return a;
}
