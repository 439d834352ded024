// libpack: makes and reads the game's library archives with the game's own code.
//   libpack make ARCHIVE FOLDER   every file below FOLDER, named by its path
//                                 relative to FOLDER with backslashes; packed
//                                 where that is smaller
//   libpack list ARCHIVE          entries with stored and unpacked sizes
//   libpack cat ARCHIVE NAME      one entry to stdout as the game reads it
//                                 (NAME relative, backslashes, any case)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/library_archive.h"
#include "core/lzrw3.h"
#include "platform/win32/file.h"
#include "writers/write_library.h"

namespace {

namespace fs = std::filesystem;

int Usage() {
  std::fprintf(stderr,
               "usage: libpack make ARCHIVE FOLDER\n"
               "       libpack list ARCHIVE\n"
               "       libpack cat ARCHIVE NAME\n");
  return 2;
}

int Make(const fs::path& archive, const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "libpack: %s is not a folder\n", folder.string().c_str());
    return 1;
  }
  std::vector<writers::LibraryFile> files;
  const fs::path archiveAbsolute = fs::weakly_canonical(archive, ec);
  for (fs::recursive_directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    if (fs::weakly_canonical(it->path(), ec) == archiveAbsolute)
      continue;  // an archive made inside its folder
    std::string name = fs::relative(it->path(), folder, ec).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    std::ifstream in(it->path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "libpack: cannot read %s\n", it->path().string().c_str());
      return 1;
    }
    files.push_back({name, std::move(bytes)});
  }
  if (ec) {
    std::fprintf(stderr, "libpack: cannot list %s: %s\n", folder.string().c_str(), ec.message().c_str());
    return 1;
  }
  // The same folder gives the same archive byte for byte.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::string error;
  if (!writers::WriteLibrary(archive.string(), files, writers::LibraryPacking::kAuto, &error)) {
    std::fprintf(stderr, "libpack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

bool Open(cLibrary& lib, const char* archive) {
  if (lib.Init(archive)) return true;
  std::fprintf(stderr, "libpack: cannot open %s as a library\n", archive);
  return false;
}

int List(const char* archive) {
  cLibrary lib;
  if (!Open(lib, archive)) return 1;
  std::printf("%-63s %10s %10s %s\n", "name", "stored", "unpacked", "form");
  for (const cLibraryEntry& e : lib.directory) {
    std::vector<std::uint8_t> head(8);
    const std::uint32_t n = std::min<std::uint32_t>(e.storedSize, 8);
    win32::LONG high = 0;
    win32::DWORD got = 0;
    win32::SetFilePointer(lib.file, win32::LONG(e.offset), &high, win32::FILE_BEGIN);
    if (!win32::ReadFile(lib.file, head.data(), n, &got, nullptr) || got != n) {
      std::fprintf(stderr, "libpack: cannot read entry %s\n", e.name);
      return 1;
    }
    const std::uint32_t unpacked = LibraryEntryUnpackedSize(head.data(), e.storedSize);
    const bool stored = head[0] == 1 && head[1] == 0 && head[2] == 0 && head[3] == 0;
    std::printf("%-63s %10u %10u %s\n", e.name, e.storedSize, unpacked, stored ? "stored" : "lzrw3");
  }
  return 0;
}

int Cat(const char* archive, const char* name) {
  cLibrary lib;
  if (!Open(lib, archive)) return 1;
  std::string upper(name);
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::unique_ptr<std::uint8_t[]> data;
  std::uint32_t size = 0;
  if (!lib.ReadFile(upper.c_str(), data, size, 4)) return 1;
  if (size != 0 && std::fwrite(data.get(), 1, size, stdout) != size) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A tool never waits on a dialog: reports go to stderr.
  setenv("DROVANE_HEADLESS", "1", 0);
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "make" && argc == 4) return Make(argv[2], argv[3]);
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "cat" && argc == 4) return Cat(argv[2], argv[3]);
  return Usage();
}
