#pragma once
// .vms movies from ready chunks, and the sound track cut into the chunks'
// ADPCM blocks.
#include <cstdint>
#include <vector>

namespace writers {

struct VmsMovieOptions {
  float fps = 25.0f;
  int width = 256;  // 256 or 512; the pictures' own size is not checked
  int height = 256;
  bool sound = false;
  int channels = 1;
  int rate = 22050;
  int samples_per_chunk = 0;  // per channel
};

struct VmsChunk {
  std::vector<uint8_t> audio;  // the chunk's ADPCM block, the same size in every chunk
  std::vector<uint8_t> picture;
};

// The whole file: header, a table of chunks + 1 offsets (the last ends the
// last chunk), the chunks. The header's largest chunk and audio bytes follow
// the chunks.
std::vector<uint8_t> write_vms(const VmsMovieOptions& options, const std::vector<VmsChunk>& chunks);

// The samples one chunk carries at `rate` and `fps`: rate / whole fps.
int vms_samples_per_chunk(int rate, float fps);

// Cuts interleaved 16-bit samples into `chunks` ADPCM blocks of
// `samples_per_chunk` samples per channel, the end padded with silence.
std::vector<std::vector<uint8_t>> vms_sound_blocks(const std::vector<int16_t>& samples, int channels,
                                                   int samples_per_chunk, int chunks);

}  // namespace writers

#include "writers/write_image.h"

namespace writers {

// The picture encoder's settings for a quality of 1 (smallest) to 100
// (finest): full-resolution colour from 50 up, sharp coloured edges need it.
struct VmsQuality {
  int luma_q;
  int chroma_q;
  int subsampling;
};
constexpr int kVmsDefaultQuality = 75;
VmsQuality vms_quality(int quality);

// A whole movie from frames of one size (at most 512 x 512; the movie is 256
// wide when they fit, else 512) and an optional sound track (`channels` 0 for
// none), which is cut or padded to the frames' length. Empty when the frames
// cannot make a movie.
std::vector<uint8_t> vms_movie(const std::vector<Image>& frames, const std::vector<int16_t>& samples,
                               int channels, int rate, float fps, int quality = kVmsDefaultQuality);

}  // namespace writers
