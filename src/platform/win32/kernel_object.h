#pragma once
// Handles of files, find searches, threads and events: small integers that
// name shared objects, so a stale or foreign handle is refused instead of
// followed. Internal to the platform layer.
#include <memory>

#include "platform/win32/error.h"
#include "platform/win32/types.h"

namespace win32::detail {

struct KernelObject {
  virtual ~KernelObject() = default;
};

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Drops the table's reference; false when the handle is unknown.
bool ReleaseHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> Lookup(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Lookup for the calls that take one handle: an unknown one (or one of another
// kind) sets ERROR_INVALID_HANDLE.
template <class T>
std::shared_ptr<T> LookupOrFail(HANDLE handle) {
  auto object = Lookup<T>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace win32::detail
