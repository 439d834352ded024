#pragma once
// The sound device layer over DirectSound 8: the device with its primary
// format and 3D listener, sets of secondary buffers that hold one wave (the
// first buffer and its duplicates), and the stream buffer, a ring refilled
// chunk by chunk as its position notifications fire. Results are
// DirectSound's codes (negative on failure); this layer reports nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "media/wave_reader.h"
#include "platform/dsound8/dsound8.h"

class cSoundBuffers {
 public:
  // Takes ownership of the buffers (the first, then its duplicates) and of
  // the reader; fills the first buffer without repeat and rewinds them all.
  cSoundBuffers(std::vector<dsound8::IDirectSoundBuffer*> buffers, dsound8::DWORD bufferSize,
                std::unique_ptr<cWaveReader> reader);
  virtual ~cSoundBuffers();
  cSoundBuffers(const cSoundBuffers&) = delete;
  cSoundBuffers& operator=(const cSoundBuffers&) = delete;

  // Restores a lost buffer, then writes the wave from its start into the
  // whole buffer; the rest is silence, or with repeat the wave again.
  dsound8::HRESULT FillBufferWithSound(dsound8::IDirectSoundBuffer* buffer, bool repeatIfLarger);
  // 1 when the buffer was lost and has been restored.
  int RestoreLost(dsound8::IDirectSoundBuffer* buffer, dsound8::HRESULT* result = nullptr);
  // The first buffer not playing, else a random one; flags: DSBPLAY_LOOPING.
  dsound8::HRESULT PlayFree(dsound8::DWORD priority, dsound8::DWORD flags);
  dsound8::HRESULT PlayBuffer(int index, dsound8::DWORD priority, dsound8::DWORD flags);
  dsound8::HRESULT StopAll();
  dsound8::HRESULT StopBuffer(int index);
  dsound8::HRESULT RewindAll();
  int IsAnyPlaying();
  int IsBufferPlaying(int index);
  dsound8::IDirectSoundBuffer* GetBuffer(int index);
  dsound8::HRESULT Get3DBufferInterface(int index, dsound8::IDirectSound3DBuffer** out);

  int count() const { return int(buffers.size()); }

  std::vector<dsound8::IDirectSoundBuffer*> buffers;
  dsound8::DWORD bufferSize;
  std::unique_ptr<cWaveReader> reader;

 private:
  dsound8::HRESULT PlayAt(dsound8::IDirectSoundBuffer* buffer, dsound8::DWORD priority, dsound8::DWORD flags);
};

// One ring buffer of notifyCount chunks of notifySize bytes, refilled from
// its reader. It holds no lock of its own: its owner serialises the refill
// on the notification thread with the main thread's reset, play and stop.
class cStreamBuffer : public cSoundBuffers {
 public:
  cStreamBuffer(dsound8::IDirectSoundBuffer* buffer, dsound8::DWORD notifyCount, dsound8::DWORD notifySize,
                std::unique_ptr<cWaveReader> reader);
  ~cStreamBuffer() override;

  // Writes the chunk that has just been played; with loop the wave starts
  // again at its end, else silence follows and the buffer stops once the
  // whole wave has been heard.
  dsound8::HRESULT HandleWaveStreamNotification(bool loop);
  dsound8::HRESULT Reset();

  dsound8::DWORD lastPlayPosition = 0;
  dsound8::DWORD playProgress = 0;
  dsound8::DWORD notifySize;
  dsound8::DWORD nextWriteOffset = 0;
  bool fillWithSilence = false;
};

class cSoundDevice {
 public:
  cSoundDevice() = default;
  ~cSoundDevice() { Close(); }
  cSoundDevice(const cSoundDevice&) = delete;
  cSoundDevice& operator=(const cSoundDevice&) = delete;

  dsound8::HRESULT Open(dsound8::HWND window, dsound8::DWORD cooperativeLevel, dsound8::DWORD channels,
                        dsound8::DWORD rate, dsound8::DWORD bits);
  dsound8::HRESULT SetPrimaryFormat(dsound8::DWORD channels, dsound8::DWORD rate, dsound8::DWORD bits);
  // The caller releases the listener.
  dsound8::HRESULT GetListener(dsound8::IDirectSound3DListener** out);
  // `count` buffers of the wave: the first and count - 1 duplicates. A
  // 3D algorithm the device lacks answers DS_NO_VIRTUALIZATION (a success).
  dsound8::HRESULT CreateFromFile(std::unique_ptr<cSoundBuffers>* out, const char* path, dsound8::DWORD flags,
                                  const dsound8::GUID& algorithm, int count);
  dsound8::HRESULT CreateFromMemory(std::unique_ptr<cSoundBuffers>* out, const std::uint8_t* data,
                                    dsound8::DWORD size, dsound8::WAVEFORMATEX* format, dsound8::DWORD flags,
                                    const dsound8::GUID& algorithm, int count);
  // A ring of notifyCount x notifySize bytes whose chunk ends signal `event`.
  dsound8::HRESULT CreateStream(std::unique_ptr<cStreamBuffer>* out, const char* path, dsound8::DWORD flags,
                                const dsound8::GUID& algorithm, dsound8::DWORD notifyCount,
                                dsound8::DWORD notifySize, dsound8::HANDLE event);
  void Close();

  dsound8::IDirectSound8* device = nullptr;

 private:
  dsound8::HRESULT CreateBuffers(std::unique_ptr<cSoundBuffers>* out, std::unique_ptr<cWaveReader> reader,
                                 dsound8::DWORD flags, const dsound8::GUID& algorithm, int count);
};
