#pragma once
#include "platform/win32/types.h"

namespace win32 {

// Closes a file, thread or event handle; FALSE (ERROR_INVALID_HANDLE) for
// a handle that is not open. Find searches close with FindClose.
BOOL CloseHandle(HANDLE handle);

}  // namespace win32
