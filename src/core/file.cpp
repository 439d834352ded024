/*
 * Loads whole files into one owned buffer, from an open library or from disk, and writes that
 * buffer back. Reads put a NUL behind the content, so data[size] can be read and the buffer parsed
 * as text. ReadFile and AllocateBuffer drop the old buffer first and set data, size and capacity
 * only once everything has succeeded, so a failure leaves the object empty. ReadFileToMem and
 * FileExist leave the buffer alone.
 */
#include "core/file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/crt.h"
#include "core/library_archive.h"
#include "core/read_exactly.h"
#include "core/report.h"
#include "platform/win32/error.h"
#include "platform/win32/file.h"
#include "platform/win32/handle.h"
#include "platform/win32/messagebox.h"

namespace {

// The file-system error box: caption names the operation and the path, the
// text is the system's error text.
void SystemErrorBox(const char* operation, const char* path) {
  // Fetched before anything else here, since a later system call could replace the last error.
  const std::string text = win32::LastErrorText();
  char caption[512];
  crt::snprintf(caption, sizeof caption, "%s: %s", operation, path);
  win32::MessageBox(nullptr, text.c_str(), caption, win32::MB_OK | win32::MB_ICONINFORMATION);
}

void CopyPath(char (&to)[kFilePathSize], const char* from) {
  std::strncpy(to, from, kFilePathSize - 1);
  to[kFilePathSize - 1] = '\0';
}

// Closes the handle on every return path. The destructor runs after the error box has been built,
// so closing cannot disturb the error text.
struct HandleCloser {
  win32::HANDLE h;
  ~HandleCloser() {
    if (h != win32::INVALID_HANDLE_VALUE) win32::CloseHandle(h);
  }
};

win32::HANDLE OpenForReading(const char* path) {
  return win32::CreateFile(path, win32::GENERIC_READ, win32::FILE_SHARE_READ, nullptr, win32::OPEN_EXISTING,
                           win32::FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::unique_ptr<std::uint8_t[]> AllocateBytes(std::uint64_t count) {
  if (count > 0xFFFFFFFFull) return nullptr;
  // An empty entry still gets a buffer of its own.
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[count ? count : 1]);
}

int cFile::FileExist(const char* path, int librariesAllowed) {
  if (librariesAllowed && gUseLibraries) {
    const LibraryLookup found = FindInLibraries(path);
    if (found.library) return 1;
    // The folder belongs to a library that lacks the entry, so the disk is not asked. ReadFile
    // differs: it goes on to the disk in this case.
    if (found.folderMatched) return 0;
  }
  HandleCloser h{OpenForReading(path)};
  return h.h != win32::INVALID_HANDLE_VALUE ? 1 : 0;
}

int cFile::ReadFile(const char* filePath, int requestedCapacity, int librariesAllowed) {
  CopyPath(path, filePath);
  if (librariesAllowed && gUseLibraries) {
    const LibraryLookup found = FindInLibraries(filePath);
    if (found.library) {
      if (requestedCapacity != -1)
        ErrorDialog("ReadFile: Allocate !=-1 does not work with Libraries File %s", filePath);
      FreeBuffer();
      std::unique_ptr<std::uint8_t[]> bytes;
      std::uint32_t n = 0;
      if (!found.library->ReadFile(found.entryName.c_str(), bytes, n, kFileSpareBytes)) return 0;
      data = std::move(bytes);
      size = n;
      capacity = n + kFileSpareBytes;
      data[size] = 0;
      return 1;
    }
  }

  FreeBuffer();
  HandleCloser h{OpenForReading(filePath)};
  if (h.h == win32::INVALID_HANDLE_VALUE) {
    SystemErrorBox("ReadFile", filePath);
    return 0;
  }
  win32::DWORD high = 0;
  const win32::DWORD low = win32::GetFileSize(h.h, &high);
  const std::uint64_t fileSize = (std::uint64_t(high) << 32) | low;
  // 0xFFFFFFFF is also a valid low half of a large size, so only the last error tells a failure
  // from a real length.
  if (low == win32::INVALID_FILE_SIZE && win32::GetLastError() != win32::ERROR_SUCCESS) {
    SystemErrorBox("ReadFile", filePath);
    return 0;
  }
  if (fileSize == 0) {
    // No call has failed for an empty file, so an error code is set to give the box its text.
    win32::SetLastError(win32::ERROR_HANDLE_EOF);
    SystemErrorBox("ReadFile", filePath);
    return 0;
  }
  std::uint64_t want;
  if (requestedCapacity == -1) {
    want = fileSize + kFileSpareBytes;
    // Also keeps fileSize within 32 bits for the casts below.
    if (want > 0xFFFFFFFFull) {
      ErrorDialog("ReadFile: Couldn\xB4t allocate Memory for File %s!", filePath);
      return 0;
    }
  } else {
    want = std::uint64_t(requestedCapacity < 0 ? 0 : requestedCapacity);
    // Equality is refused because the NUL needs a byte: a 100-byte file needs a capacity of at
    // least 101. A negative capacity other than -1 counts as 0 and is refused here too.
    if (fileSize >= want) {
      ErrorDialog("ReadFile: File (%ld) is bigger than allocate Memory (%ld) File %s!", int(fileSize),
                  int(want), filePath);
      return 0;
    }
  }
  std::unique_ptr<std::uint8_t[]> bytes = AllocateBytes(want);
  if (!bytes) {
    ErrorDialog("ReadFile: Couldn\xB4t allocate Memory for File %s!", filePath);
    return 0;
  }
  if (!ReadExactly(h.h, bytes.get(), std::uint32_t(fileSize))) {
    SystemErrorBox("ReadFile", filePath);
    return 0;
  }
  data = std::move(bytes);
  size = std::uint32_t(fileSize);
  capacity = std::uint32_t(want);
  data[size] = 0;
  return 1;
}

int cFile::ReadFileToMem(const char* filePath, void* dest, std::uint32_t count) {
  CopyPath(path, filePath);
  HandleCloser h{OpenForReading(filePath)};
  if (h.h == win32::INVALID_HANDLE_VALUE || count == 0 ||
      !ReadExactly(h.h, static_cast<std::uint8_t*>(dest), count)) {
    if (count == 0) win32::SetLastError(win32::ERROR_HANDLE_EOF);
    SystemErrorBox("ReadFile", filePath);
    return 0;
  }
  return 1;
}

int cFile::WriteFile(const char* filePath) {
  if (size == 0 || !data) {
    win32::SetLastError(win32::ERROR_WRITE_FAULT);
    SystemErrorBox("WriteFile", filePath);
    return 0;
  }
  // Tells which step failed, so the caption can name opening or writing.
  win32::ReplaceFailure failure = win32::ReplaceFailure::kNone;
  if (!win32::ReplaceFileContents(filePath, data.get(), size, &failure)) {
    SystemErrorBox(failure == win32::ReplaceFailure::kOpen ? "CreateFile" : "WriteFile", filePath);
    return 0;
  }
  return 1;
}

int cFile::AllocateBuffer(std::uint32_t newCapacity) {
  FreeBuffer();
  std::unique_ptr<std::uint8_t[]> bytes = AllocateBytes(newCapacity);
  if (!bytes) {
    ErrorDialog("AllocateBuffer: Couldn\xB4t allocate Memory!");
    return 0;
  }
  // Clears the requested bytes; size stays 0, so WriteFile refuses the buffer until the caller
  // sets size.
  std::memset(bytes.get(), 0, newCapacity);
  data = std::move(bytes);
  capacity = newCapacity;
  size = 0;
  return 1;
}

void cFile::FreeBuffer() {
  data.reset();
  size = 0;
  capacity = 0;
}
