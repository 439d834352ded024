/*
 * Supplies C-runtime functions for random numbers, formatting, scanning, number parsing,
 * case-insensitive comparison and path handling, with results that do not depend on the process
 * locale or on the width of the host's long. The printing functions all end in FormatInto, which
 * splits the format into single conversions and hands each to the host's snprintf. vsscanf works
 * the same way in reverse, running the host's sscanf once per conversion and advancing by what it
 * consumed. Random numbers share one global state, so the sequence depends on every earlier call
 * to rand and srand.
 */
#include "core/crt.h"

#include <locale.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace crt {

namespace {

// Starting at 1 gives the same sequence as calling srand(1), as the C standard asks of a program
// that never seeds.
std::uint32_t gRandState = 1;

// Numbers are formatted and read in the "C" locale, whatever a library may
// have set for the process.
class CLocaleScope {
 public:
  // The locale object is created once and kept for the life of the process. uselocale changes the
  // calling thread only and returns the locale in force before, so nested scopes unwind correctly
  // as long as they are destroyed in reverse order.
  CLocaleScope() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    previous_ = uselocale(c);
  }
  ~CLocaleScope() { uselocale(previous_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

enum class Length { None, Char, Short, Long32, Long64, Size, Max, Diff, LongDouble };

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a length modifier at p; returns it and advances p.
Length ReadLength(const char*& p) {
  switch (*p) {
    case 'h':
      if (p[1] == 'h') {
        p += 2;
        return Length::Char;
      }
      ++p;
      return Length::Short;
    case 'l':
      if (p[1] == 'l') {
        p += 2;
        return Length::Long64;
      }
      ++p;
      return Length::Long32;
    case 'I':
      if (p[1] == '6' && p[2] == '4') {
        p += 3;
        return Length::Long64;
      }
      if (p[1] == '3' && p[2] == '2') {
        p += 3;
        return Length::None;
      }
      // A lone 'I' is not consumed, so the caller sees it as the conversion character and treats
      // it as unknown.
      return Length::None;
    case 'q':
      ++p;
      return Length::Long64;
    case 'L':
      ++p;
      return Length::LongDouble;
    case 'z':
      ++p;
      return Length::Size;
    case 'j':
      ++p;
      return Length::Max;
    case 't':
      ++p;
      return Length::Diff;
    default:
      return Length::None;
  }
}

// Long32 falls to the default and gives no modifier, because a plain host int already has the 32
// bits that 'l' stands for here.
const char* HostLength(Length l) {
  switch (l) {
    case Length::Char:
      return "hh";
    case Length::Short:
      return "h";
    case Length::Long64:
      return "ll";
    case Length::Size:
      return "z";
    case Length::Max:
      return "j";
    case Length::Diff:
      return "t";
    case Length::LongDouble:
      return "L";
    default:
      return "";
  }
}

template <class... A>
void AppendFormatted(std::string& out, const std::string& spec, A... value) {
  char small[128];
  // snprintf returns the full length without the terminator even when the text is cut. Up to 127
  // characters therefore fit the small buffer; from 128 on, the same values are formatted again
  // into a string of exactly the right size.
  const int n = std::snprintf(small, sizeof small, spec.c_str(), value...);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value...);
  out.append(big.data(), static_cast<std::size_t>(n));
}

// Walks the format once, copying literal runs and rebuilding each conversion as its own small
// spec. Arguments are taken from args strictly in order (width, precision, value), so each branch
// must read exactly the type the caller passed, or all later conversions go out of step.
void FormatInto(std::string& out, const char* format, std::va_list args) {
  CLocaleScope c;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      const char* next = std::strchr(p, '%');
      const std::size_t n = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string spec = "%";
    while (IsFlag(*p)) spec += *p++;
    if (*p == '*') {
      // The width argument is written into the spec as digits, so the host call needs only the
      // value. With -5 the spec becomes "%-5d", where the minus acts as the left-align flag, as C
      // defines a negative width.
      spec += std::to_string(va_arg(args, int));
      ++p;
    } else {
      while (IsDigit(*p)) spec += *p++;
    }
    if (*p == '.') {
      spec += *p++;
      if (*p == '*') {
        spec += std::to_string(va_arg(args, int));
        ++p;
      } else {
        while (IsDigit(*p)) spec += *p++;
      }
    }
    const Length length = ReadLength(p);
    const char conv = *p;
    if (conv == '\0') {
      out.append(start);  // a lone '%' at the end is printed as written
      break;
    }
    ++p;
    // Reads the argument at the size the length modifier names; zero's type
    // (int or unsigned) picks the signedness.
    auto appendInteger = [&](auto zero) {
      using Int = decltype(zero);
      constexpr bool kSigned = std::is_signed_v<Int>;
      using LongLong = std::conditional_t<kSigned, long long, unsigned long long>;
      using Max = std::conditional_t<kSigned, std::intmax_t, std::uintmax_t>;
      // A 'l' is dropped to match the argument read below: %ld takes a 32-bit int, even on hosts
      // whose long has 64 bits.
      spec += HostLength(length == Length::Long32 ? Length::None : length);
      spec += conv;
      switch (length) {
        case Length::Long64:
          AppendFormatted(out, spec, va_arg(args, LongLong));
          break;
        case Length::Size:
          AppendFormatted(out, spec, va_arg(args, std::size_t));
          break;
        case Length::Max:
          AppendFormatted(out, spec, va_arg(args, Max));
          break;
        case Length::Diff:
          AppendFormatted(out, spec, va_arg(args, std::ptrdiff_t));
          break;
        default:
          // Char and Short also arrive here, since variadic arguments narrower than int are
          // promoted to int; the "hh" or "h" left in the spec makes the host narrow the value
          // again.
          AppendFormatted(out, spec, va_arg(args, Int));
          break;
      }
    };
    switch (conv) {
      case 'd':
      case 'i':
        appendInteger(0);
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        appendInteger(0u);
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (length == Length::LongDouble) {
          spec += 'L';
          spec += conv;
          AppendFormatted(out, spec, va_arg(args, long double));
        } else {
          spec += conv;
          AppendFormatted(out, spec, va_arg(args, double));
        }
        break;
      case 'c':
        spec += 'c';
        AppendFormatted(out, spec, va_arg(args, int));
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        spec += 's';
        AppendFormatted(out, spec, s ? s : "(null)");
        break;
      }
      case 'p':
        spec += 'p';
        AppendFormatted(out, spec, va_arg(args, void*));
        break;
      // The pointer argument is still taken from the list, so that the conversions after it read
      // their own arguments.
      case 'n':
        (void)va_arg(args, void*);  // writing through a format-given pointer is refused
        break;
      // No value argument is read, as its type cannot be known.
      default:
        out.append(start, static_cast<std::size_t>(p - start));  // unknown: printed as written
        break;
    }
  }
}

// Folds ASCII letters only; bytes above 127 pass unchanged in any locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Copies at most size - 1 bytes and then terminates, so the result is a valid string even when
// cut. A null or zero-sized destination is skipped, which lets splitpath's callers pass null for
// parts they do not want.
void CopyBounded(char* out, std::size_t size, const char* from, std::size_t n) {
  if (out == nullptr || size == 0) return;
  if (n > size - 1) n = size - 1;
  std::memcpy(out, from, n);
  out[n] = '\0';
}

}  // namespace

void srand(unsigned seed) { gRandState = seed; }

int rand() {
  // The state wraps modulo 2^32, and bits 16 to 30 form the result, 0 to 32767. From the initial
  // state 1 it becomes 2745024, which gives 41.
  gRandState = gRandState * 214013u + 2531011u;
  return static_cast<int>((gRandState >> 16) & 0x7FFF);
}

// Builds the whole text first and returns its full length, not the length stored: "hello" into 4
// bytes stores "hel" and returns 5. A null buffer or size 0 only measures. The argument list is
// copied, so the caller's own list is not advanced.
int vsnprintf(char* buffer, std::size_t size, const char* format, std::va_list args) {
  std::string out;
  if (format) {
    std::va_list copy;
    va_copy(copy, args);
    FormatInto(out, format, copy);
    va_end(copy);
  }
  if (buffer && size > 0) CopyBounded(buffer, size, out.data(), out.size());
  return out.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(out.size());
}

int snprintf(char* buffer, std::size_t size, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = crt::vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

int vfprintf(std::FILE* stream, const char* format, std::va_list args) {
  if (stream == nullptr || format == nullptr) return -1;
  std::string out;
  std::va_list copy;
  va_copy(copy, args);
  FormatInto(out, format, copy);
  va_end(copy);
  // The text goes out in one write, and a short write counts as failure even though part of it may
  // have reached the stream.
  if (std::fwrite(out.data(), 1, out.size(), stream) != out.size()) return -1;
  return static_cast<int>(out.size());
}

int fprintf(std::FILE* stream, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = crt::vfprintf(stream, format, args);
  va_end(args);
  return n;
}

// Returns the number of values stored, or EOF when the input ends before any conversion was
// attempted. Each conversion is rebuilt with "%n" appended: for "12 abc" and "%d %d" the first run
// stores 12 and consumes 2 characters, the second fails to match, and the result is 1.
int vsscanf(const char* input, const char* format, std::va_list args) {
  if (input == nullptr || format == nullptr) return EOF;
  CLocaleScope c;
  const char* in = input;
  const char* p = format;
  int stored = 0;
  bool converted = false;  // any conversion attempted with input left
  auto skipSpace = [](const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    return s;
  };
  while (*p) {
    if (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
      p = skipSpace(p);
      in = skipSpace(in);
      continue;
    }
    if (*p != '%' || p[1] == '%') {
      const char want = *p == '%' ? (p += 2, '%') : *p++;
      // Only "%%" skips white space before matching; an ordinary literal must match at the current
      // position.
      if (want == '%') in = skipSpace(in);
      if (*in == '\0') return (stored == 0 && !converted) ? EOF : stored;
      if (*in != want) return stored;
      ++in;
      continue;
    }
    ++p;
    const bool suppress = *p == '*';
    if (suppress) ++p;
    std::string spec = "%";
    if (suppress) spec += '*';
    while (IsDigit(*p)) spec += *p++;
    const Length length = ReadLength(p);
    const char conv = *p;
    if (conv == '\0') break;
    ++p;
    if (conv == 'n') {
      if (!suppress) {
        void* dest = va_arg(args, void*);
        // Counts characters from the start of the whole input, which the host could not do because
        // it is given only the remaining part. This store does not add to the result.
        const long long done = in - input;
        switch (length) {
          case Length::Char:
            *static_cast<signed char*>(dest) = static_cast<signed char>(done);
            break;
          case Length::Short:
            *static_cast<short*>(dest) = static_cast<short>(done);
            break;
          case Length::Long64:
            *static_cast<long long*>(dest) = done;
            break;
          default:
            *static_cast<int*>(dest) = static_cast<int>(done);
            break;
        }
      }
      continue;
    }
    std::string scanset;
    if (conv == '[') {
      scanset = "[";
      if (*p == '^') scanset += *p++;
      // A ']' directly after "[" or "[^" belongs to the set instead of closing it, so it is taken
      // before the search for the closing one.
      if (*p == ']') scanset += *p++;
      while (*p && *p != ']') scanset += *p++;
      if (*p != ']') break;  // an unterminated set ends the scan
      scanset += *p++;
    }
    const bool skipsSpace = conv != 'c' && conv != '[';
    // Only the test for the end of input skips blanks here. The input pointer stays put, because
    // the host skips the same blanks itself and includes them in the consumed count.
    const char* probe = skipsSpace ? skipSpace(in) : in;
    if (*probe == '\0') return (stored == 0 && !converted) ? EOF : stored;
    converted = true;

    // A 32-bit integer is read as 64 bits and clamped, as strtol clamps:
    // the host's own scan of an int wraps an out-of-range value.
    const bool int32 = (length == Length::None || length == Length::Long32) &&
                       (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'o' || conv == 'x' || conv == 'X');
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        spec += int32 ? "ll" : HostLength(length);
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // For floating-point conversions the modifier selects the destination type: none writes a
        // float, 'l' a double and 'L' a long double. Losing it would make the host write the wrong
        // number of bytes.
        if (length == Length::Long32) spec += 'l';
        if (length == Length::Long64 || length == Length::LongDouble) spec += 'L';
        break;
      case 's':
      case 'c':
      case '[':
      case 'p':
        break;
      default:
        return stored;  // unknown conversion: stop as a matching failure
    }
    if (conv == '[') {
      spec += scanset;
    } else {
      spec += conv;
    }
    spec += "%n";
    // The host reaches "%n" only after the conversion has matched, so a value still at -1
    // afterwards means a matching failure.
    int consumed = -1;
    if (suppress) {
      std::sscanf(in, spec.c_str(), &consumed);
    } else if (int32) {
      void* dest = va_arg(args, void*);
      if (conv == 'd' || conv == 'i') {
        long long v = 0;
        std::sscanf(in, spec.c_str(), &v, &consumed);
        *static_cast<int*>(dest) = static_cast<int>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
      } else {
        // Unsigned conversions take a minus sign as the host does (-1 is all ones).
        unsigned long long v = 0;
        std::sscanf(in, spec.c_str(), &v, &consumed);
        // The host returns a negated value wrapped to 64 bits, so the sign has to be looked up in
        // the text. "-1" arrives as 2^64 - 1 and keeps its low 32 bits, 4294967295, while a plain
        // "5000000000" is clamped to that same maximum.
        const bool negative = *skipSpace(in) == '-';
        const unsigned long long most = UINT_MAX;
        *static_cast<unsigned*>(dest) =
            static_cast<unsigned>(negative ? (v >= ~most ? v & most : most) : (v > most ? most : v));
      }
    } else {
      void* dest = va_arg(args, void*);
      std::sscanf(in, spec.c_str(), dest, &consumed);
    }
    if (consumed < 0) return stored;
    in += consumed;
    if (!suppress) ++stored;
  }
  return stored;
}

int sscanf(const char* input, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = crt::vsscanf(input, format, args);
  va_end(args);
  return n;
}

double strtod(const char* text, char** end) {
  CLocaleScope c;
  return std::strtod(text, end);
}

double atof(const char* text) { return crt::strtod(text, nullptr); }

int strtol(const char* text, char** end, int base) {
  // Parsing in 64 bits and clamping afterwards gives the same limits whatever the size of the
  // host's long: "3000000000" yields 2147483647.
  long long v = std::strtoll(text, end, base);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

int atoi(const char* text) { return crt::strtol(text, nullptr, 10); }

int toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
int tolower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Returns the difference of the first unequal bytes, compared as unsigned after folding to lower
// case. The folding direction affects order: '_' (95) sorts before 'a' and 'A' alike (both 97).
// Two equal terminators end the loop with 0.
int stricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto x = static_cast<unsigned char>(Lower(*a));
    const auto y = static_cast<unsigned char>(Lower(*b));
    if (x != y || x == 0) return x - y;
  }
}

int strnicmp(const char* a, const char* b, std::size_t n) {
  for (; n > 0; --n, ++a, ++b) {
    const auto x = static_cast<unsigned char>(Lower(*a));
    const auto y = static_cast<unsigned char>(Lower(*b));
    if (x != y || x == 0) return x - y;
  }
  return 0;
}

char* strupr(char* text) {
  for (char* c = text; c && *c; ++c) *c = static_cast<char>(crt::toupper(static_cast<unsigned char>(*c)));
  return text;
}

char* strlwr(char* text) {
  for (char* c = text; c && *c; ++c) *c = static_cast<char>(crt::tolower(static_cast<unsigned char>(*c)));
  return text;
}

// Splits so that the four parts joined together give the path again, unless one was cut to its
// buffer size: the directory keeps its trailing separator and the extension its dot.
// "C:\a.b\f.tar.gz" gives "C:", "\a.b\", "f.tar" and ".gz".
void splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  if (path == nullptr) path = "";
  const char* p = path;
  if (p[0] != '\0' && p[1] == ':') {
    CopyBounded(drive, MAX_DRIVE_SIZE, p, 2);
    p += 2;
  } else {
    CopyBounded(drive, MAX_DRIVE_SIZE, "", 0);
  }
  const char* lastSep = nullptr;
  const char* lastDot = nullptr;
  for (const char* q = p; *q; ++q) {
    if (*q == '\\' || *q == '/') {
      lastSep = q;
      // A dot seen before a separator belongs to a directory name, so it is forgotten and cannot
      // start the extension.
      lastDot = nullptr;
    } else if (*q == '.') {
      lastDot = q;
    }
  }
  const char* name = lastSep ? lastSep + 1 : p;
  CopyBounded(dir, MAX_DIR_SIZE, p, static_cast<std::size_t>(name - p));
  const char* end = name + std::strlen(name);
  const char* extStart = lastDot ? lastDot : end;
  CopyBounded(fname, MAX_FNAME_SIZE, name, static_cast<std::size_t>(extStart - name));
  CopyBounded(ext, MAX_EXT_SIZE, extStart, static_cast<std::size_t>(end - extStart));
}

// Joins the parts, adding the colon, the separator after the directory and the extension's dot
// where they are missing: "C", "dir", "f" and "txt" give "C:dir\f.txt". The text is assembled
// separately before the copy, so a part may lie in the destination buffer itself.
void makepath(char* path, std::size_t size, const char* drive, const char* dir, const char* fname,
              const char* ext) {
  if (path == nullptr || size == 0) return;
  std::string out;
  if (drive && *drive) {
    out += drive[0];
    out += ':';
  }
  if (dir && *dir) {
    out += dir;
    if (out.back() != '\\' && out.back() != '/') out += '\\';
  }
  if (fname) out += fname;
  if (ext && *ext) {
    if (*ext != '.') out += '.';
    out += ext;
  }
  CopyBounded(path, size, out.data(), out.size());
}

}  // namespace crt
