/*
 * Answers every module query with one constant, non-null handle, ignoring the name.
 */
#include "platform/win32/types.h"

namespace win32 {

HINSTANCE GetModuleHandle(const char*) {
  static char token;
  return reinterpret_cast<HINSTANCE>(&token);
}

}  // namespace win32
