#pragma once
// Inside the DirectSound stand-in: the state a device shares with its buffers.
// One mutex per device guards the device, its listener and every buffer of it;
// the output's service thread takes it to mix and to fire notifications.
#include <AL/al.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound8/dsound8.h"

namespace dsound8::detail {

constexpr int kBlockFrames = 256;  // the mixer's step; notifications fire at this grain
constexpr int kQueuedBlocks = 8;   // kept queued on the output stream (about 46 ms)

struct AlBuffer {
  ALuint id = 0;
  AlBuffer();
  ~AlBuffer();
  AlBuffer(const AlBuffer&) = delete;
  AlBuffer& operator=(const AlBuffer&) = delete;
};

// The bytes of a buffer, shared with its duplicates.
struct SampleData {
  std::vector<BYTE> bytes;
  WAVEFORMATEX format{};
  DWORD Frames() const { return static_cast<DWORD>(bytes.size() / format.nBlockAlign); }
  // 3D buffers play an OpenAL copy, made again after the bytes change.
  std::shared_ptr<AlBuffer> al;
  bool alStale = true;
};

class Voice;

struct ListenerParams {
  DS3DLISTENER pending{};  // the last values set
  DS3DLISTENER applied{};  // what OpenAL has
  bool deferred = false;   // pending differs from applied
};

struct DeviceState {
  DeviceState();
  ~DeviceState();
  bool Start();  // false when there is no output

  std::mutex mutex;
  std::vector<Voice*> voices;
  ListenerParams listener;
  DWORD cooperativeLevel = 0;
  WAVEFORMATEX primaryFormat{};
  bool primaryPlaying = false;
  LONG primaryVolume = 0;
  LONG primaryPan = 0;

  // The 2D mix, played as one direct-channels stream.
  ALuint stream = 0;
  std::vector<ALuint> freeBlocks;
  std::vector<ALuint> queuedBlocks;
  std::vector<float> mixBuffer;
  float appliedWaveGain = -1.0f;

  bool outputAcquired = false;
  int serviceId = 0;

  void Pump();                 // the output's service: mix, poll, notify
  void ApplyListenerLocked();  // the applied listener to OpenAL
  void CommitLocked();
};

// All devices, for the test hook that loses every buffer.
void RegisterDevice(const std::shared_ptr<DeviceState>& device);

float VolumeGain(LONG hundredthsOfDecibel);  // -10000 and below: exactly 0
// Mixing state shared between the buffer objects and the device's pump.
HRESULT CreateSecondary(const std::shared_ptr<DeviceState>& device, const DSBUFFERDESC& desc,
                        IDirectSoundBuffer** out);
HRESULT DuplicateSecondary(const std::shared_ptr<DeviceState>& device, IDirectSoundBuffer* original,
                           IDirectSoundBuffer** out);
// Called with the device mutex held.
void MixVoices(DeviceState& device, float* stereo, int frames);
void PollVoices(DeviceState& device);
// Re-applies every 3D buffer to OpenAL (after the listener or the line gain changed).
void RefreshVoices3DLocked(DeviceState& device);
// Applies the 3D buffers' deferred settings.
void CommitVoicesLocked(DeviceState& device);
void LoseVoicesLocked(DeviceState& device);
// Restores that still answer DSERR_BUFFERLOST (test hook); takes one if any.
bool TakeRestoreFailure();

}  // namespace dsound8::detail
