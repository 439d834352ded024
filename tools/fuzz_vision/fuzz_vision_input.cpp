#include "fuzz_vision_input.h"

#include "engine/vis_decoder.h"
#include "media/media_services.h"
#include "media/vision_picture.h"
#include "writers/write_vision.h"

namespace {

// Larger pictures are only parsed; their destinations would not be worth the memory.
constexpr size_t kMaxDestination = size_t(1) << 22;

}  // namespace

bool fuzz_vision_one(const uint8_t* data, size_t size) {
  VisionHeader header;
  bool decoded = false;
  for (int mode : {kVisionModeRgb565, kVisionModeFast | kVisionModeRgb32, kVisionModeFast | kVisionModeYuyv,
                   kVisionModeNone}) {
    if (_init_vision(mode) != 0) __builtin_trap();
    if (!ReadVisionHeader(data, size, &header)) return false;
    int row = (header.width + 15) & ~15;
    size_t room = VisionDestinationBytes(header, row);
    std::vector<uint8_t> destination;
    if (mode != kVisionModeNone) {
      if (room == 0 || room > kMaxDestination) continue;
      destination.resize(room);
    }
    VisionResult r = VisionDecode(data, size, destination.data(), destination.size(), row);
    if (r == VisionResult::kNoRoom && mode != kVisionModeNone) __builtin_trap();
    decoded = decoded || r == VisionResult::kDecoded;
  }
  // The texture loader's way in: room for the whole 16 x 16 macroblocks only.
  InstallVisionDecoder();
  const I3D_vis_decoder* seam = I3D_get_vis_decoder();
  size_t rw = (size_t(header.width) + 15) & ~size_t(15), rh = (size_t(header.height) + 15) & ~size_t(15);
  if (seam->init_vision(kVisionOutputRgb565) != 0) __builtin_trap();
  if (rw * rh * 2 <= kMaxDestination) {
    std::vector<uint16_t> rows(rw * rh);
    seam->decode_picture(data, size, rows.data(), int(rw));
  }
  I3D_set_vis_decoder(nullptr);
  return decoded;
}

std::vector<std::vector<uint8_t>> fuzz_vision_seeds() {
  using namespace writers;
  Image ramp = gradient_image(40, 24, 0xFFFF0000, 0xFF00FFFF);
  Image noise = solid_image(16, 16, 0);
  for (size_t i = 0; i < noise.pixels.size(); ++i) noise.pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u);
  return {
      write_vision(ramp),
      write_vision(noise),
      write_vision(ramp, {.subsampling = kVisionSubsampling444}),
      write_vision(ramp,
                   {.info = kVisionInfoAdaptive | kVisionInfoLowQuality, .indices = {1, 0, 40, 3, 32, 7}}),
      write_vision(ramp, {.info = kVisionInfoInterlaced | kVisionInfoOddField, .luma_q = 4, .chroma_q = 9}),
  };
}
