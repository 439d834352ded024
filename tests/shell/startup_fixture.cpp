/*
 * Collects message boxes in memory and reads a saved frame back for comparison by colour.
 * BoxRecorder hooks the win32 observer for its whole lifetime. ReadTga fills a Picture, and
 * Picture::Mean then averages a rectangle of it.
 */
#include "startup_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "platform/win32/messagebox.h"

namespace shell_test {

BoxRecorder::BoxRecorder() {
  win32::SetMessageBoxObserver([this](const std::string& caption, const std::string& text, win32::UINT) {
    boxes_.push_back(caption + "|" + text);
  });
}

// The observer captured this, so it has to be cleared before boxes_ goes away.
BoxRecorder::~BoxRecorder() { win32::SetMessageBoxObserver({}); }

bool BoxRecorder::Saw(const std::string& text) const {
  for (const std::string& box : boxes_) {
    if (box.find(text) != std::string::npos) return true;
  }
  return false;
}

void Picture::Mean(float x0, float y0, float x1, float y1, float rgb[3]) const {
  double sum[3] = {};
  int n = 0;
  for (int y = int(y0 * height); y < int(y1 * height); ++y)
    for (int x = int(x0 * width); x < int(x1 * width); ++x, ++n)
      for (int c = 0; c < 3; ++c) sum[c] += bgr[std::size_t((y * width + x) * 3 + c)];
  // Pixels lie blue first, so index 2 - c returns red first. An empty rectangle divides by 1 and
  // gives zeros.
  for (int c = 0; c < 3; ++c) rgb[2 - c] = float(sum[c] / (n > 0 ? n : 1));
}

bool ReadTga(const std::filesystem::path& path, Picture& p) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 18 || b[2] != 2 || b[16] != 24) return false;
  p.width = b[12] | b[13] << 8;
  p.height = b[14] | b[15] << 8;
  // b[0] is the length of the ID field that follows the 18-byte header.
  const std::size_t row = std::size_t(p.width) * 3, start = 18 + b[0];
  if (b.size() < start + row * std::size_t(p.height)) return false;
  const bool topDown = (b[17] & 0x20) != 0;
  p.bgr.resize(row * std::size_t(p.height));
  for (int y = 0; y < p.height; ++y) {
    const int from = topDown ? y : p.height - 1 - y;
    std::copy_n(b.begin() + std::ptrdiff_t(start + row * std::size_t(from)), row,
                p.bgr.begin() + std::ptrdiff_t(row * std::size_t(y)));
  }
  return true;
}

}  // namespace shell_test
