#include "mkdemo/demo_output.h"

#include <filesystem>

#include "writers/write_dds.h"
#include "writers/write_library.h"

namespace mkdemo {

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string HostPath(const std::string& gamePath) {
  std::string out = gamePath;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string GameFolder(const std::string& gamePath) {
  size_t cut = gamePath.find_last_of('\\');
  return cut == std::string::npos ? std::string() : gamePath.substr(0, cut + 1);
}

void DemoOutput::AddLoose(const std::string& gamePath, Bytes bytes) { loose_[gamePath] = std::move(bytes); }

void DemoOutput::AddPacked(const std::string& libraryPath, const std::string& gamePath, Bytes bytes) {
  std::string folder = GameFolder(libraryPath);
  packed_[libraryPath][gamePath.substr(folder.size())] = std::move(bytes);
}

std::vector<std::string> DemoOutput::Libraries() const {
  std::vector<std::string> out;
  for (const auto& [library, entries] : packed_) out.push_back(library);
  return out;
}

bool DemoOutput::Write(const std::string& hostFolder, std::string* error) const {
  namespace fs = std::filesystem;
  const fs::path root(hostFolder);
  auto put = [&](const std::string& gamePath, const Bytes& bytes) {
    fs::path target = root / HostPath(gamePath);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (!writers::write_file_atomic(target.string(), bytes)) {
      *error = "cannot write " + target.string();
      return false;
    }
    return true;
  };
  for (const auto& [gamePath, bytes] : loose_)
    if (!put(gamePath, bytes)) return false;
  for (const auto& [library, entries] : packed_) {
    std::vector<writers::LibraryFile> files;
    for (const auto& [name, bytes] : entries) files.push_back({name, bytes});
    std::string why;
    // Compressed textures gain little from LZRW3 and are read most: stored.
    const bool textures = library.find("Textures") != std::string::npos;
    Bytes archive = writers::BuildLibrary(
        files, textures ? writers::LibraryPacking::kStored : writers::LibraryPacking::kAuto, &why);
    if (archive.empty()) {
      *error = library + ": " + why;
      return false;
    }
    if (!put(library, archive)) return false;
  }
  return true;
}

}  // namespace mkdemo
