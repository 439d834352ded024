/*
 * Builds VIS texture files from level payloads. write_vis_raw makes one raw payload per mip level,
 * halving the picture each time, and hands them to write_vis_levels, which adds the header and the
 * offset table.
 */
#include "writers/write_vis.h"

#include "core/little_endian.h"
#include "engine/texture_layout.h"

namespace writers {
namespace {

void Put16(std::vector<uint8_t>& out, size_t at, int v) { StoreLe16(&out[at], uint16_t(v)); }

}  // namespace

std::vector<uint8_t> vis_raw_level(const Image& image, int components) {
  std::vector<uint8_t> out(kVisRawPixels, 0);
  Put16(out, kVisRawWidth, image.width);
  Put16(out, kVisRawHeight, image.height);
  Put16(out, kVisRawComponents, components);
  // The bytes go out from the lowest up, so 0xAARRGGBB is stored as blue, green, red and, with
  // four components, alpha.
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
  std::vector<uint8_t> out(kVisLevelOffsets + 4 * payloads.size(), 0);
  out[kVisMagic] = kVisMagicByte;
  out[kVisType] = uint8_t(type);
  Put16(out, kVisLevelCount, int(payloads.size()));
  Put16(out, kVisWidth, width);
  Put16(out, kVisHeight, height);
  // Offsets count from the start of the file, so the first level begins right after the table; a
  // first payload of 100 bytes puts the second 100 further on.
  size_t at = out.size();
  for (size_t i = 0; i < payloads.size(); ++i) {
    StoreLe32(&out[kVisLevelOffsets + 4 * i], uint32_t(at));
    at += payloads[i].size();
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
  // Changes only the count in the header. The offset table and payloads still match `levels`, so
  // the two can be made to disagree.
  if (stored_levels >= 0) Put16(out, kVisLevelCount, stored_levels);
  return out;
}

}  // namespace writers
