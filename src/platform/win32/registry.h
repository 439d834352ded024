#pragma once
// The registry, kept as an ini file in the user's config folder:
// $XDG_CONFIG_HOME/drovane/registry.ini (or ~/.config/drovane/registry.ini).
// A section per key, "[HKEY_LOCAL_MACHINE\SOFTWARE\...\DrovaneDemo.exe]",
// names compared ignoring case; string values only ("Path=/home/me/drovane"),
// stored in UTF-8 and handed to the game in Windows-1252. The file is read
// at every open and written through a temporary file.
#include <string>

#include "platform/win32/error.h"
#include "platform/win32/types.h"

namespace win32 {

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results are error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND ...), as the originals.
LONG RegOpenKeyEx(HKEY root, const char* subKey, DWORD options, DWORD access, HKEY* result);
// With data null: the size needed (with the NUL) in *size. A buffer too small:
// ERROR_MORE_DATA and the size needed. Strings come with their NUL.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegCloseKey(HKEY key);
LONG RegCreateKeyEx(HKEY root, const char* subKey, DWORD reserved, char* className, DWORD options,
                    DWORD access, void* security, HKEY* result, DWORD* disposition);
// REG_SZ only.
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

// Where the file lives now (follows XDG_CONFIG_HOME and HOME).
std::string RegistryFilePath();

}  // namespace win32
