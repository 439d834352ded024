#include "fuzz_vms_input.h"

#include <cstring>
#include <span>

#include "media/adpcm.h"
#include "media/media_services.h"
#include "media/movie_file.h"
#include "media/vision_picture.h"
#include "writers/write_vision.h"
#include "writers/write_vms.h"

namespace {

constexpr size_t kMaxDestination = size_t(1) << 22;

}  // namespace

bool fuzz_vms_one(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  VmsHeader header;
  if (!ParseVmsHeader(file, &header) || CheckVmsHeader(header) != VmsError::kNone) return false;
  const size_t tableBytes = size_t(header.frameCount) * kVmsOffsetSize;
  if (size < kVmsTableOffset + tableBytes) return false;
  const std::vector<int32_t> offsets = ParseVmsOffsets(file.subspan(kVmsTableOffset, tableBytes), header.frameCount);
  if (CheckVmsOffsets(header, offsets, size) != VmsError::kNone) return false;

  // The player's buffers: the largest chunk plus its slack, one chunk's PCM.
  std::vector<uint8_t> chunk(size_t(header.largestChunk) + 16);
  std::vector<int16_t> pcm;
  if (header.hasSound) pcm.resize(VmsChunkPcmBytes(header) / 2);
  if (_init_vision(kVisionModeFast | kVisionModeRgb565) != 0) __builtin_trap();
  for (size_t i = 0; i + 1 < offsets.size(); ++i) {
    const size_t bytes = size_t(offsets[i + 1] - offsets[i]);
    if (bytes > chunk.size()) __builtin_trap();
    std::memcpy(chunk.data(), data + offsets[i], bytes);
    if (header.hasSound) {
      const int channels = header.channels == 2 ? 2 : 1;
      const int n = std::min<int>(header.samplesPerChunk, int(pcm.size() / size_t(channels)));
      if (!DecompressAudio({chunk.data(), size_t(header.audioBytes)}, pcm, header.channels, n)) __builtin_trap();
    }
    const uint8_t* picture = chunk.data() + header.audioBytes;
    const size_t available = bytes - size_t(header.audioBytes);
    VisionHeader vh;
    if (!ReadVisionHeader(picture, available, &vh)) continue;
    size_t room = VisionDestinationBytes(vh, header.width);
    if (room == 0 || room > kMaxDestination) continue;
    std::vector<uint8_t> destination(room);
    VisionDecode(picture, available, destination.data(), destination.size(), header.width);
  }
  return true;
}

std::vector<std::vector<uint8_t>> fuzz_vms_seeds() {
  using namespace writers;
  std::vector<std::vector<uint8_t>> seeds;
  for (int channels : {0, 1, 2}) {
    VmsMovieOptions options{.fps = 25.0f, .width = 256, .height = 32, .sound = channels > 0,
                            .channels = channels > 0 ? channels : 1, .rate = 8000};
    options.samples_per_chunk = channels > 0 ? vms_samples_per_chunk(options.rate, options.fps) : 0;
    std::vector<int16_t> tone;
    for (int s = 0; s < 3 * options.samples_per_chunk * options.channels; ++s) tone.push_back(int16_t((s * 97) % 4000));
    std::vector<std::vector<uint8_t>> blocks = channels > 0
        ? vms_sound_blocks(tone, options.channels, options.samples_per_chunk, 3)
        : std::vector<std::vector<uint8_t>>(3);
    std::vector<VmsChunk> chunks;
    for (int f = 0; f < 3; ++f)
      chunks.push_back({blocks[size_t(f)], write_vision(gradient_image(32, 16, 0xFF000000u + uint32_t(f * 40), 0xFFFFFFFFu))});
    seeds.push_back(write_vms(options, chunks));
  }
  return seeds;
}
