/*
 * Collects the demo's files in memory by game path and writes them to disk in one go. Write puts
 * out the loose files, then one archive per library, then the seeds, and last the record of what
 * the seeds held. The sorted maps fix the order within each group. The first failure ends the run
 * with error set, and files written before it stay on disk.
 */
#include "mkdemo/demo_output.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "writers/write_dds.h"
#include "writers/write_library.h"

namespace mkdemo {

namespace {

// The 16 digits are zero-padded and contain no blank, which ReadSeedRecord needs to split its
// lines; text has one more place for the terminator.
std::string Fingerprint(const Bytes& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, h);
  return text;
}

// What the last run wrote of each seed: game path -> fingerprint.
std::map<std::string, std::string> ReadSeedRecord(const std::filesystem::path& file) {
  std::map<std::string, std::string> record;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The first blank ends the fingerprint, so a game path may itself contain blanks. A missing
    // record file yields no lines and thus an empty map.
    const std::size_t blank = line.find(' ');
    if (blank != std::string::npos) record[line.substr(blank + 1)] = line.substr(0, blank);
  }
  return record;
}

bool ReadHostFile(const std::filesystem::path& file, Bytes& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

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

// Adding the same path again replaces the earlier bytes.
void DemoOutput::AddLoose(const std::string& gamePath, Bytes bytes) { loose_[gamePath] = std::move(bytes); }

void DemoOutput::AddSeed(const std::string& gamePath, Bytes bytes) { seeds_[gamePath] = std::move(bytes); }

void DemoOutput::AddPacked(const std::string& libraryPath, const std::string& gamePath, Bytes bytes) {
  // Cuts by length alone, so gamePath must begin with the library's folder: for a library in
  // "Data\" the entry "Data\Cars\a.3di" is stored as "Cars\a.3di".
  std::string folder = GameFolder(libraryPath);
  packed_[libraryPath][gamePath.substr(folder.size())] = std::move(bytes);
}

std::vector<std::string> DemoOutput::Libraries() const {
  std::vector<std::string> out;
  for (const auto& [library, entries] : packed_) out.push_back(library);
  return out;
}

bool DemoOutput::Write(const std::string& hostFolder, std::string* error,
                       std::vector<std::string>* kept) const {
  namespace fs = std::filesystem;
  const fs::path root(hostFolder);
  auto put = [&](const std::string& gamePath, const Bytes& bytes) {
    fs::path target = root / HostPath(gamePath);
    std::error_code ec;
    // The result in ec is not examined: without the folder the write below fails and reports the
    // target.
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
  const fs::path recordFile = root / kSeedRecord;
  // Has to be read before the seeds are written, as the record file is replaced at the end.
  const std::map<std::string, std::string> lastRun = ReadSeedRecord(recordFile);
  std::string record;
  for (const auto& [gamePath, bytes] : seeds_) {
    const fs::path target = root / HostPath(gamePath);
    Bytes present;
    const bool exists = ReadHostFile(target, present);
    const auto last = lastRun.find(gamePath);
    // A file that exists but has no line in the record counts as changed, so it is kept.
    const bool untouched = exists && last != lastRun.end() && last->second == Fingerprint(present);
    if (exists && !untouched) {
      if (kept) kept->push_back(gamePath);
      // Carries the old fingerprint over, so the file is still known as changed next time, and is
      // refreshed again if its old contents return.
      if (last != lastRun.end()) record += last->second + " " + gamePath + "\n";
      continue;
    }
    if (!put(gamePath, bytes)) return false;
    record += Fingerprint(bytes) + " " + gamePath + "\n";
  }
  if (!seeds_.empty() && !writers::write_file_atomic(recordFile.string(), ToBytes(record))) {
    *error = "cannot write " + recordFile.string();
    return false;
  }
  return true;
}

}  // namespace mkdemo
