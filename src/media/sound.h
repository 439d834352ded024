#pragma once
// Sound effects: a cSound is one wave in up to 32 buffers (channels), so the
// same effect can sound several times at once; a cMultiSound plays one of up
// to six alternative effects, at most once per minimum interval. Every sound
// of the game is a global built empty and filled by
// cSoundInterface::LoadSoundFile.
//
// A sound is placed either as true 3D buffers, which DirectSound positions
// relative to the listener, or by the game's own 2D model, which turns the
// distance to the listener into a volume and the direction into a pan.
// Positions and distances are millimetres. Main thread only.
#include <cstdint>
#include <memory>

#include "core/containers.h"
#include "core/math.h"
#include "platform/dsound8/dsound8_types.h"

class cSoundBuffers;
namespace dsound8 {
class IDirectSound3DBuffer;
}

constexpr int kMaxSoundChannels = 32;
constexpr int kMaxMultiSoundEffects = 6;

class cSound {
 public:
  cSound();
  ~cSound();
  cSound(const cSound&) = delete;
  cSound& operator=(const cSound&) = delete;

  // Results 1 on success (also while sound is off), 0 after an error box.
  int Play(int channel, int loop);
  // The lowest channel that is not playing, placed (deferred) and played once;
  // nothing when every channel plays.
  int PlayAt(const cVector& position, const cVector& velocity);
  int PlayBufferAt(int channel, const cVector& position);
  // Distances rangeFactor x 10000 and 90000 (deferred), then as PlayBufferAt.
  int PlayBufferWithRange(int channel, const cVector& position, float rangeFactor);
  void Stop(int channel);
  int IsPlaying(int channel);
  // immediate 0: takes effect at the next CommitDeferredSettings.
  void SetPosition(int channel, const cVector& position, const cVector& velocity, int immediate);
  void SetDistances(int channel, float minimum, float maximum, int immediate);
  void SetFrequency(int channel, std::uint32_t hertz);
  void SetVolumeFactor(int channel, float factor);
  void UpdateVolume(int channel);
  void SetPan(int channel, float pan);  // -1 left .. 1 right

  // Stops and rewinds every channel and frees the buffers; the sound is
  // empty again (its name, flags and category stay).
  void Release();
  bool Loaded() const { return buffers != nullptr; }
  bool Is3D() const;

  std::unique_ptr<cSoundBuffers> buffers;
  dsound8::IDirectSound3DBuffer* buffer3D[kMaxSoundChannels] = {};
  dsound8::DS3DBUFFER params[kMaxSoundChannels] = {};
  float volumeFactor[kMaxSoundChannels] = {};
  std::int32_t channelCount = 0;
  // The 2D model, shared by every channel.
  float minDistance = 0.0f;
  float maxDistance = 0.0f;
  cVector position = {};
  std::int32_t* category = nullptr;  // one of the sound interface's category volumes, percent
  char name[32] = {};
  std::int32_t flags = 0;  // load flags; kSoundMode3D places by DirectSound

 private:
  bool ValidChannel(int channel) const {
    return buffers != nullptr && channel >= 0 && channel < channelCount;
  }
  void Update2D(int channel);
  void Apply3D(int channel, int immediate);
};

class cMultiSound {
 public:
  struct Channel {
    std::int32_t effect;
    std::int32_t channel;
  };

  // 1 on success (and while sound is off), 0 after an error box.
  int Init(const char* name, int effectCount, int channelsPerEffect, float minimum, float maximum,
           std::int32_t* category, std::int32_t loadFlags);
  void PlayRandomAt(const cVector& position, float rangeFactor);
  void PlayEffectAt(int effect, const cVector& position, float rangeFactor);
  int PlayLooped(int effect, int channel);
  void SetEffectPosition(int effect, int channel, const cVector& position, const cVector& velocity,
                         int immediate);
  void SetChannelPosition(int listIndex, const cVector& position, const cVector& velocity, int immediate);

  float lastPlayTime = 0.0f;
  float minInterval = 0.1f;
  cSound effects[kMaxMultiSoundEffects];
  std::int32_t effectCount = 0;
  cGrowArray<Channel> channels;

 private:
  // The lowest channel of the effect that is not playing, -1 when all play.
  int FreeChannel(int effect);
};
