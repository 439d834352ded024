#pragma once
// Small helpers every subsystem uses: path buffers, name fields, bounded
// formatting, tokens, name tables and random numbers. The helpers that answer
// a shared buffer (CharToString, TempFormat, GetFileName, GetFileNameExt,
// GetDirectory, ShufflePermutation) overwrite it on the next call and belong
// to the main thread.
#include <cstdint>

#include "core/containers.h"

constexpr int kPathSize = 260;  // 259 characters and the NUL
constexpr int kNameSize = 32;   // 31 characters and the NUL
constexpr int kTextFieldSize = 128;
constexpr int kTempFormatSize = 1024;

// Path buffers. Each operation splits by the Windows rules (drive with its
// colon, directory with its trailing backslash, extension with its dot) and
// joins again; results never exceed 259 characters.
void CopyPath(char (&path)[kPathSize], const char* source);
// Each part that other has replaces the same part of path.
void MergePath(char (&path)[kPathSize], const char* other);
// Name from other (even when other has none); extension from other when it has one.
void ReplaceFileName(char (&path)[kPathSize], const char* other);
void SetFileNameAndExt(char (&path)[kPathSize], const char* name, const char* ext);
void SetFileExt(char (&path)[kPathSize], const char* ext);
void AppendToFileName(char (&path)[kPathSize], const char* text);
void StripFileExt(char (&path)[kPathSize]);
// Writes drive and directory of path into target.
void CopyDirectory(const char* path, char (&target)[kPathSize]);
const char* GetFileName(const char* path);     // name without directory and extension
const char* GetFileNameExt(const char* path);  // name and extension
const char* GetDirectory(const char* path);    // drive and directory

// Texts and names. Formats follow crt::snprintf ("%ld" is 32 bits).
const char* CharToString(char c);
void CopyName(char (&field)[kNameSize], const char* source);
void FormatName(char (&field)[kNameSize], const char* format, ...);
void FormatText(char (&field)[kTextFieldSize], const char* format, ...);
const char* TempFormat(const char* format, ...);
// Removes leading and trailing blanks and tabs in place.
void TrimString(char* text);
// Copies the token after the first c (up to blank, tab, CR, LF, ';' or the
// end; at most size - 1 characters) and returns 1; 0 with out untouched when
// c does not occur. A blank right after c gives an empty token.
int GetTokenAfter(const char* text, char c, char* out, int size);
// Index of the first of count names equal to name ignoring case; the search
// stops at an empty (or null) entry; -1 when absent.
int FindNameIndex(const char* const* table, const char* name, int count);

// Random numbers from crt::rand.
std::int16_t RandomInt(int lo, int hi);
std::int32_t RandomIntTwoRanges(int lo1, int hi1, int lo2, int hi2);
float RandomFloat();  // [0, 1)
// lo ... hi in shuffled order, in a shared array (empty when hi < lo).
cGrowArray<std::int32_t>& ShufflePermutation(int lo, int hi);
