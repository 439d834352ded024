/*
 * Presents the host's file system as Windows drives: C is a fixed disk, and a CD drive exists
 * while the music folder does. The folder is looked up again on each call, so the drive can come
 * and go as the program runs. The drive list, drive types and host roots all rest on that one
 * lookup.
 */
#include "platform/win32/drive.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/win32/path.h"

namespace win32 {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string MusicFolder() {
  const std::string path = ResolvePath(kMusicFolderName);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return path;
}

DWORD GetLogicalDriveStrings(DWORD bufferSize, char* buffer) {
  std::string list("C:\\", 4);
  if (!MusicFolder().empty()) {
    list += kCdDriveLetter;
    list.append(":\\", 3);
  }
  // list now ends with the last root's NUL; the closing NUL comes on copy.
  const DWORD length = static_cast<DWORD>(list.size());
  // With both drives the list is 8 characters: a buffer of 9 gets them and 8 is returned, while a
  // smaller or null one is left untouched and 9 is returned.
  if (buffer == nullptr || bufferSize < length + 1) return length + 1;
  std::memcpy(buffer, list.data(), length);
  buffer[length] = '\0';
  return length;
}

UINT GetDriveType(const char* root) {
  if (root == nullptr) return DRIVE_FIXED;  // the current directory's drive
  if (root[0] == '\0' || root[1] != ':' || (root[2] != '\0' && root[2] != '\\' && root[2] != '/')) {
    return DRIVE_NO_ROOT_DIR;
  }
  const char letter = Upper(root[0]);
  if (letter == 'C') return DRIVE_FIXED;
  if (letter == kCdDriveLetter && !MusicFolder().empty()) return DRIVE_CDROM;
  return DRIVE_NO_ROOT_DIR;
}

namespace detail {

// Without a music folder the CD letter falls back to the host root, like other letters.
std::string HostRootOfDrive(char letter) {
  if (Upper(letter) == kCdDriveLetter) {
    std::string music = MusicFolder();
    if (!music.empty()) return music;
  }
  return "/";
}

}  // namespace detail

}  // namespace win32
