#pragma once
// cLibrary: a read-only archive listed in Lib.ini. It serves every path below
// the folder in which the archive file lies; its directory is upper-cased and
// sorted so a lookup is a binary search. Entries are stored or LZRW3-packed
// (lzrw3.h).
// The file layout is in library_layout.h.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/library_layout.h"
#include "platform/win32/types.h"

constexpr int kMaxLibraries = 20;
constexpr int kLibraryPathSize = 260;
// Stored sizes above this are taken as a damaged directory.
constexpr std::uint32_t kMaxLibraryEntrySize = 0x8000000;

struct cLibraryEntry {
  std::uint32_t storedSize;
  std::uint32_t offset;
  char name[kLibraryEntryNameSize];  // upper-cased
};

class cLibrary {
 public:
  cLibrary() = default;
  cLibrary(const cLibrary&) = delete;
  cLibrary& operator=(const cLibrary&) = delete;
  ~cLibrary() { Close(); }

  // Opens the archive and loads, checks, upper-cases and sorts its directory;
  // 1 on success, 0 after a message.
  int Init(const char* libraryPath);
  // A new buffer of unpacked size + extra bytes with the entry's content; 1 on success.
  int ReadFile(const char* name, std::unique_ptr<std::uint8_t[]>& data, std::uint32_t& size,
               std::uint32_t extra);
  void Close();

  const cLibraryEntry* Find(const char* name) const;
  bool IsOpen() const { return file != nullptr; }

  win32::HANDLE file = nullptr;
  std::uint64_t fileSize = 0;
  char path[kLibraryPathSize] = {};    // upper-cased
  char folder[kLibraryPathSize] = {};  // drive and directory of path, with its separator
  std::vector<cLibraryEntry> directory;
};

extern cLibrary gLibraries[kMaxLibraries];
extern int gLibraryCount;
extern int gUseLibraries;  // config.ini UseLibraries

// The lookup rule: the first open library (slot order) whose folder starts the
// upper-cased path and whose directory holds the rest of it.
struct LibraryLookup {
  cLibrary* library = nullptr;  // null: no library serves the path
  std::string entryName;        // the path after the library's folder, upper-cased
  bool folderMatched = false;   // some library's folder starts the path
};
LibraryLookup FindInLibraries(const char* path);

// Lib.ini [PATHS] Library, every occurrence while present (at most kMaxLibraries),
// each opened in the next slot when gUseLibraries is on. A missing Lib.ini opens
// none and succeeds (cFile has shown its box); a library that fails shows
// "InitOnce: Couldn´t Read Library Lib %s" and gives 0.
int OpenLibraries(const char* libIniPath = "Lib.ini");
// Closes every open library (gLibraryCount becomes 0).
void CloseLibraries();

// CompareEntryNames: case-insensitive, the order of the directory.
int CompareEntryNames(const char* a, const char* b);
