#include "platform/win32/kernel_object.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/win32/error.h"
#include "platform/win32/handle.h"

namespace win32 {

namespace detail {

namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Numbers are never reused, and never 0 or the invalid value.
  std::uintptr_t next = 0x100;
};

Table& GetTable() {
  static Table* table = new Table;  // outlives every static destructor that may close a handle
  return *table;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  Table& t = GetTable();
  std::lock_guard guard(t.lock);
  const std::uintptr_t id = t.next;
  t.next += 4;
  t.objects.emplace(id, std::move(object));
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  Table& t = GetTable();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the lock
  Table& t = GetTable();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace detail

}  // namespace win32

namespace win32 {

BOOL CloseHandle(HANDLE handle) {
  if (!detail::ReleaseHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace win32
