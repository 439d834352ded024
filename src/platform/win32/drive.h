#pragma once
// Drives as the game sees them: "C:\" is the host's root; "D:\" is a CD-ROM
// drive only while the install folder (the current directory) has a music
// folder, whose track files the CD audio stand-in plays.
#include <string>

#include "platform/win32/types.h"

namespace win32 {

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

constexpr char kCdDriveLetter = 'D';
constexpr const char* kMusicFolderName = "music";

// Roots "C:\" ... each NUL-terminated, the list ended by a second NUL. Returns
// the length without the final NUL, or the size needed when it does not fit.
DWORD GetLogicalDriveStrings(DWORD bufferSize, char* buffer);
// root: "D:\", "D:" or "d:\".
UINT GetDriveType(const char* root);

// Host path of the install folder's music folder, "" when there is none.
std::string MusicFolder();

namespace detail {
std::string HostRootOfDrive(char letter);
}

}  // namespace win32
