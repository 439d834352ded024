/*
 * Places and starts sound effects on DirectSound buffers. A play call picks or checks a channel,
 * stores its position and distances, and then starts the buffer. Placement forks on the 3D flag:
 * one path fills a parameter block and hands it to DirectSound, the other computes pan and volume
 * here from the listener state in gSoundInterface. cMultiSound sits on top, choosing an effect and
 * a free channel and limiting how often it plays. Init must have filled the effects before its
 * play calls do anything.
 */
#include "media/sound.h"

#include <cmath>

#include "core/crt.h"
#include "core/report.h"
#include "core/timer.h"
#include "media/sound_device.h"
#include "media/sound_interface.h"

using namespace dsound8;

namespace {

// A rangeFactor of 0.5 gives a minimum distance of 5000 mm; from 9 upwards the minimum reaches the
// maximum.
constexpr float kRangeMinimumUnit = 10000.0f;
constexpr float kRangeMaximum = 90000.0f;

// Maps gain linearly onto DirectSound's scale of -10000 (silence) to 0 (full), so the result is
// linear in decibels, not in amplitude: 0.75 gives -2500, or -25 dB. Clamping first lets callers
// pass factors below 0 or above 1.
LONG ToHundredthsOfDb(float gain) {
  if (gain < 0.0f) gain = 0.0f;
  if (gain > 1.0f) gain = 1.0f;
  return LONG(std::lround(gain * 10000.0f - 10000.0f));
}

// Clamped after scaling because rounding and a not quite unit vector can overshoot: 1.0002 becomes
// 10002, then 10000. A pan of -0.25 gives -2500.
LONG ToPan(float pan) {
  long p = std::lround(pan * 10000.0f);
  return LONG(p < DSBPAN_LEFT ? DSBPAN_LEFT : p > DSBPAN_RIGHT ? DSBPAN_RIGHT : p);
}

// Velocity for play calls that take none, so the source adds no Doppler shift.
const cVector kZero = {0.0f, 0.0f, 0.0f};

}  // namespace

cSound::cSound() = default;
cSound::~cSound() {
  Release();
  gSoundInterface.ForgetSound(this);
}

bool cSound::Is3D() const { return (flags & kSoundMode3D) != 0; }

// The 3D interfaces go before the buffers they belong to. Clearing each pointer makes a second
// call harmless, and with buffers null ValidChannel refuses channels although channelCount keeps
// its old value.
void cSound::Release() {
  for (IDirectSound3DBuffer*& b : buffer3D) {
    if (b != nullptr) b->Release();
    b = nullptr;
  }
  if (buffers) {
    buffers->StopAll();
    buffers->RewindAll();
    buffers.reset();
  }
}

int cSound::Play(int channel, int loop) {
  if (!gSoundInterface.EffectsActive()) return 1;
  if (!ValidChannel(channel)) {
    ErrorDialog("cSound::Play Sound %snot initialized", name);
    return 0;
  }
  // Only the lowest bit of loop counts, so 2 plays once.
  if (FAILED(buffers->PlayBuffer(channel, 0, (loop & 1) ? DSBPLAY_LOOPING : 0))) {
    ErrorDialog("cSound:: Couldn\xB4t play Sound '%s'", name);
    return 0;
  }
  return 1;
}

int cSound::PlayAt(const cVector& at, const cVector& velocity) {
  if (!gSoundInterface.EffectsActive()) return 1;
  if (!buffers) {
    ErrorDialog("cSound::Play Sound %snot initialized", name);
    return 0;
  }
  for (int c = 0; c < channelCount; ++c) {
    if (buffers->IsBufferPlaying(c)) continue;
    // Placed before it starts, so the new sound doesn't begin with the previous one's placement.
    // In the 2D model only this channel is recomputed; others already playing keep their pan and
    // volume.
    SetPosition(c, at, velocity, 0);
    return Play(c, 0);
  }
  return 1;
}

int cSound::PlayBufferAt(int channel, const cVector& at) {
  if (!gSoundInterface.EffectsActive()) return 1;
  // A playing channel is neither moved nor restarted. An invalid channel falls through to Play,
  // which reports it.
  if (ValidChannel(channel) && buffers->IsBufferPlaying(channel)) return 1;
  SetPosition(channel, at, kZero, 0);
  return Play(channel, 0);
}

int cSound::PlayBufferWithRange(int channel, const cVector& at, float rangeFactor) {
  if (!gSoundInterface.EffectsActive()) return 1;
  if (ValidChannel(channel) && buffers->IsBufferPlaying(channel)) return 1;
  SetDistances(channel, rangeFactor * kRangeMinimumUnit, kRangeMaximum, 0);
  SetPosition(channel, at, kZero, 0);
  return Play(channel, 0);
}

void cSound::Stop(int channel) {
  if (!gSoundInterface.EffectsActive() || !ValidChannel(channel)) return;
  buffers->StopBuffer(channel);
}

int cSound::IsPlaying(int channel) {
  if (!gSoundInterface.EffectsActive() || !ValidChannel(channel)) return 0;
  return buffers->IsBufferPlaying(channel);
}

// Sends the whole block, so params must hold the channel's complete state: a position change
// resends the last distances, and the reverse.
void cSound::Apply3D(int channel, int immediate) {
  if (buffer3D[channel] != nullptr)
    buffer3D[channel]->SetAllParameters(&params[channel], immediate ? DS3D_IMMEDIATE : DS3D_DEFERRED);
}

void cSound::SetPosition(int channel, const cVector& at, const cVector& velocity, int immediate) {
  if (!gSoundInterface.EffectsActive() || !ValidChannel(channel)) return;
  if (Is3D()) {
    params[channel].vPosition = {at.x, at.y, at.z};
    params[channel].vVelocity = {velocity.x, velocity.y, velocity.z};
    Apply3D(channel, immediate);
    return;
  }
  // The 2D model ignores velocity and immediate; the change is heard at once.
  position = at;
  Update2D(channel);
}

void cSound::SetDistances(int channel, float minimum, float maximum, int immediate) {
  if (!gSoundInterface.EffectsActive() || !ValidChannel(channel)) return;
  if (Is3D()) {
    // A louder category reaches farther.
    const float scale = (category != nullptr ? float(*category) : 100.0f) * 0.01f;
    // With the category at 50 percent, 10000 and 90000 become 5000 and 45000. The category is read
    // only now, so a later change of it needs another call to alter the range.
    float lo = minimum * scale;
    const float hi = maximum * scale;
    // A minimum beyond the maximum (the impacts ask for 1e8 against 90000)
    // would leave the source's distance model without a range: full volume
    // up to the maximum, then silence.
    if (lo > hi) lo = hi;
    params[channel].flMinDistance = lo;
    params[channel].flMaxDistance = hi;
    Apply3D(channel, immediate);
    return;
  }
  minDistance = minimum;
  maxDistance = maximum;
  Update2D(channel);
}

// Callers must have validated the channel. Pan is the unit direction to the source projected on
// the listener's right: 0 straight ahead or behind. At distance 0 the vector stays zero, which
// avoids the division and centres the sound.
void cSound::Update2D(int channel) {
  const cSoundInterface& s = gSoundInterface;
  cVector d = position.Minus(s.listenerPosition);
  const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  cVector n = distance > 0.0f ? d.Times(1.0f / distance) : d;
  const float pan = n.x * s.listenerRight.x + n.y * s.listenerRight.y + n.z * s.listenerRight.z;
  if (IDirectSoundBuffer* b = buffers->GetBuffer(channel)) b->SetPan(ToPan(pan));
  const float range = maxDistance - minDistance;
  // With distances 10000 and 90000, a source at 30000 is 20000 beyond the minimum, so attenuation
  // is 1 - 20000 / 80000 = 0.75. Past the maximum it turns negative and the gain clamp makes it
  // silence.
  const float beyond = distance - minDistance > 0.0f ? distance - minDistance : 0.0f;
  // No range: heard fully up to the distance, silent beyond it.
  const float attenuation = range > 0.0f ? 1.0f - beyond / range : (beyond > 0.0f ? 0.0f : 1.0f);
  // The rolloff term gives 0.9 at rolloff 1 and 1.05 at 0. This overwrites any factor set through
  // SetVolumeFactor. Continuing the example at rolloff 1: 0.75 * 0.9 = 0.675, sent as -3250 at 100
  // percent.
  volumeFactor[channel] = ((1.0f - s.rolloff) * 0.15f + 0.9f) * attenuation;
  UpdateVolume(channel);
}

void cSound::SetFrequency(int channel, std::uint32_t hertz) {
  if (!gSoundInterface.EffectsActive() || !ValidChannel(channel)) return;
  if (IDirectSoundBuffer* b = buffers->GetBuffer(channel)) b->SetFrequency(hertz);
}

void cSound::SetVolumeFactor(int channel, float factor) {
  if (!gSoundInterface.EffectsActive() || !ValidChannel(channel)) return;
  volumeFactor[channel] = factor;
  UpdateVolume(channel);
}

// Reads the category at the time of the call, so a changed category volume reaches the buffer only
// when this runs again.
void cSound::UpdateVolume(int channel) {
  if (!gSoundInterface.EffectsActive() || !ValidChannel(channel)) return;
  const float percent = category != nullptr ? float(*category) : 100.0f;
  // 3D buffers have no volume control: the call fails and changes nothing.
  if (IDirectSoundBuffer* b = buffers->GetBuffer(channel))
    b->SetVolume(ToHundredthsOfDb(percent * 0.01f * volumeFactor[channel]));
}

void cSound::SetPan(int channel, float pan) {
  if (!gSoundInterface.EffectsActive() || !ValidChannel(channel)) return;
  if (IDirectSoundBuffer* b = buffers->GetBuffer(channel)) b->SetPan(ToPan(pan));
}

// ---- cMultiSound

int cMultiSound::Init(const char* baseName, int count, int channelsPerEffect, float minimum, float maximum,
                      std::int32_t* category, std::int32_t loadFlags) {
  if (!gSoundInterface.EffectsActive()) return 1;
  if (count == 0 || channelsPerEffect == 0) {
    ErrorDialog("cMultiSound::Init _nofSoundEffects or _nofChannelsPerEffect is 0 (%s)", baseName);
    return 0;
  }
  effectCount = 0;
  channels.count = 0;
  for (int d = 0; d < count; ++d) {
    if (d >= kMaxMultiSoundEffects) {
      ErrorDialog("cMultiSound::Init Maximum Nr of Channels reached (%ld) Sound %s", d, baseName);
      return 0;
    }
    char file[64];
    if (count == 1)
      crt::snprintf(file, sizeof file, "%s", baseName);
    else
      crt::snprintf(file, sizeof file, "%s%ld", baseName, d);
    if (!gSoundInterface.LoadSoundFile(file, &effects[d], channelsPerEffect, category, loadFlags, 0)) {
      ErrorDialog("cMultiSound::Init Couldnt load sound %s", file);
      return 0;
    }
    // Raised after each successful load, so if a later one fails, the effects loaded so far stay
    // playable.
    effectCount = d + 1;
    for (int c = 0; c < channelsPerEffect; ++c) {
      effects[d].SetDistances(c, minimum, maximum, 0);
      // Flat list in effect order, indexed by SetChannelPosition: with 3 channels per effect,
      // entry 4 is effect 1, channel 1.
      channels.Push(Channel{d, c});
    }
  }
  lastPlayTime = 0.0f;
  minInterval = 0.1f;
  return 1;
}

int cMultiSound::FreeChannel(int effect) {
  cSound& e = effects[effect];
  for (int c = 0; c < e.channelCount; ++c)
    if (!e.IsPlaying(c)) return c;
  return -1;
}

void cMultiSound::PlayRandomAt(const cVector& at, float rangeFactor) {
  if (!gSoundInterface.EffectsActive() || effectCount <= 0) return;
  const float now = timer.GetTime();
  if (now - lastPlayTime < minInterval) return;
  // Stamped before a free channel is sought, so an attempt that finds every channel busy also
  // starts the interval; PlayEffectAt stamps only once it has a channel.
  lastPlayTime = now;
  // Random start, then each effect once in turn: with 4 effects and start 3 the order is 3, 0, 1,
  // 2.
  const int start = crt::rand() % effectCount;
  for (int k = 0; k < effectCount; ++k) {
    const int e = (start + k) % effectCount;
    const int c = FreeChannel(e);
    if (c >= 0) {
      effects[e].PlayBufferWithRange(c, at, rangeFactor);
      return;
    }
  }
}

void cMultiSound::PlayEffectAt(int effect, const cVector& at, float rangeFactor) {
  if (!gSoundInterface.EffectsActive() || effect < 0 || effect >= effectCount) return;
  const float now = timer.GetTime();
  if (now - lastPlayTime < minInterval) return;
  const int c = FreeChannel(effect);
  if (c < 0) return;
  lastPlayTime = now;
  effects[effect].PlayBufferWithRange(c, at, rangeFactor);
}

// Neither checks nor updates the minimum interval. The caller names the channel, and Play reports
// one that isn't valid.
int cMultiSound::PlayLooped(int effect, int channel) {
  if (!gSoundInterface.EffectsActive()) return 1;
  if (effect < 0 || effect >= kMaxMultiSoundEffects) return 0;
  return effects[effect].Play(channel, 1);
}

void cMultiSound::SetEffectPosition(int effect, int channel, const cVector& at, const cVector& velocity,
                                    int immediate) {
  // Only the effect index is checked here; SetPosition rejects a bad channel.
  if (effect < 0 || effect >= effectCount) return;
  effects[effect].SetPosition(channel, at, velocity, immediate);
}

void cMultiSound::SetChannelPosition(int listIndex, const cVector& at, const cVector& velocity,
                                     int immediate) {
  if (listIndex < 0 || listIndex >= channels.count) return;
  const Channel& ch = channels.data[listIndex];
  SetEffectPosition(ch.effect, ch.channel, at, velocity, immediate);
}
