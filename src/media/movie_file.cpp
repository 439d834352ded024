/*
 * Turns the raw bytes of a .vms movie's header and offset table into numbers and decides whether
 * they can be played. Parsing and checking are separate steps: the parsers copy values without
 * judging them, so a header must pass CheckVmsHeader before its frame count sizes a table, and the
 * table must pass CheckVmsOffsets before a chunk is read through it. The calculations at the end
 * derive the timer period and the sound ring's chunk size from the same header. No state is kept
 * between calls.
 */
#include "media/movie_file.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/little_endian.h"
#include "media/adpcm.h"

namespace {

int LoadInt(const std::uint8_t* bytes, int offset) { return int(std::int32_t(LoadLe32(bytes + offset))); }

}  // namespace

bool ParseVmsHeader(std::span<const std::uint8_t> bytes, VmsHeader* header) {
  if (bytes.size() < std::size_t(kVmsHeaderSize)) return false;
  const std::uint8_t* p = bytes.data();
  header->frameCount = LoadInt(p, kVmsFrameCountOffset);
  header->fps = std::bit_cast<float>(LoadLe32(p + kVmsFpsOffset));
  header->width = LoadInt(p, kVmsWidthOffset);
  header->height = LoadInt(p, kVmsHeightOffset);
  header->largestChunk = LoadInt(p, kVmsLargestChunkOffset);
  header->hasSound = p[kVmsHasSoundOffset];
  header->channels = p[kVmsChannelsOffset];
  header->bits = p[kVmsBitsOffset];
  header->rate = LoadInt(p, kVmsRateOffset);
  header->samplesPerChunk = LoadInt(p, kVmsSamplesPerChunkOffset);
  header->audioBytes = LoadInt(p, kVmsAudioBytesOffset);
  return true;
}

std::size_t VmsAdpcmBlockBytes(const VmsHeader& header) {
  const std::size_t channels = header.channels == 2 ? 2 : 1;
  return channels * AdpcmChannelBytes(header.samplesPerChunk);
}

VmsError CheckVmsHeader(const VmsHeader& header) {
  if (header.width != 256 && header.width != 512) return VmsError::kWidth;
  if (header.frameCount >= kVmsMaxFrames) return VmsError::kTooManyFrames;
  if (header.frameCount < 2) return VmsError::kTooFewFrames;
  // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
  if (!(header.fps >= 1.0f && header.fps <= 1000.0f)) return VmsError::kFrameRate;
  if (header.largestChunk < 0 || header.largestChunk > kVmsMaxChunk || header.audioBytes < 0 ||
      header.audioBytes > header.largestChunk)
    return VmsError::kChunkSize;
  if (header.hasSound) {
    // The ring holds 16-bit PCM, one or two channels, and each chunk's block
    // must hold every sample the chunk asks for.
    if (header.bits != 16 || (header.channels != 1 && header.channels != 2) || header.rate < 1000 ||
        header.rate > 192000 || header.samplesPerChunk <= 0 || header.samplesPerChunk > kVmsMaxChunk ||
        std::size_t(header.audioBytes) < VmsAdpcmBlockBytes(header) || VmsChunkPcmBytes(header) == 0)
      return VmsError::kSound;
  }
  return VmsError::kNone;
}

// Returns fewer than `count` entries when the bytes run out; CheckVmsOffsets then refuses the
// table because its size differs from the frame count.
std::vector<std::int32_t> ParseVmsOffsets(std::span<const std::uint8_t> bytes, int count) {
  std::vector<std::int32_t> offsets;
  if (count <= 0) return offsets;
  const std::size_t n = std::min(std::size_t(count), bytes.size() / kVmsOffsetSize);
  offsets.reserve(n);
  for (std::size_t i = 0; i < n; ++i) offsets.push_back(std::int32_t(LoadLe32(&bytes[i * kVmsOffsetSize])));
  return offsets;
}

VmsError CheckVmsOffsets(const VmsHeader& header, std::span<const std::int32_t> offsets,
                         std::uint64_t fileSize) {
  if (header.frameCount < 2 || offsets.size() != std::size_t(header.frameCount)) return VmsError::kTable;
  // With 3 offsets the table ends at 56 + 3 * 4 = 68, so an offset of 67 is refused and 68 is the
  // lowest allowed.
  const std::int64_t tableEnd = kVmsTableOffset + std::int64_t(header.frameCount) * kVmsOffsetSize;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::int64_t at = offsets[i];
    if (at < tableEnd || std::uint64_t(at) > fileSize) return VmsError::kTable;
    if (i == 0) continue;
    const std::int64_t size = at - offsets[i - 1];
    if (size < 0) return VmsError::kTable;
    if (size > header.largestChunk) return VmsError::kChunkTooLarge;
    // A chunk is at least its sound block; the picture follows it.
    if (size < header.audioBytes) return VmsError::kChunkSize;
  }
  return VmsError::kNone;
}

// At 25 fps this is 1000 / 25.5 = 39.2, so 39 ms, a little under the 40 ms a frame lasts.
int VmsTimerPeriod(float fps) { return int(std::lround(1000.0 / (double(fps) + 0.5))); }

int VmsWholeFps(float fps) {
  const long whole = std::lround(double(fps));
  return whole < 1 ? 1 : int(whole);
}

// For 22050 Hz 16-bit stereo at 25 fps this is 88200 / 25 = 3528 bytes. The division drops the
// remainder, so the result can end inside a sample; InitVisionSound rounds it down to whole ones.
std::uint32_t VmsChunkPcmBytes(const VmsHeader& header) {
  const std::uint64_t perSecond = std::uint64_t(header.rate) * std::uint64_t(header.bits / 8) *
                                  std::uint64_t(header.channels);
  return std::uint32_t(perSecond / std::uint64_t(VmsWholeFps(header.fps)));
}
