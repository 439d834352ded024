/*
 * Opens library archives, keeps their sorted directories in memory and unpacks single entries on
 * request. OpenLibraries fills gLibraries from the ini file, and Init checks each directory
 * against the file's length before accepting it. FindInLibraries then maps a path to a library and
 * an entry name, which the caller passes to that library's ReadFile. Each archive's handle stays
 * open between reads until Close, and the slot order decides which library wins when several hold
 * the same path.
 */
#include "core/library_archive.h"

#include <algorithm>
#include <cstring>

#include "core/crt.h"
#include "core/file.h"
#include "core/little_endian.h"
#include "core/lzrw3.h"
#include "core/parse_text.h"
#include "core/read_exactly.h"
#include "core/report.h"
#include "platform/win32/error.h"
#include "platform/win32/file.h"
#include "platform/win32/handle.h"
#include "platform/win32/messagebox.h"

// Slots 0 to gLibraryCount - 1 are the ones searched.
cLibrary gLibraries[kMaxLibraries];
int gLibraryCount = 0;
int gUseLibraries = 1;

namespace {

void Box(const char* caption, const char* text) {
  win32::MessageBox(nullptr, text, caption, win32::MB_OK | win32::MB_ICONINFORMATION);
}

void SystemErrorBox(const char* format, const char* arg) {
  char caption[512];
  crt::snprintf(caption, sizeof caption, format, arg);
  Box(caption, win32::LastErrorText().c_str());
}

bool Seek(win32::HANDLE h, std::uint64_t offset) {
  win32::LONG high = win32::LONG(offset >> 32);
  // A position whose low half is 0xFFFFFFFF looks like the failure value, so the last error is
  // cleared first and decides below.
  win32::SetLastError(win32::ERROR_SUCCESS);
  const win32::DWORD low =
      win32::SetFilePointer(h, win32::LONG(std::uint32_t(offset)), &high, win32::FILE_BEGIN);
  return !(low == win32::INVALID_SET_FILE_POINTER && win32::GetLastError() != win32::ERROR_SUCCESS);
}

// Seeks, then reads exactly count bytes.
bool ReadAt(win32::HANDLE h, std::uint64_t offset, std::uint8_t* to, std::uint32_t count) {
  if (!Seek(h, offset)) return false;
  return ReadExactly(h, to, count);
}

void CopyUpper(char (&to)[kLibraryPathSize], const char* from) {
  std::strncpy(to, from, kLibraryPathSize - 1);
  to[kLibraryPathSize - 1] = '\0';
  crt::strupr(to);
}

}  // namespace

// Sorting and searching must share this order. It folds to lower case, so '_' comes before
// letters, although in the upper-cased names its byte value is above 'Z'.
int CompareEntryNames(const char* a, const char* b) { return crt::stricmp(a, b); }

int cLibrary::Init(const char* libraryPath) {
  Close();
  CopyUpper(path, libraryPath);
  char drive[crt::MAX_DRIVE_SIZE], dir[crt::MAX_DIR_SIZE];
  // "C:\GAME\DATA.LIB" gives the folder "C:\GAME\". A library path without drive or directory
  // gives an empty folder, which matches every path in FindInLibraries.
  crt::splitpath(path, drive, dir, nullptr, nullptr);
  crt::snprintf(folder, sizeof folder, "%s%s", drive, dir);

  win32::HANDLE h = win32::CreateFile(libraryPath, win32::GENERIC_READ, win32::FILE_SHARE_READ, nullptr,
                                      win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == win32::INVALID_HANDLE_VALUE) {
    SystemErrorBox("cLibrary::Init: %s", path);
    return 0;
  }
  // From here the object owns the handle, so each failure below has to call Close, or IsOpen would
  // report a half-loaded library as usable.
  file = h;
  win32::DWORD high = 0;
  const win32::DWORD low = win32::GetFileSize(h, &high);
  fileSize = (std::uint64_t(high) << 32) | low;

  // A directory that does not fit the file is refused before anything is read through it.
  auto damaged = [&](const char* format, std::uint64_t a, std::uint64_t b) {
    char text[512];
    crt::snprintf(text, sizeof text, format, path, int(std::uint32_t(a)), int(std::uint32_t(b)));
    ErrorBox("%s", text);
    Close();
    return 0;
  };

  std::uint8_t word[4];
  if (!ReadAt(h, kLibraryDirectoryOffset, word, 4)) {
    SystemErrorBox("ReadFile: %s", path);
    Close();
    return 0;
  }
  // Held in 64 bits so that the sums in the range checks cannot wrap around.
  const std::uint64_t dirOffset = LoadLe32(word);
  if (dirOffset < kLibraryDataStart || dirOffset + kLibraryEntryRecords > fileSize)
    return damaged("cLibrary::Init: Libfile %s has a wrong Directory Offset %ld (File Length %ld)", dirOffset,
                   fileSize);
  if (!ReadAt(h, dirOffset + kLibraryEntryCount, word, 4)) {
    SystemErrorBox("ReadFile: %s", path);
    Close();
    return 0;
  }
  const std::uint64_t count = LoadLe32(word);
  // With the directory at 1000, two entries need a file of at least 1000 + 4 + 2 * 80 = 1164
  // bytes. Passing this test also bounds the allocation below by the file's length.
  if (dirOffset + kLibraryEntryRecords + count * kLibraryEntryRecordSize > fileSize)
    return damaged("cLibrary::Init: Libfile %s has a wrong Entry Count %ld (Directory at %ld)", count,
                   dirOffset);

  std::vector<std::uint8_t> records(std::size_t(count * kLibraryEntryRecordSize));
  if (count != 0 &&
      !ReadAt(h, dirOffset + kLibraryEntryRecords, records.data(), std::uint32_t(records.size()))) {
    SystemErrorBox("ReadFile: %s", path);
    Close();
    return 0;
  }
  directory.clear();
  directory.reserve(std::size_t(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* r = records.data() + i * kLibraryEntryRecordSize;
    cLibraryEntry e;
    e.storedSize = LoadLe32(r + kLibraryEntryStoredSize);
    e.offset = LoadLe32(r + kLibraryEntryDataOffset);
    if (e.storedSize > kMaxLibraryEntrySize) {
      char caption[512];
      crt::snprintf(caption, sizeof caption,
                    "cLibrary::Init: Libfile %s possible wrong Length %ld of Entry i", path,
                    int(e.storedSize));
      Box(caption, win32::LastErrorText().c_str());
      Close();
      return 0;
    }
    // ReadFile loads the tag without a length test of its own and relies on this minimum.
    if (e.storedSize < lzrw3::kStoredHeader)
      return damaged("cLibrary::Init: Libfile %s possible wrong Length %ld of Entry %ld", e.storedSize, i);
    // Entry data must end at or before the directory: with the directory at 1000, offset 900
    // allows at most 100 stored bytes.
    if (e.offset < kLibraryDataStart || std::uint64_t(e.offset) + e.storedSize > dirOffset)
      return damaged("cLibrary::Init: Libfile %s wrong Offset %ld of Entry %ld", e.offset, i);
    // The upper-casing and every later comparison run to the NUL, so it must lie within the 64
    // bytes; a name has at most 63 characters.
    const void* nul = std::memchr(r + kLibraryEntryName, 0, kLibraryEntryNameSize);
    if (!nul)
      return damaged("cLibrary::Init: Libfile %s Name of Entry %ld is not terminated within %ld Bytes", i,
                     kLibraryEntryNameSize);
    std::memcpy(e.name, r + kLibraryEntryName, kLibraryEntryNameSize);
    crt::strupr(e.name);
    directory.push_back(e);
  }
  // Find's binary search depends on this order. Among entries with equal names, which one Find
  // returns is unspecified.
  std::sort(directory.begin(), directory.end(), [](const cLibraryEntry& a, const cLibraryEntry& b) {
    return CompareEntryNames(a.name, b.name) < 0;
  });
  return 1;
}

const cLibraryEntry* cLibrary::Find(const char* name) const {
  auto it = std::lower_bound(
      directory.begin(), directory.end(), name,
      [](const cLibraryEntry& e, const char* n) { return CompareEntryNames(e.name, n) < 0; });
  // lower_bound gives the first entry not less than name, which may be a different one, so
  // equality is tested separately. The returned pointer holds until Init reloads the directory.
  if (it == directory.end() || CompareEntryNames(it->name, name) != 0) return nullptr;
  return &*it;
}

int cLibrary::ReadFile(const char* name, std::unique_ptr<std::uint8_t[]>& out, std::uint32_t& outSize,
                       std::uint32_t extra) {
  const cLibraryEntry* e = IsOpen() ? Find(name) : nullptr;
  if (!e) {
    ErrorDialog("cLibrary::ReadFile: Couldn\xB4t find File %s in Library '%s'", name, path);
    return 0;
  }
  std::unique_ptr<std::uint8_t[]> stored = AllocateBytes(e->storedSize);
  if (!stored) {
    ErrorDialog("cLibrary::ReadFile: Couldn\xB4t allocate Memory for File %s!", name);
    return 0;
  }
  if (!ReadAt(file, e->offset, stored.get(), e->storedSize)) {
    SystemErrorBox("cLibrary::ReadFile: %s", name);
    return 0;
  }
  const std::uint32_t size = LibraryEntryUnpackedSize(stored.get(), e->storedSize);
  const bool packed = LoadLe32(stored.get()) != lzrw3::kStoredTag;
  // A packed size that the stream cannot reach is refused before anything is allocated for it.
  if (packed && (e->storedSize < lzrw3::kPackedHeader || size > lzrw3::MaxUnpackedSize(e->storedSize) ||
                 std::uint64_t(size) + extra > 0xFFFFFFFFull)) {
    ErrorDialog("cLibrary::ReadFile: Length Mismatch (%ld,%ld) File %s!", int(size), 0, name);
    return 0;
  }
  // The extra bytes behind the content are left unset; cFile::ReadFile writes its NUL there.
  std::unique_ptr<std::uint8_t[]> bytes = AllocateBytes(std::uint64_t(size) + extra);
  if (!bytes) {
    ErrorDialog("cLibrary::ReadFile: Couldn\xB4t allocate Memory for File %s!", name);
    return 0;
  }
  // The decoder writes at most size bytes but returns the full length of the stream, so the
  // comparison catches both cases: with 100 declared, a stream of 90 or of 118 is refused.
  const std::uint64_t produced = Lzrw3Decompress(stored.get(), e->storedSize, bytes.get(), size);
  if (produced != size) {
    ErrorDialog("cLibrary::ReadFile: Length Mismatch (%ld,%ld) File %s!", int(size), int(produced), name);
    return 0;
  }
  // The caller's buffer and size change only here, after every check has passed.
  out = std::move(bytes);
  outSize = size;
  return 1;
}

// May be called repeatedly. The directory and folder stay in memory, which is why lookups test
// IsOpen first.
void cLibrary::Close() {
  if (file) {
    win32::CloseHandle(file);
    file = nullptr;
  }
}

LibraryLookup FindInLibraries(const char* requested) {
  LibraryLookup result;
  std::string upper(requested);
  for (char& c : upper) c = char(crt::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < gLibraryCount; ++i) {
    cLibrary& lib = gLibraries[i];
    if (!lib.IsOpen()) continue;
    const std::size_t n = std::strlen(lib.folder);
    // A plain text prefix test: with folder "C:\GAME\", the path "c:\game\gfx\a.bmp" leaves
    // "GFX\A.BMP". Slashes are not converted and relative paths are not expanded.
    if (upper.compare(0, n, lib.folder) != 0) continue;
    // Stays set while later libraries are tried, so a caller can tell a missing entry from a path
    // outside all library folders.
    result.folderMatched = true;
    const char* rest = upper.c_str() + n;
    if (lib.Find(rest)) {
      result.library = &lib;
      result.entryName = rest;
      return result;
    }
  }
  return result;
}

int OpenLibraries(const char* libIniPath) {
  cParseText ini;
  if (!ini.ReadFile(libIniPath, -1, 0)) return 1;
  if (!gUseLibraries) return 1;
  for (int i = 0; gLibraryCount < kMaxLibraries; ++i) {
    char library[kLibraryPathSize];
    if (ini.ReadScriptWinStyle("PATHS", 0, "Library", i, "", library) != 1) break;
    // The count grows only after success, so the failed slot is not searched; libraries opened
    // earlier stay open.
    if (!gLibraries[gLibraryCount].Init(library)) {
      ErrorBox("InitOnce: Couldn\xB4t Read Library Lib %s", library);
      return 0;
    }
    ++gLibraryCount;
  }
  return 1;
}

void CloseLibraries() {
  for (int i = 0; i < gLibraryCount; ++i) gLibraries[i].Close();
  gLibraryCount = 0;
}
