// The picture decoder as the engine's texture loader reaches it.
#include "engine/vis_decoder.h"
#include "media/media_services.h"
#include "media/vision_picture.h"

namespace {

int SeamDecode(const uint8_t* picture, size_t available, void* destination, int row_pixels) {
  VisionHeader h;
  if (!ReadVisionHeader(picture, available, &h) || row_pixels <= 0) return -1;
  // The loader's destination holds the picture's whole 16 x 16 macroblocks, no more.
  size_t lines = (size_t(h.height) + 15) / 16 * 16;
  size_t room = size_t(row_pixels) * lines * size_t(VisionBytesPerPixel());
  if (VisionDecode(picture, available, destination, room, row_pixels) != VisionResult::kDecoded) return -1;
  return int(h.frameSize & 0x7FFFFFFF);
}

const I3D_vis_decoder kVisionDecoder{_init_vision, SeamDecode};

}  // namespace

void InstallVisionDecoder() { I3D_set_vis_decoder(&kVisionDecoder); }
