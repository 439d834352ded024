/*
 * Encodes 16-bit samples into sound files held in memory, and reads sound files from disk back
 * into samples. The callbacks give libsndfile a growable byte vector with a file position in place
 * of a real file, and Encode runs the open, write and close sequence over it for both WAV and
 * FLAC.
 */
#include "writers/write_wav.h"

#include <sndfile.h>

#include <cstring>

namespace writers {
namespace {

// The position may lie beyond the end: Read then returns 0, and Write grows the vector, filling
// the gap with zeros.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t Length(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? sf_count_t(f->bytes.size()) : 0;
  // A target before the start fails and leaves the position where it was.
  if (base + offset < 0) return -1;
  f->position = base + offset;
  return f->position;
}

sf_count_t Read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t size = sf_count_t(f->bytes.size());
  if (f->position >= size) return 0;
  const sf_count_t n = count < size - f->position ? count : size - f->position;
  std::memcpy(ptr, f->bytes.data() + f->position, size_t(n));
  f->position += n;
  return n;
}

sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  // Grows only when the write passes the end, so libsndfile can seek back and overwrite header
  // fields without cutting off the data behind them.
  if (f->position + count > sf_count_t(f->bytes.size())) f->bytes.resize(size_t(f->position + count));
  std::memcpy(f->bytes.data() + f->position, ptr, size_t(count));
  f->position += count;
  return count;
}

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Returns an empty vector when libsndfile refuses the combination of rate, channels and format.
std::vector<uint8_t> Encode(const std::vector<int16_t>& samples, int channels, int rate, int format) {
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  MemoryFile file;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sf) return {};
  // No PEAK chunk or other extras that would vary with the samples' history.
  sf_command(sf, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // Counts single values, not frames, so the size should be a multiple of the channel count.
  if (!samples.empty()) sf_write_short(sf, samples.data(), sf_count_t(samples.size()));
  // Closing flushes buffered data and completes the header through the callbacks, so it must come
  // before the bytes are taken, while `file` is still alive.
  sf_close(sf);
  return std::move(file.bytes);
}

}  // namespace

std::vector<uint8_t> wav_bytes(const std::vector<int16_t>& samples, int channels, int rate, WavData data) {
  int sub = SF_FORMAT_PCM_16;
  switch (data) {
    case WavData::kPcm16:
      break;
    case WavData::kPcm8:
      sub = SF_FORMAT_PCM_U8;
      break;
    case WavData::kImaAdpcm:
      sub = SF_FORMAT_IMA_ADPCM;
      break;
    case WavData::kMsAdpcm:
      sub = SF_FORMAT_MS_ADPCM;
      break;
    case WavData::kFloat:
      sub = SF_FORMAT_FLOAT;
      break;
  }
  return Encode(samples, channels, rate, SF_FORMAT_WAV | sub);
}

std::vector<uint8_t> flac_bytes(const std::vector<int16_t>& samples, int channels, int rate) {
  return Encode(samples, channels, rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}

// The outputs stay untouched when the file cannot be opened.
bool read_sound_file(const std::string& hostPath, std::vector<int16_t>* samples, int* channels, int* rate) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(hostPath.c_str(), SFM_READ, &info);
  if (!sf) return false;
  samples->assign(size_t(info.frames) * size_t(info.channels), 0);
  const sf_count_t got =
      samples->empty() ? 0 : sf_read_short(sf, samples->data(), sf_count_t(samples->size()));
  // Drops the zeros left over when fewer values were decoded than the header promised.
  samples->resize(size_t(got));
  *channels = info.channels;
  *rate = info.samplerate;
  sf_close(sf);
  return true;
}

}  // namespace writers
