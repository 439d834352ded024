#include "physics/physics_io.h"

#include <cstdio>
#include <memory>

#include "platform/win32/file.h"
#include "platform/win32/messagebox.h"

namespace tamotion {
namespace {

constexpr std::size_t kKeptBoxes = 256;
std::vector<BoxRecord> gShownBoxes;

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool FileExists(const char* path) {
  std::unique_ptr<std::FILE, CloseFile> f(win32::OpenStream(path, "rb"));
  return f != nullptr;
}

bool ReadWholeFile(const char* path, std::vector<unsigned char>& data) {
  data.clear();
  std::unique_ptr<std::FILE, CloseFile> f(win32::OpenStream(path, "rb"));
  if (!f) return false;
  unsigned char chunk[65536];
  for (;;) {
    std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
    data.insert(data.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  return std::ferror(f.get()) == 0;
}

void ShowBox(const char* caption, const char* text) {
  if (gShownBoxes.size() >= kKeptBoxes) gShownBoxes.erase(gShownBoxes.begin());
  gShownBoxes.push_back({caption, text});
  const bool warning = std::string(caption) == kWarningCaption;
  win32::MessageBox(nullptr, text, caption, win32::MB_OK | (warning ? win32::MB_ICONWARNING : win32::MB_ICONERROR));
}

const std::vector<BoxRecord>& ShownBoxes() { return gShownBoxes; }
void ClearShownBoxes() { gShownBoxes.clear(); }

}  // namespace tamotion
