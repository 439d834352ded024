#pragma once
// The game names files the Windows way: backslashes (slashes work too), any
// letter case, relative to the current directory, in Windows-1252. The host
// is case-sensitive UTF-8 with slashes. ResolvePath converts at the boundary:
// each component that exists is found ignoring ASCII case (an exact match
// wins); from the first missing component on, the rest is kept as written,
// so a new file is created in the existing folder under the game's spelling.
// Directory listings are cached and re-read when a folder changes.
//
// "." and ".." are taken lexically. A drive prefix "X:" names the host root,
// except the CD drive's letter (see drive.h), which names the music folder.
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace win32 {

// The absolute host path for a game path ("" gives the current directory).
std::string ResolvePath(std::string_view gamePath);

// FALSE with the last error set when the folder does not exist.
BOOL SetCurrentDirectory(const char* gamePath);
// Win32 contract: the length without the NUL when it fits, else the size
// needed including the NUL (the buffer is then left alone); 0 on failure.
DWORD GetCurrentDirectory(DWORD bufferSize, char* buffer);

// Forgets cached listings (of one host folder, or all). The layer calls this
// after its own creations and deletions; others rarely need it.
void ForgetCachedFolder(const std::string& hostFolder);
void ForgetCachedFolders();

}  // namespace win32
