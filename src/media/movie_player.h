#pragma once
// The movie player `cVisionFMV`: a .vms movie read chunk by chunk on the
// multimedia timer's thread, its sound decoded into a looping ring buffer and
// its pictures handed to the main thread, which decodes them into a dynamic
// texture when it draws.
//
// Threads: the timer thread alone reads the file and writes the sound ring;
// the main thread starts, stops and decodes. Pictures pass through two chunk
// buffers and one atomic word: the timer fills a buffer that is neither
// waiting nor being decoded and publishes it; the main thread takes the
// waiting one and holds it while it decodes. With no buffer free the
// picture is dropped; its sound still plays.
//
// Pacing: with sound the ring is written a few chunks ahead of its play
// cursor and the picture shown is that of the chunk being heard, so picture
// and sound cannot drift apart however the timer's period rounds. Without
// sound each timer period shows the next picture.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/materials.h"
#include "engine/texture_slots.h"
#include "media/movie_file.h"
#include "platform/dsound8/dsound8.h"
#include "platform/win32/handle.h"
#include "platform/winmm/winmm_types.h"

// Play flags.
constexpr int kMovieSound = 0x2;
constexpr int kMovieContinue = 0x400;  // from the current frame instead of frame 0
constexpr int kMovieLoop = 0x800;

// The ring holds this many chunks; the writer keeps kMovieLeadChunks of them
// ahead of the play cursor.
constexpr int kMovieRingChunks = 32;
constexpr int kMovieLeadChunks = 4;

// A dynamic R5G6B5 texture the pictures are decoded into, and the
// alpha-blended material its callers draw it with.
struct cVideoTexture {
  const char* name = "";
  E3D_texture_ref ref;
  E3D_material material;
  int width = 0;
  bool registered = false;
};

// The program's one movie sound ring.
struct cMovieSoundRing {
  dsound8::IDirectSoundBuffer* buffer = nullptr;
  dsound8::DWORD writeOffset = 0;
  dsound8::DWORD chunkSize = 0;
  dsound8::DWORD ringSize = 0;
};
extern cMovieSoundRing gMovieSound;

// Sets the primary format to the movie's and makes the ring; 0 after the
// "Unable to create Secondary Sound Buffer" dialog (or without a device).
int InitVisionSound(float fps, int rate, int bits, int channels);
// Stops and releases the ring and sets the primary format back to 2 channels, 22050 Hz, 16 bits.
void ReleaseVisionSound();

class cVisionFMV {
 public:
  cVisionFMV();
  ~cVisionFMV();
  cVisionFMV(const cVisionFMV&) = delete;
  cVisionFMV& operator=(const cVisionFMV&) = delete;

  // Registers "VideoRender512" when the device allows 512-wide textures and
  // always "VideoRender"; 1, or 0 after an error dialog.
  int CreateTextures();
  // 1 when the movie runs; 0 after an error dialog.
  int Start(const char* name, int flags);
  void Stop();
  // Main thread, once per drawn frame: decodes a waiting picture into the
  // texture in use. 0 only when the texture cannot be locked.
  int DecodeFrame();
  // The same into caller memory of `bytes` bytes with rows of `rowPixels`
  // R5G6B5 pixels; the frame decoded, or -1 when no picture was waiting.
  int DecodeFrameInto(void* destination, std::size_t bytes, int rowPixels);

  bool Running() const { return stopped.load() == 0; }
  bool Finished() const { return finished.load() != 0; }
  bool PictureReady() const { return (handover.load() & kPublishedMask) != 0; }
  // The texture of the current movie; null when none fits the device.
  cVideoTexture* Texture() const { return current; }
  const VmsHeader& Header() const { return header; }
  // The frame DecodeFrame last put into the texture; -1 before the first.
  int DecodedFrame() const { return decodedFrame; }
  // Timer passes since Start, and the chunks whose sound has been written.
  int TimerPasses() const { return timerPasses.load(); }
  int SoundChunksWritten() const { return soundChunks.load(); }
  // The multimedia timer's id (0 when none runs).
  winmm::UINT TimerId() const { return timerId; }

  int playFlags = 0;
  int allow512 = 0;
  cVideoTexture texture256;
  cVideoTexture texture512;
  // The current frame: the last one read (or heard, with sound).
  std::atomic<int> frameIndex{0};

 private:
  static constexpr std::uint32_t kPublishedMask = 0x3;  // 0 none, else buffer + 1
  static constexpr int kHeldShift = 2;                  // the buffer the main thread decodes, + 1

  static void TimerCallback(winmm::UINT id, winmm::UINT message, winmm::DWORD_PTR user, winmm::DWORD_PTR,
                            winmm::DWORD_PTR);
  void TimerProcedure();
  // Reads chunk `frame` into a free buffer and publishes it; false when the
  // chunk cannot be read (the movie's reading ends there).
  bool LoadPicture(int frame);
  void WriteSound();
  bool ReadAt(std::int64_t offset, void* destination, std::size_t bytes);
  int Chunks() const { return header.frameCount - 1; }
  void Release();

  cVideoTexture* current = nullptr;
  int decodedFrame = -1;
  VmsHeader header;
  std::vector<std::int32_t> offsets;
  std::atomic<std::uint32_t> handover{0};
  std::atomic<int> finished{0};
  std::atomic<int> stopped{1};
  winmm::UINT timerId = 0;
  std::string fileName;
  std::vector<std::uint8_t> buffers[2];
  int bufferFrame[2] = {-1, -1};
  std::size_t bufferBytes[2] = {0, 0};
  win32::HANDLE file = win32::INVALID_HANDLE_VALUE;
  bool withSound = false;
  bool readFailed = false;
  int shownFrame = -1;  // the last frame published (timer thread)
  int firstFrame = 0;
  std::atomic<int> timerPasses{0};
  std::atomic<int> soundChunks{0};
  std::uint64_t playedBytes = 0;
  dsound8::DWORD lastPlay = 0;
  std::vector<std::uint8_t> audio;  // one chunk's ADPCM block
  std::vector<std::int16_t> pcm;    // its samples
  std::vector<std::uint8_t> ringChunk;
};
