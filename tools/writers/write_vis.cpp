#include "writers/write_vis.h"

namespace writers {
namespace {

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

}  // namespace

std::vector<uint8_t> vis_raw_level(const Image& image, int components) {
  std::vector<uint8_t> out;
  Put16(out, image.width);
  Put16(out, image.height);
  Put16(out, components);
  for (uint32_t c : image.pixels) {
    out.push_back(uint8_t(c));        // blue
    out.push_back(uint8_t(c >> 8));   // green
    out.push_back(uint8_t(c >> 16));  // red
    if (components == 4) out.push_back(uint8_t(c >> 24));
  }
  return out;
}

std::vector<uint8_t> write_vis_levels(char type, int width, int height,
                                      const std::vector<std::vector<uint8_t>>& payloads) {
  std::vector<uint8_t> out = {'M', uint8_t(type)};
  Put16(out, int(payloads.size()));
  Put16(out, width);
  Put16(out, height);
  size_t at = out.size() + 4 * payloads.size();
  for (const auto& p : payloads) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(at >> (8 * i)));
    at += p.size();
  }
  for (const auto& p : payloads) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> write_vis_raw(const Image& top, char type, int levels, int components,
                                   int stored_levels) {
  std::vector<std::vector<uint8_t>> payloads;
  Image level = top;
  for (int l = 0; l < levels; ++l) {
    payloads.push_back(vis_raw_level(level, components));
    level = half_image(level);
  }
  std::vector<uint8_t> out = write_vis_levels(type, top.width, top.height, payloads);
  if (stored_levels >= 0) {
    out[2] = uint8_t(stored_levels);
    out[3] = uint8_t(stored_levels >> 8);
  }
  return out;
}

}  // namespace writers
