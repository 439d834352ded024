#pragma once
// Test helpers of the shell: a temporary install folder (the shared scratch
// folder), and a recorder of the message boxes shown meanwhile.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/scratch_folder.h"

namespace shell_test {

using TempFolder = fixtures::ScratchFolder;

// Every box shown while it lives, as "caption|text".
class BoxRecorder {
 public:
  BoxRecorder();
  ~BoxRecorder();
  const std::vector<std::string>& boxes() const { return boxes_; }
  bool Saw(const std::string& text) const;

 private:
  std::vector<std::string> boxes_;
};

// A saved frame, top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgr;
  // Mean red, green and blue of a rectangle given in fractions of the picture.
  void Mean(float x0, float y0, float x1, float y1, float rgb[3]) const;
};
// An uncompressed 24-bit TGA (the screenshot format), either row order.
bool ReadTga(const std::filesystem::path& path, Picture& picture);

}  // namespace shell_test
