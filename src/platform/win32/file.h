#pragma once
// Files with the Win32 calls' meaning, on game paths (see path.h). Failures
// set the last error (error.h) the way the system would. Share modes are
// accepted and not enforced. Text and binary stream modes are the same here.
#include <cstdio>
#include <string>

#include "platform/win32/error.h"
#include "platform/win32/handle.h"
#include "platform/win32/types.h"

namespace win32 {

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;

constexpr int MAX_PATH = 260;

// Opening a folder fails with ERROR_ACCESS_DENIED, as on the original system.
// CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed and set
// ERROR_ALREADY_EXISTS. Returns INVALID_HANDLE_VALUE on failure.
HANDLE CreateFile(const char* gamePath, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                  DWORD flags, HANDLE templateFile);
// Reading at the end succeeds with 0 bytes.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped);
// With distanceHigh null the distance is a signed 32-bit value. Returns the
// new position's low 32 bits, INVALID_SET_FILE_POINTER on failure.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
// Cuts (or extends) the file at its current position.
BOOL SetEndOfFile(HANDLE file);

BOOL DeleteFile(const char* gamePath);
BOOL CreateDirectory(const char* gamePath, void* security);
BOOL RemoveDirectory(const char* gamePath);
// Atomic on one file system; with MOVEFILE_REPLACE_EXISTING it replaces the
// target (this is how the game's writers put a finished temp file in place).
BOOL MoveFileEx(const char* from, const char* to, DWORD flags);
DWORD GetFileAttributes(const char* gamePath);

// Replaces a whole file: the bytes go to a temporary file beside it, which is
// renamed over the old one only when it was written whole, so the file holds
// either its old or its new content. The file keeps its permissions (and its
// owner, where the caller may set it). A file that may not be written (read-
// only, or not writable by this user) is not replaced: FALSE with
// ERROR_ACCESS_DENIED and kOpen, as opening it for writing would fail. A
// symbolic link is written through: its target gets the content, the link
// stays. On failure the last error is set and the old file is as it was.
enum class ReplaceFailure { kNone, kOpen, kWrite };
BOOL ReplaceFileContents(const char* gamePath, const void* data, DWORD size,
                         ReplaceFailure* failure = nullptr);
// The same on a host path (files outside the game's folders, such as the registry file).
BOOL ReplaceHostFileContents(const std::string& hostPath, const void* data, DWORD size,
                             ReplaceFailure* failure = nullptr);

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftLastWriteTime;  // 100 ns units since 1601
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char cFileName[MAX_PATH];  // Windows-1252
};

// pattern: a folder and a name with '*' and '?' ("saves\*.sav", "*.3DO"),
// matched ignoring case; "*.*" matches every name. "." and ".." are not
// listed, nor names that have no Windows-1252 form. Order: by name, ignoring
// case. No match: INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (or
// ERROR_PATH_NOT_FOUND when the folder is missing).
HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATA* data);
// FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextFile(HANDLE search, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE search);

// A C stream on a game path; modes "r", "rb", "a", "w", "wb" (and their "+"
// forms). Null with the last error set when it cannot be opened.
std::FILE* OpenStream(const char* gamePath, const char* mode);

// Name matching as FindFirstFile does it; exposed for callers that filter lists.
bool MatchesWildcard(const char* pattern, const char* name);

}  // namespace win32
