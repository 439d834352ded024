#pragma once
// C runtime behaviour the game relies on, independent of the host's C library:
// the original runtime's 15-bit rand, printf/scanf where "%ld" is a 32-bit
// value (as long is on the original platform), the "C" locale for numbers,
// ASCII-only case folding, and the Windows rules for splitting and joining
// paths.
#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace crt {

constexpr int RAND_MAX_VALUE = 32767;

// The 15-bit linear congruential generator of the original runtime.
void srand(unsigned seed);
int rand();

// printf family. "%ld", "%li", "%lu", "%lx" ... take a 32-bit int; "%lld" and
// "%I64d" take 64 bits; "%lf" is a double. Always bounded and terminated (when
// size > 0); returns the length the whole text would have. "%n" is ignored
// (its pointer is consumed and nothing is written through it).
int snprintf(char* buffer, std::size_t size, const char* format, ...);
int vsnprintf(char* buffer, std::size_t size, const char* format, std::va_list args);
int fprintf(std::FILE* stream, const char* format, ...);
int vfprintf(std::FILE* stream, const char* format, std::va_list args);

// scanf family with the same sizes: "%ld" stores into an int32, "%lf" into a
// double, "%f" into a float. A 32-bit integer out of range clamps to its
// limits, as strtol does. Returns the number of fields stored, or EOF when
// the input ends before the first conversion.
int sscanf(const char* input, const char* format, ...);
int vsscanf(const char* input, const char* format, std::va_list args);

// Numbers in the "C" locale whatever the process locale is.
double atof(const char* text);
int atoi(const char* text);  // 32 bits, as atol is there
// 32-bit long: out-of-range values clamp to the int32 limits, as there.
int strtol(const char* text, char** end, int base);
double strtod(const char* text, char** end);

// ASCII-only case folding, as the original runtime does in the "C" locale:
// bytes 128-255 are never changed. The comparisons fold to lower case first
// (so '_' sorts before letters), like the original.
int toupper(int c);
int tolower(int c);
int stricmp(const char* a, const char* b);
int strnicmp(const char* a, const char* b, std::size_t n);
char* strupr(char* text);
char* strlwr(char* text);

// Windows path split and join.
constexpr std::size_t MAX_PATH_SIZE = 260;
constexpr std::size_t MAX_DRIVE_SIZE = 3;
constexpr std::size_t MAX_DIR_SIZE = 256;
constexpr std::size_t MAX_FNAME_SIZE = 256;
constexpr std::size_t MAX_EXT_SIZE = 256;

// drive "C:" keeps its colon; dir keeps its trailing separator ('\\' or '/');
// ext keeps its leading dot and starts at the last dot of the name; a name
// that starts with its only dot (".ini") is all extension. Each output may be
// null; each holds at most its MAX_*_SIZE - 1 characters (longer parts are
// cut) and is always terminated.
void splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
// Joins the parts, adding a colon after the drive letter, a backslash after
// a directory that lacks a separator and a dot before an extension that lacks
// one. Null or empty parts are left out. Bounded by size, always terminated.
void makepath(char* path, std::size_t size, const char* drive, const char* dir, const char* fname,
              const char* ext);

}  // namespace crt
