#include "fuzz_texture_input.h"

#include <algorithm>
#include <cstring>

#include "engine/texture_file.h"
#include "engine/vis_decoder.h"
#include "writers/write_dds.h"
#include "writers/write_vis.h"

namespace {

int StandInInit(int mode) { return mode == kVisionOutputRgb565 ? 0 : -1; }

// Writes the whole macroblock area, as the real decoder does.
int StandInDecode(const uint8_t* picture, size_t available, void* destination, int row_pixels) {
  int w = picture[8] | picture[9] << 8, h = picture[10] | picture[11] << 8;
  auto* rows = static_cast<uint16_t*>(destination);
  for (int y = 0; y < ((h + 15) & ~15); ++y)
    for (int x = 0; x < ((w + 15) & ~15); ++x) rows[size_t(y) * row_pixels + x] = uint16_t(x ^ y);
  return int(available);
}

const I3D_vis_decoder kStandIn{StandInInit, StandInDecode};

}  // namespace

void fuzz_texture_one(const uint8_t* data, size_t size) {
  const I3D_vis_decoder* previous = I3D_set_vis_decoder(&kStandIn);
  for (auto [detail, limit] : {std::pair{0, 1024}, std::pair{1, 64}}) {
    I3D_texture_file f;
    if (I3D_parse_texture_file(std::vector<uint8_t>(data, data + size), "fuzz", detail, limit, &f) != 0)
      continue;
    for (int i = 0; i < f.levels; ++i) {
      int w = std::max(1, f.width >> i), h = std::max(1, f.height >> i);
      if (f.kind == kTextureKindVis) {
        std::vector<uint8_t> level(size_t(w) * h * f.bytes_per_pixel);
        I3D_fill_vis_level(f, i, {level.data(), w * f.bytes_per_pixel, w, h});
      } else {
        size_t offset, bytes;
        if (I3D_dds_level_span(f, i, &offset, &bytes) && (offset + bytes > f.buffer.size())) __builtin_trap();
      }
    }
  }
  I3D_set_vis_decoder(previous);
}

std::vector<std::vector<uint8_t>> fuzz_texture_seeds() {
  using namespace writers;
  Image ramp = gradient_image(32, 32, 0xFF000000, 0xFFFFFFFF);
  auto picture = [](int w, int h, size_t extra) {
    std::vector<uint8_t> p(14 + 4 + extra, 0);
    std::memcpy(p.data(), "VIS3", 4);
    p[4] = 18;
    p[8] = uint8_t(w), p[10] = uint8_t(h);
    return p;
  };
  return {
      write_vis_raw(ramp, 'B', 5),
      write_vis_raw(solid_image(16, 16, 0xFF00FF00), 'C', 2, 3),
      write_vis_levels('I', 16, 16, {picture(16, 16, 0), picture(8, 8, 0)}),
      write_vis_levels('A', 16, 16, {picture(16, 16, 32)}),
      write_vis_levels('S', 32, 32, {picture(32, 32, 0)}),
      write_dds(ramp, Dxt::dxt1, 5),
      write_dds(ramp, Dxt::dxt3, 2),
      write_dds(solid_image(16, 16, 0x80808080), Dxt::dxt5, 1),
  };
}
