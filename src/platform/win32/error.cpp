/*
 * Keeps one last-error record per thread and turns it into text. A failing call stores either a
 * bare code through SetLastError or a host errno through SetLastErrorFromErrno, which also picks
 * the matching code. LastErrorText prefers the stored errno, since several errno values share one
 * code, and otherwise falls back to ErrorText, which works from the code alone.
 */
#include "platform/win32/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace win32 {

namespace {

struct LastError {
  DWORD code = ERROR_SUCCESS;
  int err = 0;  // the host errno behind the code, for its exact text
};
thread_local LastError tLast;

struct Mapping {
  int err;
  DWORD code;
};
// Searched in both directions, and the first hit wins, so order matters: ERROR_ACCESS_DENIED turns
// back into EACCES's text, not that of EPERM, EISDIR or EROFS.
constexpr Mapping kMap[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EIO, ERROR_READ_FAULT},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOSPC, ERROR_DISK_FULL},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
};

// Codes that have no host errno of their own.
const char* OwnText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return "The operation completed successfully.";
    case ERROR_PATH_NOT_FOUND:
      return "The system cannot find the path specified.";
    case ERROR_NO_MORE_FILES:
      return "There are no more files.";
    case ERROR_HANDLE_EOF:
      return "Reached the end of the file.";
    case ERROR_INSUFFICIENT_BUFFER:
      return "The data area passed to a system call is too small.";
    case ERROR_NEGATIVE_SEEK:
      return "An attempt was made to move the file pointer before the beginning of the file.";
    case ERROR_ALREADY_EXISTS:
      return "Cannot create a file when that file already exists.";
    case ERROR_MORE_DATA:
      return "More data is available.";
    case ERROR_NO_MORE_ITEMS:
      return "No more data is available.";
    case ERROR_WRITE_FAULT:
      return "The system cannot write to the specified device.";
    default:
      return nullptr;
  }
}

}  // namespace

DWORD GetLastError() { return tLast.code; }

// Zeroing err keeps LastErrorText from showing the text of an earlier host failure.
void SetLastError(DWORD code) { tLast = {code, 0}; }

DWORD SetLastErrorFromErrno(int err) {
  // An errno outside the table, such as ELOOP, becomes access denied; its exact text survives in
  // err.
  DWORD code = ERROR_ACCESS_DENIED;
  for (const Mapping& m : kMap) {
    if (m.err == err) {
      code = m.code;
      break;
    }
  }
  tLast = {code, err};
  return code;
}

std::string ErrorText(DWORD code) {
  // Asked before the table, so ERROR_PATH_NOT_FOUND gets its own sentence here and not ENOTDIR's.
  if (const char* own = OwnText(code)) return own;
  for (const Mapping& m : kMap) {
    if (m.code == code) return std::strerror(m.err);
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "Unknown error %u", static_cast<unsigned>(code));
  return buf;
}

std::string LastErrorText() {
  if (tLast.err != 0) return std::strerror(tLast.err);
  return ErrorText(tLast.code);
}

}  // namespace win32
