/*
 * Passes file reads on to cFile and boxes to win32::MessageBox, and keeps the texts of the latest
 * 256 boxes in a list private to the file.
 */
#include "physics/physics_io.h"

#include <cstdio>
#include <memory>

#include "core/file.h"
#include "platform/win32/messagebox.h"

namespace tamotion {
namespace {

constexpr std::size_t kKeptBoxes = 256;
std::vector<BoxRecord> gShownBoxes;

}  // namespace

bool FileExists(const char* path) { return cFile::FileExist(path, 1) == 1; }

bool ReadWholeFile(const char* path, std::vector<unsigned char>& data) {
  data.clear();
  cFile file;
  if (!file.ReadFile(path, -1, 1)) return false;
  // Copied out, because file ends with this function.
  data.assign(file.data.get(), file.data.get() + file.size);
  return true;
}

void ShowBox(const char* caption, const char* text) {
  if (gShownBoxes.size() >= kKeptBoxes) gShownBoxes.erase(gShownBoxes.begin());
  gShownBoxes.push_back({caption, text});
  // The text is compared, not the pointer; any other caption gets the error icon.
  const bool warning = std::string(caption) == kWarningCaption;
  win32::MessageBox(nullptr, text, caption, win32::MB_OK | (warning ? win32::MB_ICONWARNING : win32::MB_ICONERROR));
}

const std::vector<BoxRecord>& ShownBoxes() { return gShownBoxes; }
void ClearShownBoxes() { gShownBoxes.clear(); }

}  // namespace tamotion
