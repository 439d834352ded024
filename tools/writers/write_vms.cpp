/*
 * Builds a movie in memory: fixed header fields, a table of file offsets, then each chunk's audio
 * followed by its picture. vms_movie drives the rest: it checks the frames, derives the samples
 * per chunk, cuts the sound into one block per frame, encodes each frame with the settings from
 * vms_quality and hands the chunks to write_vms. Sound and pictures are paired by index, so block
 * i has to belong to frame i.
 */
#include "writers/write_vms.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/little_endian.h"
#include "engine/vision_layout.h"
#include "media/movie_layout.h"
#include "writers/write_adpcm.h"

namespace writers {

// Offsets are absolute file positions, accumulated before any chunk is appended, so the append
// loop must keep the same order and sizes. With chunks of 100 and 60 bytes and a table ending at
// T, the entries are T, T + 100 and T + 160. The frame count field stores the number of entries, 3
// here, not the 2 chunks.
std::vector<uint8_t> write_vms(const VmsMovieOptions& options, const std::vector<VmsChunk>& chunks) {
  const int count = int(chunks.size()) + 1;
  std::vector<uint8_t> out(size_t(kVmsHeaderSize) + size_t(count) * kVmsOffsetSize, 0);
  size_t largest = 0, audio = chunks.empty() ? 0 : chunks.front().audio.size();
  uint32_t at = uint32_t(out.size());
  for (int i = 0; i < count; ++i) {
    StoreLe32(&out[kVmsTableOffset + size_t(i) * kVmsOffsetSize], at);
    if (i + 1 < count) {
      const size_t size = chunks[size_t(i)].audio.size() + chunks[size_t(i)].picture.size();
      largest = std::max(largest, size);
      at += uint32_t(size);
    }
  }
  StoreLe32(&out[kVmsFrameCountOffset], uint32_t(count));
  StoreLe32(&out[kVmsFpsOffset], std::bit_cast<uint32_t>(options.fps));
  StoreLe32(&out[kVmsWidthOffset], uint32_t(options.width));
  StoreLe32(&out[kVmsHeightOffset], uint32_t(options.height));
  StoreLe32(&out[kVmsLargestChunkOffset], uint32_t(largest));
  out[kVmsHasSoundOffset] = options.sound ? 1 : 0;
  out[kVmsChannelsOffset] = uint8_t(options.channels);
  out[kVmsBitsOffset] = 16;
  StoreLe32(&out[kVmsRateOffset], uint32_t(options.rate));
  StoreLe32(&out[kVmsSamplesPerChunkOffset], uint32_t(options.samples_per_chunk));
  StoreLe32(&out[kVmsAudioBytesOffset], uint32_t(audio));
  for (const VmsChunk& chunk : chunks) {
    out.insert(out.end(), chunk.audio.begin(), chunk.audio.end());
    out.insert(out.end(), chunk.picture.begin(), chunk.picture.end());
  }
  return out;
}

// The rounded fps is held at 1 or more so the division cannot hit zero, and the quotient is
// truncated: 22050 at 29.97 fps gives 22050 / 30 = 735.
int vms_samples_per_chunk(int rate, float fps) {
  const long whole = std::max(1L, std::lround(double(fps)));
  return int(rate / whole);
}

std::vector<std::vector<uint8_t>> vms_sound_blocks(const std::vector<int16_t>& samples, int channels,
                                                   int samples_per_chunk, int chunks) {
  const size_t width = channels == 2 ? 2 : 1, per = size_t(samples_per_chunk) * width;
  std::vector<std::vector<uint8_t>> blocks;
  for (int c = 0; c < chunks; ++c) {
    // Starting from zeros makes a partly filled or wholly missing block silent while keeping its
    // full length.
    std::vector<int16_t> part(per, 0);
    const size_t from = size_t(c) * per;
    if (from < samples.size())
      std::copy(samples.begin() + long(from), samples.begin() + long(std::min(samples.size(), from + per)),
                part.begin());
    blocks.push_back(write_adpcm(part, channels));
  }
  return blocks;
}

}  // namespace writers

#include "writers/write_vision.h"

namespace writers {

// Integer steps map 100 to 1 and 1 to 25; 75 gives 1 + 600 / 99 = 7 for luma and 7 + 3 = 10 for
// chroma.
VmsQuality vms_quality(int quality) {
  const int q = std::clamp(1 + (100 - std::clamp(quality, 1, 100)) * 24 / 99, 1, 25);
  return {q, q + q / 2, quality >= 50 ? kVisionSubsampling444 : kVisionSubsampling411};
}

std::vector<uint8_t> vms_movie(const std::vector<Image>& frames, const std::vector<int16_t>& samples,
                               int channels, int rate, float fps, int quality) {
  // Negating the range test also rejects a NaN fps, which fps < 1 || fps > 1000 would let through.
  if (frames.empty() || !(fps >= 1.0f && fps <= 1000.0f)) return {};
  const int width = frames.front().width, height = frames.front().height;
  if (width <= 0 || height <= 0 || width > 512 || height > 512) return {};
  for (const Image& f : frames)
    if (f.width != width || f.height != height) return {};
  VmsMovieOptions options{.fps = fps, .width = width <= 256 && height <= 256 ? 256 : 512, .height = height};
  // One empty block per frame, so that blocks[i] exists below even when there is no sound.
  std::vector<std::vector<uint8_t>> blocks(frames.size());
  if (channels == 1 || channels == 2) {
    options.sound = true;
    options.channels = channels;
    options.rate = rate;
    options.samples_per_chunk = vms_samples_per_chunk(rate, fps);
    blocks = vms_sound_blocks(samples, channels, options.samples_per_chunk, int(frames.size()));
  }
  const VmsQuality q = vms_quality(quality);
  std::vector<VmsChunk> chunks;
  for (size_t i = 0; i < frames.size(); ++i)
    chunks.push_back({std::move(blocks[i]), write_vision(frames[i], {.subsampling = q.subsampling, .luma_q = q.luma_q, .chroma_q = q.chroma_q})});
  return write_vms(options, chunks);
}

}  // namespace writers
