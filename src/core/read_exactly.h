#pragma once
// The one short-read loop of the game's file readers.
#include <cstdint>

#include "platform/win32/error.h"
#include "platform/win32/file.h"

// Reads exactly count bytes; a short read fails like an empty one, with the
// last error set to ERROR_HANDLE_EOF.
inline bool ReadExactly(win32::HANDLE h, std::uint8_t* to, std::uint32_t count) {
  while (count > 0) {
    win32::DWORD got = 0;
    if (!win32::ReadFile(h, to, count, &got, nullptr)) return false;
    if (got == 0) {
      win32::SetLastError(win32::ERROR_HANDLE_EOF);
      return false;
    }
    to += got;
    count -= got;
  }
  return true;
}
