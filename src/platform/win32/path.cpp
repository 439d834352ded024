/*
 * Turns game paths into absolute host paths and moves or reports the process's current directory.
 * ResolvePath picks a starting folder, then walks the given components one by one, trying the
 * exact name before a case-folded lookup in the parent's listing. The listings live in one cache
 * shared by all threads under gCacheLock, and each lookup checks the folder's current stat data
 * before trusting an entry.
 */
#include "platform/win32/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/win32/drive.h"
#include "platform/win32/error.h"
#include "platform/win32/text.h"

namespace win32 {

namespace {

// Folds ASCII letters only. The bytes of longer UTF-8 sequences pass unchanged, so accented
// letters still have to match in case.
std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Listing {
  timespec mtime{};
  ino_t inode = 0;
  std::unordered_map<std::string, std::string> byFolded;
};

// Bounded so that a long run over many folders cannot grow it without end.
constexpr std::size_t kMaxCachedFolders = 1024;

std::mutex gCacheLock;
std::unordered_map<std::string, Listing>& Cache() {
  static auto* cache = new std::unordered_map<std::string, Listing>;
  return *cache;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

Listing ReadListing(const std::string& folder, const struct stat& st) {
  Listing listing;
  // The stamp comes from a stat made before the folder is read, so a change during the reading
  // leaves an older stamp here and the next lookup reads again.
  listing.mtime = st.st_mtim;
  listing.inode = st.st_ino;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      std::string name = e->d_name;
      auto [it, added] = listing.byFolded.emplace(Fold(name), name);
      // Two names differing only in case: take the smaller, whatever order readdir gives.
      if (!added && name < it->second) it->second = name;
    }
    closedir(dir);
  }
  return listing;
}

std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  std::lock_guard guard(gCacheLock);
  auto& cache = Cache();
  auto it = cache.find(folder);
  if (it == cache.end() || !SameTime(it->second.mtime, st.st_mtim) || it->second.inode != st.st_ino) {
    // Clearing invalidates the iterator, which is why the insertion below sets it anew.
    if (cache.size() >= kMaxCachedFolders) cache.clear();
    it = cache.insert_or_assign(folder, ReadListing(folder, st)).first;
  }
  auto hit = it->second.byFolded.find(Fold(name));
  if (hit == it->second.byFolded.end()) return std::nullopt;
  return hit->second;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string HostCurrentDirectory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

struct Component {
  std::string name;
  // False marks a component not found on the host; ResolvePath then searches for nothing below it.
  bool resolved;
};

// Empty pieces are dropped: "a//b/" gives "a" and "b".
void SplitInto(std::vector<Component>& out, std::string_view path, bool resolved) {
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back({std::string(path.substr(i, j - i)), resolved});
    i = j + 1;
  }
}

std::string Join(const std::vector<Component>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const Component& c : parts) {
    out += '/';
    out += c.name;
  }
  return out;
}

}  // namespace

std::string ResolvePath(std::string_view gamePath) {
  std::string s = Cp1252ToUtf8(gamePath);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  std::vector<Component> parts;
  std::string_view rest = s;
  const bool hasDrive =
      s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
  if (hasDrive) {
    SplitInto(parts, detail::HostRootOfDrive(s[0]), true);
    // What follows the prefix is taken from the drive's root even without a slash, so "C:save.dat"
    // and "C:\save.dat" give the same path.
    rest.remove_prefix(2);
  } else if (!s.empty() && s[0] == '/') {
    // the host root
  } else {
    SplitInto(parts, HostCurrentDirectory(), true);
  }

  std::vector<Component> given;
  SplitInto(given, rest, false);
  for (Component& c : given) {
    if (c.name == ".") continue;
    if (c.name == "..") {
      // At the root this stays put. Removing a missing component makes its parent the last one
      // again, so lookups resume for the names that follow.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    const bool inMissing = !parts.empty() && !parts.back().resolved;
    if (!inMissing) {
      const std::string folder = Join(parts);
      const std::string exact = (folder == "/" ? "" : folder) + "/" + c.name;
      if (Exists(exact)) {
        c.resolved = true;
      } else if (auto found = FindIgnoringCase(folder, c.name)) {
        c.name = *found;
        c.resolved = true;
      }
    }
    parts.push_back(std::move(c));
  }
  return Join(parts);
}

BOOL SetCurrentDirectory(const char* gamePath) {
  if (gamePath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (chdir(ResolvePath(gamePath).c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectory(DWORD bufferSize, char* buffer) {
  const std::string text = Utf8ToCp1252(HostCurrentDirectory());
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  // For "/home/a" the size needed is 8: a buffer of 8 is filled and 7 is returned, while a buffer
  // of 7 is left alone and 8 is returned.
  if (buffer == nullptr || bufferSize < needed) return needed;
  std::memcpy(buffer, text.c_str(), needed);
  return needed - 1;
}

// The name must be spelled as Join builds it, with no trailing slash, or no entry matches.
// Dropping the entry matters when two changes fall within one tick of the file system's clock and
// leave the same modification time.
void ForgetCachedFolder(const std::string& hostFolder) {
  std::lock_guard guard(gCacheLock);
  Cache().erase(hostFolder);
}

void ForgetCachedFolders() {
  std::lock_guard guard(gCacheLock);
  Cache().clear();
}

}  // namespace win32
