#pragma once
// The WAV source of the sound buffers: a file read through libsndfile, whose
// file access goes through the pak streams (so a sound may lie in a library
// archive as well as on disk), or a block of the caller's memory. Whatever
// the file holds (8-bit, 16-bit or float PCM, A-law, mu-law, IMA or MS
// ADPCM, GSM 6.10), it is delivered as interleaved 16-bit PCM samples.
#include <cstdint>

#include "platform/dsound8/dsound8_types.h"

struct PAKFILE;
struct sf_private_tag;

class cWaveReader {
 public:
  static constexpr int kModeRead = 1;
  // The tag of a file the reader cannot hand on as PCM (not a RIFF/WAVE file,
  // or data that is not one of the kinds above).
  static constexpr dsound8::WORD kFormatNotPcm = 0;

  cWaveReader() = default;
  ~cWaveReader();
  cWaveReader(const cWaveReader&) = delete;
  cWaveReader& operator=(const cWaveReader&) = delete;

  // E_FAIL when the mode is not kModeRead or libsndfile cannot open the file.
  dsound8::HRESULT Open(const char* path, int mode);
  // Serves `size` bytes at `data` in `format`; neither is owned and both must
  // outlive the reader.
  dsound8::HRESULT OpenMemory(const std::uint8_t* data, dsound8::DWORD size, dsound8::WAVEFORMATEX* format);
  dsound8::DWORD GetSize() const { return dataSize; }
  // Up to `bytes` (whole sample frames) from the current place; *read gets the count.
  dsound8::HRESULT Read(void* destination, dsound8::DWORD bytes, dsound8::DWORD* read);
  dsound8::HRESULT Rewind();
  void Close();

  // What the reader delivers: null until opened. Its tag is WAVE_FORMAT_PCM
  // for every file that plays, kFormatNotPcm for one that cannot.
  dsound8::WAVEFORMATEX* format = nullptr;
  dsound8::DWORD dataSize = 0;

  // libsndfile's view of the file.
  struct FileInfo {
    std::uint32_t sampleRate, frames, channels, pcmBits, format, sections, seekable;
  };
  FileInfo info = {};
  dsound8::DWORD delivered = 0;  // bytes since the last rewind
  int openMode = 0;
  bool fromMemory = false;
  const std::uint8_t* memoryBase = nullptr;
  const std::uint8_t* memoryCurrent = nullptr;
  dsound8::DWORD memorySize = 0;

 private:
  sf_private_tag* handle_ = nullptr;
  PAKFILE* stream_ = nullptr;
  dsound8::WAVEFORMATEX ownFormat_ = {};
};
