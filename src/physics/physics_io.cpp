#include "physics/physics_io.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace tamotion {
namespace {

// Game paths use backslashes; the host wants slashes.
std::string HostPath(const char* path) {
  std::string p = path ? path : "";
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

constexpr std::size_t kKeptBoxes = 256;
std::vector<BoxRecord> gShownBoxes;

}  // namespace

bool FileExists(const char* path) {
  std::ifstream f(HostPath(path), std::ios::binary);
  return f.good();
}

bool ReadWholeFile(const char* path, std::vector<unsigned char>& data) {
  data.clear();
  std::ifstream f(HostPath(path), std::ios::binary);
  if (!f) return false;
  data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

void ShowBox(const char* caption, const char* text) {
  if (gShownBoxes.size() >= kKeptBoxes) gShownBoxes.erase(gShownBoxes.begin());
  gShownBoxes.push_back({caption, text});
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

const std::vector<BoxRecord>& ShownBoxes() { return gShownBoxes; }
void ClearShownBoxes() { gShownBoxes.clear(); }

}  // namespace tamotion
