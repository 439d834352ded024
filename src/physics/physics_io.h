#pragma once
// The physics engine's contact with the outside: whole-file reads and the
// "TAMotion Fehler" / "TAMotion Warnung" boxes.
#include <cstddef>
#include <string>
#include <vector>

namespace tamotion {

inline constexpr const char* kErrorCaption = "TAMotion Fehler";
inline constexpr const char* kWarningCaption = "TAMotion Warnung";

bool FileExists(const char* path);
// Through cFile with library archives allowed. ReadWholeFile is false when the
// file cannot be read; cFile shows its own box then (an empty file among them).
bool ReadWholeFile(const char* path, std::vector<unsigned char>& data);

// Shows a box; the text is formatted by the caller (bounded to 511 characters).
void ShowBox(const char* caption, const char* text);

// What the boxes said, for the test harness and the scene tool.
struct BoxRecord {
  std::string caption;
  std::string text;
};
const std::vector<BoxRecord>& ShownBoxes();
void ClearShownBoxes();

}  // namespace tamotion
