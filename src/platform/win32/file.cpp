/*
 * Carries out Win32-style file calls on POSIX. Game paths go through ResolvePath to a host path,
 * the host call runs, and its errno becomes the thread's last error. Open files and searches live
 * as shared objects in the handle table, and later calls look them up by handle and kind. Calls
 * that add, remove or rename a name also drop the cached listing of the folder concerned, so that
 * the next path lookup sees the change. Whole-file replacement writes a temporary file first and
 * renames it into place.
 */
#include "platform/win32/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/kernel_object.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"

namespace win32 {

namespace {

// Owns the descriptor, which closes when the last reference goes. A call that has already looked
// the object up can therefore finish even if another thread closes the handle meanwhile.
struct FileObject : detail::KernelObject {
  explicit FileObject(int f) : fd(f) {}
  ~FileObject() override { ::close(fd); }
  int fd;
};

// A search is a finished, sorted snapshot taken by FindFirstFile; next is the index FindNextFile
// hands out. Files created or deleted later don't change a running search.
struct FindObject : detail::KernelObject {
  std::vector<WIN32_FIND_DATA> entries;
  std::size_t next = 0;
};

// Gives "/a" for "/a/b", and "/" for "/a" or for a path without a slash.
std::string ParentOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// Our own changes to a folder must be visible to the next lookup at once,
// even where the folder's time stamp is coarse.
void Touched(const std::string& hostPath) { ForgetCachedFolder(ParentOf(hostPath)); }

// Folds only A to Z, so accented Windows-1252 letters match and sort by their exact byte.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Match(const char* p, const char* n) {
  // Iterative glob with one backtrack point: linear enough for file names.
  const char* star = nullptr;
  // Where in the name the text after the last star is being tried. With "*.sav" and "a.b.sav", the
  // first dot matches but 's' fails against 'b'; resume then moves on until the second dot, where
  // the rest fits.
  const char* resume = nullptr;
  while (*n) {
    // Tested before the literal comparison, so a star in the pattern is a wildcard even if the
    // name holds a star there.
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && FoldChar(*p) == FoldChar(*n))) {
      ++p;
      ++n;
    } else if (star) {
      // Let the star swallow one more character and retry the pattern just after it.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // The name is used up; trailing stars may match nothing, but other leftover pattern characters
  // mean no match.
  return *p == '\0';
}

// Counts 100 ns ticks from 1601 and splits them into two 32-bit halves. The start of 1970 gives
// 11644473600 * 10000000 = 116444736000000000 ticks.
FILETIME ToFileTime(const timespec& t) {
  constexpr std::uint64_t kEpochDifference = 11644473600ull;  // 1601 to 1970, seconds
  const std::uint64_t ticks = (static_cast<std::uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ull +
                              static_cast<std::uint64_t>(t.tv_nsec) / 100;
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Read-only follows the owner's write bit, not whether this process could write the file.
DWORD AttributesOf(const struct stat& st) {
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((st.st_mode & S_IWUSR) == 0) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

// Uses stat, so a link to a folder counts as a folder; a path that can't be examined counts as
// none.
bool IsFolder(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr int kMaxLinkHops = 40;

// The file a write to hostPath really changes: symbolic links followed, also
// to a target that does not exist yet. False (ELOOP) for a cycle.
bool FollowLinks(std::string& hostPath) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    // A path that is missing or isn't a link ends the chain successfully: it is the file to write
    // or create. Other lstat errors also end it here and are left for the later open to report.
    if (lstat(hostPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    // Some file systems report size 0 for a link, hence the 255 fallback. The extra byte exposes
    // truncation: readlink adds no NUL and cuts silently, so a completely filled buffer is treated
    // as too short.
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(hostPath.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      if (n >= 0) errno = ENAMETOOLONG;
      return false;
    }
    std::string next(target.data(), static_cast<std::size_t>(n));
    // A relative target counts from the link's own folder: "/g/a.dat" pointing to "old/b.dat"
    // leads to "/g/old/b.dat".
    hostPath = next[0] == '/' ? next : ParentOf(hostPath) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

// Takes the errno by value, so callers can save it before cleanup calls overwrite it, and returns
// FALSE so that they can return the result directly.
BOOL FailReplace(ReplaceFailure* failure, ReplaceFailure step, int err) {
  SetLastErrorFromErrno(err);
  if (failure) *failure = step;
  return FALSE;
}

}  // namespace

// "*.*" needs its own case because Match would demand a dot and miss a name such as "README".
bool MatchesWildcard(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  return Match(pattern, name);
}

// Turns access and disposition into open flags and registers the descriptor as a handle. The
// unnamed parameters, share mode among them, have no effect.
HANDLE CreateFile(const char* gamePath, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
  if (gamePath == nullptr || gamePath[0] == '\0') {
    SetLastError(gamePath ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string host = ResolvePath(gamePath);
  int flags = O_CLOEXEC;
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  // With neither access bit set the file is opened for reading, as POSIX has no mode without
  // access.
  flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // POSIX leaves O_TRUNC on a read-only descriptor undefined, so CREATE_ALWAYS and
  // TRUNCATE_EXISTING are refused without write access.
  if ((flags & O_TRUNC) && !write) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  struct stat before;
  // Must be asked before open, which may create the file. The answer decides both the cache update
  // and ERROR_ALREADY_EXISTS; the folder test is needed because POSIX lets a folder be opened for
  // reading.
  const bool existed = stat(host.c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = ::open(host.c_str(), flags, 0644);
  if (fd < 0) {
    // Saved first, because IsFolder calls stat and may change errno.
    const int err = errno;
    // A missing folder on the way is "path not found", a missing file "file not found".
    if (err == ENOENT && !IsFolder(ParentOf(host))) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      SetLastErrorFromErrno(err);
    }
    return INVALID_HANDLE_VALUE;
  }
  if (!existed) Touched(host);
  const HANDLE h = detail::RegisterHandle(std::make_shared<FileObject>(fd));
  const bool announces = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(existed && announces ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

// Repeats short reads until the request is met or the file ends. With 100 bytes left and 256 asked
// for, the second read returns 0 and the call succeeds with a count of 100.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void*) {
  if (bytesRead) *bytesRead = 0;
  auto f = detail::LookupOrFail<FileObject>(file);
  if (!f) return FALSE;
  auto* out = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < bytesToRead) {
    const ssize_t n = ::read(f->fd, out + done, bytesToRead - done);
    if (n < 0) {
      // A signal interrupted the read before it got any data; trying again loses nothing.
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      if (bytesRead) *bytesRead = done;
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = done;
  return TRUE;
}

// Repeats short writes until all bytes are accepted. On an error the count tells how many went out
// before it, and those bytes stay in the file.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void*) {
  if (bytesWritten) *bytesWritten = 0;
  auto f = detail::LookupOrFail<FileObject>(file);
  if (!f) return FALSE;
  const auto* in = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < bytesToWrite) {
    const ssize_t n = ::write(f->fd, in + done, bytesToWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      if (bytesWritten) *bytesWritten = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  auto f = detail::LookupOrFail<FileObject>(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  std::int64_t offset = distance;
  if (distanceHigh) {
    // Both halves pass through unsigned 32-bit types so that a low half with its top bit set
    // doesn't spill into the high one. High 0 and low -1 mean 4294967295, while -1 without a high
    // half means one byte back.
    offset = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
        static_cast<std::uint32_t>(distance));
  }
  int whence = SEEK_SET;
  switch (method) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  const off_t result = ::lseek(f->fd, static_cast<off_t>(offset), whence);
  if (result < 0) {
    // The method was checked above, so EINVAL here stands for a resulting position before the
    // start of the file.
    if (errno == EINVAL) {
      SetLastError(ERROR_NEGATIVE_SEEK);
    } else {
      SetLastErrorFromErrno(errno);
    }
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(result) >> 32);
  // A valid position can have the low half 0xFFFFFFFF, the same as the failure value. Clearing the
  // error lets the caller tell them apart through GetLastError.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(result);
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = detail::LookupOrFail<FileObject>(file);
  if (!f) return FALSE;
  // Moving by 0 only reads the current position; ftruncate leaves that position as it is.
  const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(f->fd, at) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  auto f = detail::LookupOrFail<FileObject>(file);
  struct stat st;
  if (!f) return INVALID_FILE_SIZE;
  if (fstat(f->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  // As in SetFilePointer, a size whose low half equals INVALID_FILE_SIZE is told from a failure by
  // the cleared error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL DeleteFile(const char* gamePath) {
  if (gamePath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string host = ResolvePath(gamePath);
  // Checked up front because the errno for unlinking a folder differs between hosts. A link to a
  // folder is refused as well.
  if (IsFolder(host)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(host.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  Touched(host);
  return TRUE;
}

BOOL CreateDirectory(const char* gamePath, void*) {
  if (gamePath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string host = ResolvePath(gamePath);
  if (::mkdir(host.c_str(), 0755) != 0) {
    // The shared table would give ERROR_FILE_EXISTS and ERROR_FILE_NOT_FOUND for these two;
    // creating a folder reports an existing name and a missing parent with other codes.
    if (errno == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
    } else if (errno == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      SetLastErrorFromErrno(errno);
    }
    return FALSE;
  }
  Touched(host);
  return TRUE;
}

BOOL RemoveDirectory(const char* gamePath) {
  if (gamePath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string host = ResolvePath(gamePath);
  if (::rmdir(host.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  Touched(host);
  // The removed folder's own listing goes too, besides its parent's, or later lookups could still
  // use it.
  ForgetCachedFolder(host);
  return TRUE;
}

BOOL MoveFileEx(const char* from, const char* to, DWORD flags) {
  if (from == nullptr || to == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string source = ResolvePath(from);
  const std::string target = ResolvePath(to);
  struct stat st;
  if (stat(source.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  // Moving a path onto itself skips the check, since it would find itself as an existing target.
  // From here st describes the target, and an existing folder is not replaced even with the flag.
  if (source != target && stat(target.c_str(), &st) == 0) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  if (::rename(source.c_str(), target.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  // Source and target may lie in different folders, and both listings have changed.
  Touched(source);
  Touched(target);
  return TRUE;
}

DWORD GetFileAttributes(const char* gamePath) {
  if (gamePath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (stat(ResolvePath(gamePath).c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

// Works in the order resolve links, check the old file, write the temporary file, close it,
// rename. Trouble up to creating the temporary file reports kOpen, later trouble kWrite.
BOOL ReplaceHostFileContents(const std::string& hostPath, const void* data, DWORD size,
                             ReplaceFailure* failure) {
  if (failure) *failure = ReplaceFailure::kNone;
  std::string target = hostPath;
  // Done before the temporary name is built, so that file lies beside the real target. The rename
  // then stays within one folder and replaces the target instead of the link.
  if (!FollowLinks(target)) return FailReplace(failure, ReplaceFailure::kOpen, errno);
  struct stat old;
  const bool existed = stat(target.c_str(), &old) == 0;
  if (existed) {
    if (S_ISDIR(old.st_mode)) return FailReplace(failure, ReplaceFailure::kOpen, EISDIR);
    // Read-only means read-only for everyone, as the attribute does on the
    // original system; root's permission to write anyway does not count.
    if ((old.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0)
      return FailReplace(failure, ReplaceFailure::kOpen, EACCES);
  }
  // The process id and this counter keep names apart between processes and threads; O_EXCL makes
  // the open fail rather than reuse a file that already has the name.
  static std::atomic<unsigned> counter{0};
  const std::string temp =
      target + "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
  // A new file gets the mode any new file gets here (the umask's say).
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    FailReplace(failure, ReplaceFailure::kOpen, err);
    if (err == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);  // only the folder can be missing
    return FALSE;
  }
  // Owner before mode, because changing the owner can clear the set-user-ID and set-group-ID bits
  // that fchmod then restores.
  if (existed) {
    // Best effort: only root may give the file back to its owner.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
    ::fchmod(fd, old.st_mode & 07777);
  }
  const auto* in = static_cast<const char*>(data);
  DWORD done = 0;
  int err = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, in + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<DWORD>(n);
  }
  // Close can report a delayed write error, so it must succeed before the rename. An earlier write
  // error is kept as the cause.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    // Uses the saved err, since unlink may have changed errno.
    return FailReplace(failure, ReplaceFailure::kWrite, err);
  }
  Touched(target);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ReplaceFileContents(const char* gamePath, const void* data, DWORD size, ReplaceFailure* failure) {
  // Null data is accepted with size 0, which leaves an empty file.
  if (gamePath == nullptr || gamePath[0] == '\0' || (data == nullptr && size > 0)) {
    if (failure) *failure = ReplaceFailure::kOpen;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ReplaceHostFileContents(ResolvePath(gamePath), data, size, failure);
}

// Reads the whole folder at once, keeps the matching entries, sorts them and returns the first.
// The handle is registered only after a match, so a failed search leaves nothing to close.
HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATA* data) {
  if (pattern == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string gamePattern = pattern;
  // Either slash separates: "saves\*.sav" splits into "saves\" and "*.sav".
  const std::size_t cut = gamePattern.find_last_of("\\/");
  std::string folderPart = cut == std::string::npos ? "" : gamePattern.substr(0, cut + 1);
  const std::string namePattern = cut == std::string::npos ? gamePattern : gamePattern.substr(cut + 1);
  // "C:" alone names the drive's root, as "C:\" does.
  if (cut == std::string::npos && gamePattern.size() >= 2 && gamePattern[1] == ':') {
    folderPart = gamePattern.substr(0, 2) + "\\";
  }
  const std::string folder = ResolvePath(folderPart);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<FindObject>();
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    bool exact = false;
    const std::string name = Utf8ToCp1252(e->d_name, &exact);
    // A name may have at most 259 bytes, which leaves room for the NUL that the copy into
    // cFileName includes.
    if (!exact || name.size() >= MAX_PATH) continue;
    if (!MatchesWildcard(namePattern.c_str(), name.c_str())) continue;
    struct stat st;
    // An entry that vanished since readdir, or a link whose target is missing, is left out.
    if (stat((folder + "/" + e->d_name).c_str(), &st) != 0) continue;
    WIN32_FIND_DATA entry{};
    entry.dwFileAttributes = AttributesOf(st);
    entry.ftLastWriteTime = ToFileTime(st.st_mtim);
    const auto size = static_cast<std::uint64_t>(S_ISDIR(st.st_mode) ? 0 : st.st_size);
    entry.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    entry.nFileSizeLow = static_cast<DWORD>(size);
    std::memcpy(entry.cFileName, name.c_str(), name.size() + 1);
    search->entries.push_back(entry);
  }
  closedir(dir);
  if (search->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Compares folded bytes as unsigned, so accented letters come after ASCII. Names equal but for
  // case, such as "A.sav" and "a.sav", are settled by strcmp, which puts "A.sav" first and keeps
  // the order fixed.
  std::sort(search->entries.begin(), search->entries.end(),
            [](const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b) {
              for (std::size_t i = 0;; ++i) {
                const char x = FoldChar(a.cFileName[i]);
                const char y = FoldChar(b.cFileName[i]);
                if (x != y || x == '\0') {
                  if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                  return std::strcmp(a.cFileName, b.cFileName) < 0;
                }
              }
            });
  *data = search->entries[0];
  // Entry 0 has just been handed out, so FindNextFile starts at 1.
  search->next = 1;
  SetLastError(ERROR_SUCCESS);
  return detail::RegisterHandle(search);
}

BOOL FindNextFile(HANDLE handle, WIN32_FIND_DATA* data) {
  auto search = detail::Lookup<FindObject>(handle);
  if (!search || data == nullptr) {
    SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = search->entries[search->next++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  // The kind is checked before the release, so a file handle passed here by mistake stays open.
  if (!detail::Lookup<FindObject>(handle) || !detail::ReleaseHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

std::FILE* OpenStream(const char* gamePath, const char* mode) {
  if (gamePath == nullptr || mode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string hostMode;
  // Drops other mode letters, so "rt" becomes "r"; the first one kept must still be r, w or a.
  for (const char* m = mode; *m; ++m) {
    if (*m == 'r' || *m == 'w' || *m == 'a' || *m == '+' || *m == 'b') hostMode += *m;
  }
  if (hostMode.empty() || (hostMode[0] != 'r' && hostMode[0] != 'w' && hostMode[0] != 'a')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  hostMode += 'e';  // close on exec
  const std::string host = ResolvePath(gamePath);
  // On a POSIX host fopen can open a folder for reading and fail only at the first read, so
  // folders are refused here.
  if (IsFolder(host)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Asked before fopen, because the "w" and "a" modes may create the file, and a new name makes
  // the folder's cached listing stale.
  const bool existed = access(host.c_str(), F_OK) == 0;
  std::FILE* f = std::fopen(host.c_str(), hostMode.c_str());
  if (f == nullptr) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  if (!existed) Touched(host);
  return f;
}

}  // namespace win32
