/*
 * Two sources stand behind one reading interface: a pak stream decoded by libsndfile through the
 * callbacks below, or a block of memory copied as it is. Open and OpenMemory both drop the earlier
 * source, set format and dataSize, and finish through Rewind, so a successful open starts at the
 * first sample. Read then hands out bytes and counts them in delivered, which for files also marks
 * where the data ends. Close gives back the libsndfile handle and the stream, and the destructor
 * relies on it.
 */
#include "media/wave_reader.h"

#include <sndfile.h>

#include <cstring>

#include "core/file.h"
#include "core/library_archive.h"
#include "core/pak.h"

using namespace dsound8;

namespace {

// libsndfile's virtual I/O on a pak stream.
PAKFILE* Stream(void* user) { return static_cast<PAKFILE*>(user); }

sf_count_t StreamLength(void* user) {
  PAKFILE* f = Stream(user);
  // A library stream knows its size, so its position stays untouched. Other streams are measured
  // by seeking to the end and back to where libsndfile left them.
  if (f->mode == PakMode::kLibrary) return f->size;
  const long here = pakftell(f);
  if (here < 0 || pakfseek(f, 0, SEEK_END) != 0) return -1;
  const long end = pakftell(f);
  pakfseek(f, here, SEEK_SET);
  return end;
}

// libsndfile expects the new absolute position from a seek, not a success flag, hence the tell
// afterwards.
sf_count_t StreamSeek(sf_count_t offset, int whence, void* user) {
  PAKFILE* f = Stream(user);
  if (pakfseek(f, long(offset), whence) != 0) return -1;
  return pakftell(f);
}

sf_count_t StreamRead(void* destination, sf_count_t count, void* user) {
  return sf_count_t(pakfread(destination, 1, std::size_t(count), Stream(user)));
}

// The handle is opened with SFM_READ, so this only fills the write slot of the callback table.
sf_count_t StreamWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t StreamTell(void* user) { return pakftell(Stream(user)); }

// A library serves the path when it holds it; the stream then holds the
// whole file, read once.
PAKFILE* OpenSoundStream(const char* path) {
  if (gUseLibraries && FindInLibraries(path).library != nullptr) {
    // The mode is a global that other opens share, so it is changed for this one call and put back
    // even when the open fails.
    const int mode = gLibraryFileMode;
    gLibraryFileMode = 1;
    PAKFILE* f = pakfopen(path, "rb");
    gLibraryFileMode = mode;
    return f;
  }
  return pakfopen(path, "rb");
}

// The kinds of data the game's sound files may hold; libsndfile turns each
// into 16-bit samples.
bool PlaysAsPcm(int format) {
  const int container = format & SF_FORMAT_TYPEMASK;
  if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX) return false;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
      return true;
    default:
      return false;
  }
}

// Describes the stored data for info only. Float, A-law, mu-law and the ADPCM kinds fall to 16,
// and Read delivers 16-bit samples whatever this returns.
std::uint32_t PcmBits(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
      return 8;
    case SF_FORMAT_PCM_24:
      return 24;
    case SF_FORMAT_PCM_32:
      return 32;
    default:
      return 16;
  }
}

}  // namespace

cWaveReader::~cWaveReader() { Close(); }

HRESULT cWaveReader::Open(const char* path, int mode) {
  Close();
  fromMemory = false;
  memoryBase = memoryCurrent = nullptr;
  memorySize = dataSize = 0;
  format = nullptr;
  if (mode != kModeRead || path == nullptr) return E_FAIL;
  stream_ = OpenSoundStream(path);
  if (stream_ == nullptr) return E_FAIL;
  SF_VIRTUAL_IO io{StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};
  SF_INFO sf{};
  handle_ = sf_open_virtual(&io, SFM_READ, &sf, stream_);
  if (handle_ == nullptr || sf.channels <= 0 || sf.samplerate <= 0) {
    // libsndfile does not close a virtual stream itself, so Close must release stream_ even when
    // no handle was made.
    Close();
    return E_FAIL;
  }
  openMode = mode;
  info.sampleRate = std::uint32_t(sf.samplerate);
  // libsndfile counts frames in 64 bits; the count is pinned to the range of the 32-bit field,
  // with a negative one taken as 0.
  info.frames = sf.frames > 0xFFFFFFFF ? 0xFFFFFFFFu : std::uint32_t(sf.frames < 0 ? 0 : sf.frames);
  info.channels = std::uint32_t(sf.channels);
  info.pcmBits = PcmBits(sf.format);
  info.format = std::uint32_t(sf.format);
  info.sections = std::uint32_t(sf.sections);
  info.seekable = std::uint32_t(sf.seekable);

  ownFormat_ = {};
  // A file of another kind still opens with S_OK, so callers have to look at the tag to learn that
  // it does not play.
  ownFormat_.wFormatTag = PlaysAsPcm(sf.format) ? WAVE_FORMAT_PCM : kFormatNotPcm;
  ownFormat_.nChannels = WORD(info.channels > 0xFFFF ? 0xFFFF : info.channels);
  ownFormat_.nSamplesPerSec = info.sampleRate;
  ownFormat_.wBitsPerSample = 16;
  // Two bytes per sample: stereo gives 4 bytes a frame, and at 44100 Hz that makes 176400 bytes a
  // second.
  ownFormat_.nBlockAlign = WORD(2 * ownFormat_.nChannels);
  ownFormat_.nAvgBytesPerSec = info.sampleRate * ownFormat_.nBlockAlign;
  ownFormat_.cbSize = 0;
  format = &ownFormat_;
  // Bounded to what a buffer can hold; a longer file plays its first part.
  const std::uint64_t bytes = std::uint64_t(info.frames) * ownFormat_.nBlockAlign;
  // Dividing and multiplying again rounds the limit down to whole frames: a maximum of 4095 bytes
  // with 4-byte frames would become 4092.
  const std::uint64_t limit = DSBSIZE_MAX / ownFormat_.nBlockAlign * ownFormat_.nBlockAlign;
  dataSize = DWORD(bytes > limit ? limit : bytes);
  return Rewind();
}

HRESULT cWaveReader::OpenMemory(const std::uint8_t* data, DWORD size, WAVEFORMATEX* memoryFormat) {
  Close();
  if (data == nullptr || memoryFormat == nullptr) return E_INVALIDARG;
  fromMemory = true;
  openMode = kModeRead;
  memoryBase = memoryCurrent = data;
  memorySize = dataSize = size;
  format = memoryFormat;
  return Rewind();
}

HRESULT cWaveReader::Read(void* destination, DWORD bytes, DWORD* read) {
  if (read) *read = 0;
  if (destination == nullptr || read == nullptr) return E_INVALIDARG;
  if (fromMemory) {
    // At the end of the block this is 0, and the call still returns S_OK; a count of 0 is what
    // tells the caller that the data ran out.
    const DWORD left = DWORD(memoryBase + memorySize - memoryCurrent);
    const DWORD n = bytes < left ? bytes : left;
    std::memcpy(destination, memoryCurrent, n);
    memoryCurrent += n;
    delivered += n;
    *read = n;
    return S_OK;
  }
  if (handle_ == nullptr) return CO_E_NOTINITIALIZED;
  const DWORD left = dataSize - delivered;
  DWORD want = bytes < left ? bytes : left;
  // sf_read_short wants a multiple of the channel count. For stereo, a request of 1003 bytes
  // shrinks to 1000, which is 500 shorts; a request smaller than one frame reads nothing.
  want -= want % format->nBlockAlign;
  const sf_count_t got =
      want ? sf_read_short(handle_, static_cast<short*>(destination), sf_count_t(want / 2)) : 0;
  const DWORD n = got > 0 ? DWORD(got) * 2 : 0;
  delivered += n;
  *read = n;
  return S_OK;
}

HRESULT cWaveReader::Rewind() {
  delivered = 0;
  if (fromMemory) {
    memoryCurrent = memoryBase;
    return S_OK;
  }
  if (handle_ == nullptr) return CO_E_NOTINITIALIZED;
  // sf_seek returns the frame reached, so 0 means success here. Open passes this result on, and
  // thus fails for a file that cannot be sought.
  return sf_seek(handle_, 0, SEEK_SET) == 0 ? S_OK : E_FAIL;
}

void cWaveReader::Close() {
  // The handle goes first because its callbacks work on the stream. Clearing both pointers makes
  // repeated calls harmless; format and dataSize keep their values.
  if (handle_ != nullptr) sf_close(handle_);
  handle_ = nullptr;
  if (stream_ != nullptr) pakfclose(stream_);
  stream_ = nullptr;
}
