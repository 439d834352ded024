/*
 * Serves registry keys and their string values from one ini text file. Opening, creating, querying
 * and setting each load the whole file into a Store; creating a key or setting a value changes
 * that copy and writes it back whole. Between calls only the handle table survives, and it maps a
 * number to a full key name, not to loaded data. A handle therefore outlives its section, and each
 * use looks the section up again. gLock is held from load to save, so threads of this process
 * cannot overwrite each other's changes.
 */
#include "platform/win32/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/win32/file.h"
#include "platform/win32/text.h"

namespace win32 {

namespace {

// A line of a section: a value, or a line the reader could not place, kept
// as it stands so that a write gives it back.
struct Value {
  std::string name;
  std::string data;  // UTF-8
  bool kept = false;  // name holds the whole line
};
// Lookups take the first section whose key matches ignoring case; the spelling in the file
// survives a save.
struct Section {
  std::string key;  // as written
  std::vector<Value> values;
};
// Both lists keep the order of the file, and Save writes them back in that order.
struct Store {
  std::vector<Value> before;  // lines ahead of the first section
  std::vector<Section> sections;
  // False when the file exists but was not read (too large, unreadable):
  // writing would replace what we never saw.
  bool writable = true;
};

// Larger files are not a registry we wrote; they are refused, not read.
constexpr std::size_t kMaxFileSize = 1 << 20;

// Guards the handle table, gNextKey and the whole load, change and save sequence. The helpers
// below do not lock; the public functions take it once.
std::mutex gLock;
std::map<std::uintptr_t, std::string>& OpenKeys() {
  static auto* keys = new std::map<std::uintptr_t, std::string>;
  return *keys;
}
// Only counts upwards, so the number of a closed key is not handed out again at the next open and
// a stale handle is refused.
std::uintptr_t gNextKey = 0x1000;

// ASCII letters only; other bytes must be equal.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Null for anything but the four roots, so callers also use it to ask whether a handle is a root.
const char* RootName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return "HKEY_USERS";
  return nullptr;
}

// The full name of a root or open key; false for an unknown handle. gLock held.
bool NameOf(HKEY key, std::string& name) {
  // Roots have no table entry and work without being opened.
  if (const char* root = RootName(key)) {
    name = root;
    return true;
  }
  auto it = OpenKeys().find(reinterpret_cast<std::uintptr_t>(key));
  if (it == OpenKeys().end()) return false;
  name = it->second;
  return true;
}

// Brings separators to one form, so different spellings reach the same section: "HKEY_USERS" with
// "\A//B\" gives "HKEY_USERS\A\B". A null or empty subkey gives the base itself.
std::string Join(const std::string& base, const char* subKey) {
  std::string out = base;
  std::string part = subKey ? subKey : "";
  for (char& c : part) {
    if (c == '/') c = '\\';
  }
  std::size_t i = 0;
  while (i < part.size()) {
    std::size_t j = part.find('\\', i);
    if (j == std::string::npos) j = part.size();
    if (j > i) out += "\\" + part.substr(i, j - i);
    i = j + 1;
  }
  return out;
}

Store Load() {
  Store store;
  const std::string path = RegistryFilePath();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code error;
    store.writable = !std::filesystem::exists(std::filesystem::symlink_status(path, error)) && !error;
    return store;
  }
  std::string text;
  // One byte more than the limit is asked for, so an oversized file shows itself by filling the
  // buffer: 1048576 bytes are accepted, 1048577 are refused. A shorter file sets the stream's fail
  // bit, which is normal; only bad() means a read error.
  text.resize(kMaxFileSize + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > kMaxFileSize || in.bad()) {
    store.writable = false;
    return store;
  }
  text.resize(got);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;  // the writer puts one after every section
    // Chosen before the line is examined. Adding a section may move the vector and leave this
    // reference dangling, so the heading branch must continue without using it.
    std::vector<Value>& into = store.sections.empty() ? store.before : store.sections.back().values;
    if (line[0] == '[') {
      const std::size_t close = line.rfind(']');
      if (close != std::string::npos && close >= 1) {
        store.sections.push_back({line.substr(1, close - 1), {}});
        continue;
      }
    }
    // The first '=' splits the line, so "Path=a=b" is the value "a=b" under "Path". Blanks around
    // it are not trimmed.
    const std::size_t eq = line.find('=');
    if (line[0] == ';' || line[0] == '#' || line[0] == '[' || eq == std::string::npos || eq == 0 ||
        store.sections.empty()) {
      into.push_back({line, "", true});
      continue;
    }
    into.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
  return store;
}

void AppendLines(std::string& text, const std::vector<Value>& values) {
  for (const Value& v : values) text += v.kept ? v.name + '\n' : v.name + '=' + v.data + '\n';
}

bool Save(const Store& store) {
  // Refusing here protects a file whose contents were not loaded from being replaced by a partial
  // copy.
  if (!store.writable) return false;
  const std::string path = RegistryFilePath();
  std::error_code ignored;
  // A failure here needs no handling of its own, as the write below then fails and is reported.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::string text;
  AppendLines(text, store.before);
  if (!store.before.empty()) text += '\n';
  for (const Section& s : store.sections) {
    text += '[' + s.key + "]\n";
    AppendLines(text, s.values);
    text += '\n';
  }
  return ReplaceHostFileContents(path, text.data(), static_cast<DWORD>(text.size())) != FALSE;
}

// The pointer refers into the vector and is invalid once a section is added.
Section* FindSection(std::vector<Section>& sections, const std::string& key) {
  for (Section& s : sections) {
    if (SameIgnoringCase(s.key, key)) return &s;
  }
  return nullptr;
}

// Each open gets its own number, even for the same key, and each needs its own close.
HKEY Register(const std::string& name) {
  const std::uintptr_t id = gNextKey;
  gNextKey += 4;
  OpenKeys()[id] = name;
  return reinterpret_cast<HKEY>(id);
}

bool Printable(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

}  // namespace

std::string RegistryFilePath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored. Both variables are read at each call, so a change moves
  // the registry at the next load.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] ? home : "/tmp") + "/.config";
  }
  return base + "/drovane/registry.ini";
}

LONG RegOpenKeyEx(HKEY root, const char* subKey, DWORD, DWORD, HKEY* result) {
  if (result == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  std::lock_guard guard(gLock);
  std::string base;
  if (!NameOf(root, base)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  const std::string name = Join(base, subKey);
  Store store = Load();
  // A root opened with no subkey needs no section. Anything else needs one under its exact full
  // name: a section for "HKEY_USERS\A\B" does not make "HKEY_USERS\A" openable.
  if (RootName(root) == nullptr || name != base) {
    if (FindSection(store.sections, name) == nullptr) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  }
  *result = Register(name);
  return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegCreateKeyEx(HKEY root, const char* subKey, DWORD, char*, DWORD, DWORD, void*, HKEY* result,
                    DWORD* disposition) {
  if (result == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  std::lock_guard guard(gLock);
  std::string base;
  if (!NameOf(root, base)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  const std::string name = Join(base, subKey);
  if (!Printable(name) || name.find(']') != std::string::npos)
    return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  Store store = Load();
  const bool existed = FindSection(store.sections, name) != nullptr;
  // An existing key is opened without writing, so this also works where the file cannot be saved.
  // If saving a new key fails, no handle is registered and the result is left untouched.
  if (!existed) {
    store.sections.push_back({name, {}});
    if (!Save(store)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = Register(name);
  return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  std::lock_guard guard(gLock);
  std::string keyName;
  if (!NameOf(key, keyName)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (data != nullptr && size == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  Store store = Load();
  Section* s = FindSection(store.sections, keyName);
  if (s == nullptr) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  const std::string wanted = name ? name : "";
  for (const Value& v : s->values) {
    // A kept line holds its whole text in the name, so comparing it could match something that is
    // not a value.
    if (v.kept || !SameIgnoringCase(v.name, wanted)) continue;
    const std::string text = Utf8ToCp1252(v.data);
    // Counted after conversion, as UTF-8 may take more bytes than Windows-1252. "/home/me" needs 9
    // with its NUL; a buffer of 8 stays unwritten, and the caller gets ERROR_MORE_DATA with 9 in
    // the size.
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (type) *type = REG_SZ;
    if (data == nullptr) {
      if (size) *size = needed;
      return static_cast<LONG>(ERROR_SUCCESS);
    }
    if (*size < needed) {
      *size = needed;
      return static_cast<LONG>(ERROR_MORE_DATA);
    }
    std::memcpy(data, text.c_str(), needed);
    *size = needed;
    return static_cast<LONG>(ERROR_SUCCESS);
  }
  return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (type != REG_SZ || (data == nullptr && size > 0)) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  std::lock_guard guard(gLock);
  std::string keyName;
  if (!NameOf(key, keyName) || RootName(key) != nullptr) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  const std::string valueName = name ? name : "";
  std::string text(reinterpret_cast<const char*>(data), size);
  // Stops at the first NUL, so a size that counts the terminator stores no extra byte. Without a
  // NUL the full size is used.
  text = text.substr(0, text.find('\0'));
  const std::string utf8 = Cp1252ToUtf8(text);
  // A line break or '=' in a name would change the file's structure.
  if (!Printable(valueName) || valueName.find('=') != std::string::npos || valueName.empty() ||
      !Printable(utf8) || valueName[0] == '[' || valueName[0] == ';' || valueName[0] == '#') {
    // A name starting with '[', ';' or '#', or an empty one, would not be loaded again as a value.
    return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  }
  Store store = Load();
  if (!store.writable) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  Section* s = FindSection(store.sections, keyName);
  // The section may have gone from the file since the key was opened; setting a value brings it
  // back.
  if (s == nullptr) {
    store.sections.push_back({keyName, {}});
    s = &store.sections.back();
  }
  bool replaced = false;
  for (Value& v : s->values) {
    // Replaced in place, so the value keeps its position and the spelling of its name.
    if (!v.kept && SameIgnoringCase(v.name, valueName)) {
      v.data = utf8;
      replaced = true;
      break;
    }
  }
  if (!replaced) s->values.push_back({valueName, utf8});
  return Save(store) ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_ACCESS_DENIED);
}

// Nothing is written here, as each change was saved when it was made. Closing a root succeeds
// without effect; closing another handle twice gives ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key) {
  std::lock_guard guard(gLock);
  if (RootName(key) != nullptr) return static_cast<LONG>(ERROR_SUCCESS);
  return OpenKeys().erase(reinterpret_cast<std::uintptr_t>(key)) ? static_cast<LONG>(ERROR_SUCCESS)
                                                                 : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

}  // namespace win32
