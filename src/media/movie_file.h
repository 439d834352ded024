#pragma once
// The checks a .vms movie passes before it plays: its header, its frame
// offset table against the file's size, and its sound track. Every chunk the
// player reads then fits the chunk buffer and lies inside the file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/movie_layout.h"

struct VmsHeader {
  int frameCount = 0;  // offsets in the table; one more than the chunks
  float fps = 0.0f;
  int width = 0;
  int height = 0;
  int largestChunk = 0;
  int hasSound = 0;
  int channels = 0;
  int bits = 0;
  int rate = 0;
  int samplesPerChunk = 0;
  int audioBytes = 0;
};

enum class VmsError {
  kNone,
  kWidth,          // not 256 or 512
  kTooManyFrames,  // frame count 50000 or more
  kTooFewFrames,   // fewer than two offsets: no chunk at all
  kFrameRate,      // not a number, below 1 or above 1000 frames per second
  kChunkSize,      // largest chunk negative, beyond the cap, or smaller than the audio bytes
  kTable,          // an offset outside the file, before the table's end, or going back
  kChunkTooLarge,  // a chunk larger than the header's largest chunk
  kSound,          // a sound track that cannot be played (format or block size)
};

// Chunk buffers above this are refused, whatever the header claims.
constexpr int kVmsMaxChunk = 8 << 20;

// Reads the fields of the 56 header bytes; false when fewer are there.
bool ParseVmsHeader(std::span<const std::uint8_t> bytes, VmsHeader* header);
// The header alone (width, frames, rate, chunk size; the sound track only when it has sound).
VmsError CheckVmsHeader(const VmsHeader& header);
// The table of header.frameCount offsets against a file of `fileSize` bytes.
VmsError CheckVmsOffsets(const VmsHeader& header, std::span<const std::int32_t> offsets,
                         std::uint64_t fileSize);
// The offsets of `count` table entries read from little-endian bytes.
std::vector<std::int32_t> ParseVmsOffsets(std::span<const std::uint8_t> bytes, int count);

// The multimedia timer's period: 1000 / (fps + 0.5) ms to the nearest integer.
int VmsTimerPeriod(float fps);
// The frames per second to the nearest integer (at least 1 for a checked header).
int VmsWholeFps(float fps);
// One chunk's PCM bytes in the sound ring: rate x bytes per sample x channels / whole fps.
std::uint32_t VmsChunkPcmBytes(const VmsHeader& header);
// The bytes of one chunk's ADPCM sound (both channels' blocks).
std::size_t VmsAdpcmBlockBytes(const VmsHeader& header);
