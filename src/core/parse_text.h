#pragma once
// cParseText: tokens, lines and ini queries over a cFile buffer, and in-place
// edits of it (config.ini write-back). Every query scans from the start of the
// data. Lines beginning "//" are comments for the token routines.
#include <cstddef>
#include <cstdint>

#include "core/parse_binaer.h"

constexpr int kParseLineSize = 1024;
constexpr int kParseSetSize = 32;

class cParseText : public cParseBinaer {
 public:
  char line[kParseLineSize] = {};
  char delimiters[kParseSetSize] = " \t\r\n;";  // separate tokens
  char keyDelimiters[kParseSetSize] = "=\t ";   // split a key line into key and value

  void SetDelimiters(const char* set);
  void SetKeyDelimiters(const char* set);
  bool AtEnd() const { return !data || cursor >= size; }

  // Moves over characters of the set (null: the delimiter set) and "//" comments.
  void SkipChars(const char* set = nullptr);
  // The next token in the line buffer, or null at the end of the data.
  const char* NextToken();
  int GetToken(const char*& out);
  // The next line, trimmed of blanks and tabs, in the line buffer; null at the end.
  const char* ReadLine();
  // 1 when the pattern matches at the cursor ('@' skips delimiters and comments;
  // other characters compare case-insensitively), cursor moved past it; else 0, cursor unchanged.
  int Match(const char* pattern, int skipAfter);

  // In-place edits. Each keeps the content NUL-terminated inside the capacity
  // and refuses (0, buffer unchanged) what would not fit.
  int InsertText(const char* text);
  int DeleteUntil(const char* text);
  // Replaces the value of a key: the first line (outside "//" comment lines) that
  // begins with the whole key, followed by a key delimiter or the line's end.
  // The value runs from after the key and its blanks up to the first character
  // of terminators (or the end), and never past its own line. 1 when replaced.
  int ReplaceValue(const char* key, const char* newText, const char* terminators = "\r\n");

  // 1 found (value copied); -1 key missing in the section; -2 section or data
  // missing. The default is copied in both failure cases. A key whose value is
  // empty counts as missing. The output takes at most outSize - 1 characters.
  int ReadScriptWinStyle(const char* section, int sectionIndex, const char* key, int keyIndex,
                         const char* def, char* out, std::size_t outSize);
  template <std::size_t N>
  int ReadScriptWinStyle(const char* section, int sectionIndex, const char* key, int keyIndex,
                         const char* def, char (&out)[N]) {
    return ReadScriptWinStyle(section, sectionIndex, key, keyIndex, def, out, N);
  }
  // The key's value as a float; the default after a dialog when it is missing.
  float ReadFloatScriptWinStyle(const char* section, const char* key, float def);
  // 1 with the lineIndex-th line of the section; -1 when the section ends first;
  // -2 when the section or the data is missing.
  int ReadLineScriptWinStyle(const char* section, int sectionIndex, char* out, std::size_t outSize,
                             int lineIndex);
  template <std::size_t N>
  int ReadLineScriptWinStyle(const char* section, int sectionIndex, char (&out)[N], int lineIndex) {
    return ReadLineScriptWinStyle(section, sectionIndex, out, N, lineIndex);
  }
};

// 1 when c is one of the set's characters (the terminating NUL is not one).
int IsCharInSet(int c, const char* set);

constexpr int kFormatTextSize = 128;
// Formats through a 1024-byte temporary and keeps at most 127 characters.
void FormatText(char* field, const char* format, ...);
