// Secondary buffers. A 2D buffer is mixed here (exact volume and pan law,
// linear-interpolated frequency) into the device's stream; a 3D buffer is an
// OpenAL source playing a copy of the bytes. Both fire their notification
// events from the device's pump as their play cursor passes the offsets.
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dsound8/device_state.h"
#include "platform/openal/output.h"
#include "platform/win32/thread.h"

namespace dsound8::detail {
namespace {

// The zeroed struct leaves position and velocity at the origin. The size must be filled in because
// GetAllParameters copies the whole struct out to the caller.
DS3DBUFFER Default3D() {
  DS3DBUFFER p{};
  p.dwSize = sizeof(DS3DBUFFER);
  p.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
  p.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
  p.vConeOrientation = {0, 0, 1};
  p.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
  p.flMinDistance = DS3D_DEFAULTMINDISTANCE;
  p.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
  p.dwMode = DS3DMODE_NORMAL;
  return p;
}

// Checks a complete parameter block before SetAllParameters stores it. The comparisons with 0 also
// turn away NaN distances, and isfinite turns away infinity.
bool Valid3D(const DS3DBUFFER& p) {
  return p.dwMode <= DS3DMODE_DISABLE && p.dwInsideConeAngle <= DS3D_MAXCONEANGLE &&
         p.dwOutsideConeAngle <= DS3D_MAXCONEANGLE && p.dwInsideConeAngle <= p.dwOutsideConeAngle &&
         p.lConeOutsideVolume >= DSBVOLUME_MIN && p.lConeOutsideVolume <= DSBVOLUME_MAX &&
         p.flMinDistance > 0.0f && p.flMaxDistance > 0.0f && std::isfinite(p.flMinDistance) &&
         std::isfinite(p.flMaxDistance);
}

float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

// One object serves all three interfaces. A 2D voice keeps its position in cursor_, which
// MixLocked advances. A 3D voice leaves the position to its OpenAL source, and PollLocked and
// Refresh3DLocked compare the source with playing_ and lastByte_ to find what has happened since.
// Methods ending in Locked expect the caller to hold the device mutex; the interface methods take
// it themselves.
class Voice final : public IDirectSoundBuffer, public IDirectSound3DBuffer, public IDirectSoundNotify {
 public:
  Voice(std::shared_ptr<DeviceState> device, DWORD flags, std::shared_ptr<SampleData> data)
      : device_(std::move(device)), data_(std::move(data)), flags_(flags) {
    params_ = applied_ = Default3D();
    // The voice list is shared by the whole device, and the pump walks it under this mutex.
    std::lock_guard lock(device_->mutex);
    if (Is3D()) {
      alGenSources(1, &source_);  // leaves 0 when the device has no source left
      if (source_ && !alIsSource(source_)) source_ = 0;
      if (source_) Apply3DLocked();
    }
    // The list holds a plain pointer, not a reference. The destructor takes it out again.
    device_->voices.push_back(this);
  }

  bool Is3D() const { return flags_ & DSBCAPS_CTRL3D; }
  DWORD Flags() const { return flags_; }
  const std::shared_ptr<SampleData>& SharedData() const { return data_; }
  const DeviceState* Device() const { return device_.get(); }
  void SetWantsHrtf(bool wants) { wantsHrtf_ = wants; }
  bool WantsHrtf() const { return wantsHrtf_; }
  // False for a 3D buffer that got no OpenAL source (the device has run out).
  bool Usable() const { return !Is3D() || source_ != 0; }

  // Starts as a copy of `from` (a duplicate): same controls, stopped at 0.
  void CopySettingsLocked(const Voice& from) {
    volume_ = from.volume_;
    pan_ = from.pan_;
    frequency_ = from.frequency_;
    params_ = from.params_;
    applied_ = from.applied_;
    // The constructor sent the default parameters to the source, so the copied ones have to be
    // sent again.
    if (Is3D()) Apply3DLocked();
  }

  ULONG AddRef() override { return ++refs_; }
  // The last release runs the destructor, which locks the device mutex itself.
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The casts matter: each interface base sits at its own address inside the object, and a void
    // pointer cannot be adjusted later. The 3D and notify interfaces are handed out just to
    // buffers created with the matching flag.
    if (iid == IID_IDirectSoundBuffer || iid == IID_IDirectSoundBuffer8) {
      *out = static_cast<IDirectSoundBuffer*>(this);
    } else if (iid == IID_IDirectSound3DBuffer && Is3D()) {
      *out = static_cast<IDirectSound3DBuffer*>(this);
    } else if (iid == IID_IDirectSoundNotify && (flags_ & DSBCAPS_CTRLPOSITIONNOTIFY)) {
      *out = static_cast<IDirectSoundNotify*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  // IDirectSoundBuffer
  HRESULT GetCaps(DSBCAPS* caps) override {
    if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    // Whatever location was asked for, the buffer reports software, since CreateSecondary grants
    // no hardware voices.
    caps->dwFlags = (flags_ & ~(DSBCAPS_LOCHARDWARE | DSBCAPS_LOCDEFER)) | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = Size();
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    if (!play && !write) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    // For a 3D buffer this also notices a play that has ended, and so may fire its events.
    DWORD p = PlayByteLocked();
    if (play) *play = p;
    // The mix has read up to the play cursor and no further.
    if (write) *write = (p + data_->format.nBlockAlign) % Size();
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
    if (!format && !written) return DSERR_INVALIDPARAM;
    if (format) {
      if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
      *format = data_->format;
    }
    if (written) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  HRESULT GetVolume(LONG* volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(device_->mutex);
    *volume = volume_;
    return DS_OK;
  }
  HRESULT GetPan(LONG* pan) override {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(device_->mutex);
    *pan = pan_;
    return DS_OK;
  }
  // A frequency_ of 0 means the buffer's own rate, and the caller gets that rate in hertz instead
  // of the 0.
  HRESULT GetFrequency(DWORD* hertz) override {
    if (!hertz) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(device_->mutex);
    *hertz = frequency_ ? frequency_ : data_->format.nSamplesPerSec;
    return DS_OK;
  }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    // OpenAL stops a source by itself at the end of its data, so playing_ may be out of date until
    // this check.
    if (Is3D()) Refresh3DLocked();
    DWORD s = 0;
    if (playing_) s |= DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
    if (lost_) s |= DSBSTATUS_BUFFERLOST;
    *status = s;
    return DS_OK;
  }
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD flags) override {
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    std::lock_guard lock(device_->mutex);
    if (lost_) return DSERR_BUFFERLOST;
    DWORD size = Size();
    // The flags override the arguments: this one replaces offset and the next replaces bytes,
    // which is why the range check comes after both.
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = (PlayByteLocked() + data_->format.nBlockAlign) % size;
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // A range that runs past the end comes back in two parts. With a size of 1000, offset 900 and
    // 300 bytes, part 1 is the last 100 bytes and part 2 the first 200.
    DWORD first = std::min(bytes, size - offset);
    // A caller that gave no room for the second part gets an error, not a silently shortened lock.
    if (first < bytes && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
    *part1 = data_->bytes.data() + offset;
    *bytes1 = first;
    if (first < bytes) {
      *part2 = data_->bytes.data();
      *bytes2 = bytes - first;
    }
    return DS_OK;
  }
  HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override {
    std::lock_guard lock(device_->mutex);
    // Both parts must lie within this buffer's memory, which rejects pointers that came from
    // another buffer's Lock.
    if (!Inside(part1, bytes1) || (part2 && !Inside(part2, bytes2))) return DSERR_INVALIDPARAM;
    // The OpenAL copy no longer matches the bytes. The flag lives in the shared data, so
    // duplicates see it as well.
    data_->alStale = true;
    return DS_OK;
  }
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    std::lock_guard lock(device_->mutex);
    if (lost_) return DSERR_BUFFERLOST;
    // Set before the branch, so calling Play on a buffer that is already playing can switch
    // looping on or off without moving the cursor.
    looping_ = flags & DSBPLAY_LOOPING;
    if (Is3D()) return Play3DLocked();
    playing_ = true;
    return DS_OK;
  }
  HRESULT Stop() override {
    std::lock_guard lock(device_->mutex);
    if (Is3D()) {
      // If the sound has already run out, this fires its remaining events and clears playing_, so
      // the stop event below is not fired a second time.
      Refresh3DLocked();
      ALint state = 0;
      alGetSourcei(source_, AL_SOURCE_STATE, &state);
      // Pausing keeps the source's offset, so a later Play continues from there, just as a 2D
      // buffer keeps its cursor_.
      if (state == AL_PLAYING) alSourcePause(source_);
    }
    if (playing_) {
      playing_ = false;
      FireStopLocked();
    }
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD play) override {
    std::lock_guard lock(device_->mutex);
    if (play >= Size()) return DSERR_INVALIDPARAM;
    DWORD align = data_->format.nBlockAlign;
    // Rounds down to the start of a frame: with 4-byte frames, 10 becomes 8.
    play -= play % align;
    if (Is3D()) {
      Refresh3DLocked();
      ALint state = 0;
      alGetSourcei(source_, AL_SOURCE_STATE, &state);
      // A source that is playing or paused can be moved directly. In the other states startByte_
      // holds the position until Play3DLocked uses it.
      if (state == AL_PLAYING || state == AL_PAUSED) {
        alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(play));
      }
      startByte_ = play;
      // Moving lastByte_ too keeps the next poll from treating the jump as playback and firing the
      // offsets in between.
      lastByte_ = play;
    } else {
      cursor_ = play / align;
    }
    return DS_OK;
  }
  // The format is fixed when a secondary buffer is created.
  HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
  HRESULT SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    volume_ = volume;
    if (Is3D()) Apply3DLocked();
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    // Needs no Apply3DLocked, because CreateSecondary refuses pan control on 3D buffers.
    pan_ = pan;
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD hertz) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (hertz != DSBFREQUENCY_ORIGINAL && (hertz < DSBFREQUENCY_MIN || hertz > DSBFREQUENCY_MAX)) {
      return DSERR_INVALIDPARAM;
    }
    std::lock_guard lock(device_->mutex);
    frequency_ = hertz;
    if (Is3D()) Apply3DLocked();
    return DS_OK;
  }
  HRESULT Restore() override {
    std::lock_guard lock(device_->mutex);
    if (!lost_) return DS_OK;
    // Asked for just when the buffer is lost. A failure leaves it lost, so the caller can try
    // again.
    if (TakeRestoreFailure()) return DSERR_BUFFERLOST;
    lost_ = false;
    // The memory did not survive the loss.
    BYTE silence = data_->format.wBitsPerSample == 8 ? 0x80 : 0;
    // Eight-bit samples are unsigned with their middle at 0x80, so zero bytes would play as full
    // negative level and not as silence.
    std::memset(data_->bytes.data(), silence, data_->bytes.size());
    data_->alStale = true;
    return DS_OK;
  }

  // IDirectSound3DBuffer
  HRESULT GetAllParameters(DS3DBUFFER* params) override {
    if (!params || params->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    *params = params_;
    return DS_OK;
  }
  HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) override {
    if (!params || params->dwSize != sizeof(DS3DBUFFER) || !Valid3D(*params)) return DSERR_INVALIDPARAM;
    // The lambda may run twice, once on params_ and once on applied_, so it has to be a plain
    // assignment.
    return Change(apply, [&](DS3DBUFFER& p) { p = *params; });
  }
  HRESULT GetPosition(D3DVECTOR* v) override { return Read(v, &DS3DBUFFER::vPosition); }
  HRESULT GetVelocity(D3DVECTOR* v) override { return Read(v, &DS3DBUFFER::vVelocity); }
  HRESULT GetMinDistance(float* d) override { return Read(d, &DS3DBUFFER::flMinDistance); }
  HRESULT GetMaxDistance(float* d) override { return Read(d, &DS3DBUFFER::flMaxDistance); }
  HRESULT GetMode(DWORD* m) override { return Read(m, &DS3DBUFFER::dwMode); }
  HRESULT SetPosition(float x, float y, float z, DWORD apply) override {
    return Change(apply, [&](DS3DBUFFER& p) { p.vPosition = {x, y, z}; });
  }
  HRESULT SetVelocity(float x, float y, float z, DWORD apply) override {
    return Change(apply, [&](DS3DBUFFER& p) { p.vVelocity = {x, y, z}; });
  }
  HRESULT SetMinDistance(float d, DWORD apply) override {
    // Written as a negation so that NaN, which fails every comparison, is rejected too.
    if (!(d > 0.0f) || !std::isfinite(d)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](DS3DBUFFER& p) { p.flMinDistance = d; });
  }
  HRESULT SetMaxDistance(float d, DWORD apply) override {
    if (!(d > 0.0f) || !std::isfinite(d)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](DS3DBUFFER& p) { p.flMaxDistance = d; });
  }
  HRESULT SetMode(DWORD mode, DWORD apply) override {
    if (mode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
    return Change(apply, [&](DS3DBUFFER& p) { p.dwMode = mode; });
  }

  // IDirectSoundNotify
  HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override {
    if (count > 0 && !positions) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    // Lets a buffer that has just played out accept new positions instead of being refused as
    // still playing.
    if (Is3D()) Refresh3DLocked();
    if (playing_) return DSERR_INVALIDCALL;
    // The whole list is checked before any of it is stored, so a bad entry leaves the old list in
    // force. A count of 0 passes and clears the list.
    for (DWORD i = 0; i < count; ++i) {
      if (!positions[i].hEventNotify) return DSERR_INVALIDPARAM;
      if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= Size())
        return DSERR_INVALIDPARAM;
    }
    notify_.assign(positions, positions + count);
    return DS_OK;
  }

  // The device's pump, with the mutex held.
  void MixLocked(float* stereo, int frames) {
    // Adds this voice to an interleaved buffer that MixVoices has cleared. 3D voices are heard
    // through their OpenAL sources instead.
    if (!playing_ || lost_ || Is3D()) return;
    const SampleData& d = *data_;
    const std::size_t n = d.Frames();
    if (n == 0) {
      playing_ = false;
      return;
    }
    const int channels = d.format.nChannels;
    const bool wide = d.format.wBitsPerSample == 16;
    auto sample = [&](std::size_t frame, int channel) -> float {
      std::size_t i = frame * channels + channel;
      if (wide) {
        std::int16_t v;
        // Copying the bytes avoids reading a 16-bit value through a byte pointer that may not be
        // aligned.
        std::memcpy(&v, d.bytes.data() + 2 * i, 2);
        return v / 32768.0f;
      }
      // Maps 0 to -1.0, 128 to 0 and 255 to about 0.99.
      return (static_cast<int>(d.bytes[i]) - 128) / 128.0f;
    };
    const double rate = frequency_ ? frequency_ : d.format.nSamplesPerSec;
    // Source frames to advance per output frame. At a step of 0.5 each source frame spans two
    // output frames, and at 2.0 every other one is skipped.
    const double step = rate / openal::kMixRate;
    const float gain = VolumeGain(volume_);
    // The pan attenuates the opposite channel only.
    const float left = gain * (pan_ > 0 ? VolumeGain(-pan_) : 1.0f);
    const float right = gain * (pan_ < 0 ? VolumeGain(pan_) : 1.0f);
    // Kept so that the distance covered can be worked out after the loop, when cursor_ may have
    // wrapped.
    const std::uint64_t startFrame = static_cast<std::uint64_t>(cursor_);
    std::uint64_t wrappedFrames = 0;
    bool ended = false;
    for (int i = 0; i < frames; ++i) {
      std::size_t i0 = static_cast<std::size_t>(cursor_);
      float frac = static_cast<float>(cursor_ - static_cast<double>(i0));
      // The neighbour to blend with. After the last frame a looping buffer blends into frame 0,
      // which keeps the seam smooth, while a one-shot holds its last frame.
      std::size_t i1 = i0 + 1 < n ? i0 + 1 : (looping_ ? 0 : i0);
      float l = sample(i0, 0);
      l += (sample(i1, 0) - l) * frac;
      // A mono buffer feeds the same sample to both sides, so its pan works as left and right
      // gain.
      float r = l;
      if (channels == 2) {
        r = sample(i0, 1);
        r += (sample(i1, 1) - r) * frac;
      }
      stereo[2 * i] += l * left;
      stereo[2 * i + 1] += r * right;
      cursor_ += step;
      if (cursor_ >= static_cast<double>(n)) {
        if (!looping_) {
          ended = true;
          break;
        }
        // A loop and not a single subtraction, because one step can be longer than a short buffer.
        // With 2 frames and a step of 5, the cursor goes from 1 to 6 and needs three wraps to land
        // on 0.
        while (cursor_ >= static_cast<double>(n)) {
          cursor_ -= static_cast<double>(n);
          wrappedFrames += n;
        }
      }
    }
    const DWORD align = d.format.nBlockAlign;
    if (ended) {
      // A buffer that plays out stops at position 0.
      cursor_ = 0;
      playing_ = false;
      // The rest of the buffer counts as passed. With 100 frames of 4 bytes and a start at frame
      // 90, that is 40 bytes from byte 360. The position events go out before the stop event.
      FireCrossingsLocked(static_cast<DWORD>(startFrame * align),
                          static_cast<std::uint64_t>(n - startFrame) * align);
      FireStopLocked();
      return;
    }
    // With 100 frames, a start at 90 and an end at 10 after one wrap, this gives 100 + 10 - 90 =
    // 20 frames.
    std::uint64_t moved = (wrappedFrames + static_cast<std::uint64_t>(cursor_)) - startFrame;
    FireCrossingsLocked(static_cast<DWORD>(startFrame * align), moved * align);
  }

  void PollLocked() {
    if (!Is3D() || !playing_) return;
    Refresh3DLocked();
    // The refresh may have found the sound finished and already fired the remaining events.
    if (!playing_) return;
    ALint offset = 0;
    alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
    DWORD now = static_cast<DWORD>(offset);
    // An offset that went backwards means the loop wrapped: with a size of 1000, going from 900 to
    // 50 counts as 100 + 50 = 150 bytes.
    std::uint64_t moved = now >= lastByte_ ? now - lastByte_ : Size() - lastByte_ + now;
    FireCrossingsLocked(lastByte_, moved);
    lastByte_ = now;
  }

  // Losing a buffer fires no stop event. Lock and Play then fail until Restore, and the position
  // starts again at 0.
  void LoseLocked() {
    lost_ = true;
    if (Is3D()) {
      alSourceStop(source_);
      startByte_ = 0;
    } else {
      cursor_ = 0;
    }
    playing_ = false;
  }

  void CommitLocked() {
    if (!deferred_) return;
    // Takes over the complete set, so everything deferred since the last commit becomes audible in
    // one go.
    applied_ = params_;
    deferred_ = false;
    Apply3DLocked();
  }

  // Everything OpenAL holds of a 3D buffer, from the applied parameters and
  // the device's applied listener.
  void Apply3DLocked() {
    if (!source_) return;
    const DS3DBUFFER& p = applied_;
    const DS3DLISTENER& l = device_->listener.applied;
    bool disabled = p.dwMode == DS3DMODE_DISABLE;
    // A disabled buffer is relative as well: placed at the listener with no rolloff, it sounds the
    // same wherever the listener goes.
    bool relative = p.dwMode != DS3DMODE_NORMAL;
    alSourcei(source_, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    if (disabled) {
      alSource3f(source_, AL_POSITION, 0, 0, 0);
      alSource3f(source_, AL_VELOCITY, 0, 0, 0);
    } else {
      // DirectSound's axes are left-handed and OpenAL's right-handed, so z changes sign here and
      // for velocity and direction.
      alSource3f(source_, AL_POSITION, p.vPosition.x, p.vPosition.y, -p.vPosition.z);
      alSource3f(source_, AL_VELOCITY, p.vVelocity.x, p.vVelocity.y, -p.vVelocity.z);
    }
    alSourcef(source_, AL_REFERENCE_DISTANCE, p.flMinDistance);
    alSourcef(source_, AL_MAX_DISTANCE, p.flMaxDistance);
    alSourcef(source_, AL_ROLLOFF_FACTOR, disabled ? 0.0f : l.flRolloffFactor);
    alSourcef(source_, AL_CONE_INNER_ANGLE, static_cast<float>(p.dwInsideConeAngle));
    alSourcef(source_, AL_CONE_OUTER_ANGLE, static_cast<float>(p.dwOutsideConeAngle));
    alSourcef(source_, AL_CONE_OUTER_GAIN, VolumeGain(p.lConeOutsideVolume));
    alSource3f(source_, AL_DIRECTION, p.vConeOrientation.x, p.vConeOrientation.y, -p.vConeOrientation.z);
    double rate = data_->format.nSamplesPerSec;
    // The pitch is the ratio to the recorded rate: 44100 Hz on a 22050 Hz buffer gives 2.0. With
    // frequency_ at 0 it is 1.0.
    alSourcef(source_, AL_PITCH, static_cast<float>((frequency_ ? frequency_ : rate) / rate));
    bool muted = false;
    if ((flags_ & DSBCAPS_MUTE3DATMAXDISTANCE) && !disabled) {
      // Both vectors are still in DirectSound's axes here, so no sign change is needed. For a
      // head-relative buffer the position already is the offset from the listener.
      float distance = relative ? Length(p.vPosition.x, p.vPosition.y, p.vPosition.z)
                                : Length(p.vPosition.x - l.vPosition.x, p.vPosition.y - l.vPosition.y,
                                         p.vPosition.z - l.vPosition.z);
      muted = distance > p.flMaxDistance;
    }
    // The wave line's level is part of each 3D source's own gain, so a change of it is heard after
    // the next Apply3DLocked.
    float gain = openal::LineGain(openal::Line::kWave);
    if (flags_ & DSBCAPS_CTRLVOLUME) gain *= VolumeGain(volume_);
    alSourcef(source_, AL_GAIN, muted ? 0.0f : gain);
  }

 private:
  ~Voice() override {
    std::lock_guard lock(device_->mutex);
    // Must happen under the mutex, so that the pump cannot reach a voice that is half destroyed.
    std::erase(device_->voices, this);
    if (source_) {
      alSourceStop(source_);
      // OpenAL refuses to delete a buffer that a source still holds, so the source lets go before
      // attached_ is released.
      alSourcei(source_, AL_BUFFER, 0);
      alDeleteSources(1, &source_);
    }
    attached_.reset();
  }

  DWORD Size() const { return static_cast<DWORD>(data_->bytes.size()); }

  bool Inside(void* p, DWORD bytes) const {
    // A null part is accepted with zero bytes, for callers that had nothing to write.
    if (!p) return bytes == 0;
    auto* b = static_cast<BYTE*>(p);
    const BYTE* begin = data_->bytes.data();
    return b >= begin && b + bytes <= begin + data_->bytes.size();
  }

  DWORD PlayByteLocked() {
    // The fraction is dropped first, so the result falls on a frame: cursor 10.7 with 4-byte
    // frames gives byte 40.
    if (!Is3D()) return static_cast<DWORD>(cursor_) * data_->format.nBlockAlign;
    Refresh3DLocked();
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) {
      ALint offset = 0;
      alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
      return static_cast<DWORD>(offset);
    }
    // A source that is neither playing nor paused reports offset 0, so the position set for the
    // next play is returned instead.
    return startByte_;
  }

  // Notices a 3D buffer that has played out.
  void Refresh3DLocked() {
    if (!playing_) return;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // A paused source is not finished, and Stop has already cleared playing_ for it.
    if (state != AL_STOPPED) return;
    playing_ = false;
    startByte_ = 0;
    // The stretch from the last poll to the end was played unseen, so its offsets fire now, ahead
    // of the stop event.
    FireCrossingsLocked(lastByte_, Size() - lastByte_);
    lastByte_ = 0;
    FireStopLocked();
  }

  HRESULT Play3DLocked() {
    // Asked for once, on the first play; after that the flag stays clear.
    if (wantsHrtf_) {
      openal::RequestHrtf();
      wantsHrtf_ = false;
    }
    // Settles a play that ended unnoticed, so its events fire and startByte_ returns to 0 before
    // the new play begins.
    Refresh3DLocked();
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // Set before the early return, so that Play on a sounding source still changes its looping.
    alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
    if (state == AL_PLAYING) return DS_OK;
    if (state != AL_PAUSED) {
      SampleData& d = *data_;
      if (d.alStale || !d.al) {
        // Makes a new OpenAL buffer instead of refilling the old one, since a duplicate may still
        // be playing that and OpenAL does not allow changing a buffer in use. The duplicate's
        // attached_ keeps the old one alive.
        auto fresh = std::make_shared<AlBuffer>();
        ALenum format = d.format.wBitsPerSample == 16
                            ? (d.format.nChannels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16)
                            : (d.format.nChannels == 2 ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8);
        ALsizei bytes = static_cast<ALsizei>(d.Frames() * d.format.nBlockAlign);
        alBufferData(fresh->id, format, d.bytes.data(), bytes, static_cast<ALsizei>(d.format.nSamplesPerSec));
        d.al = std::move(fresh);
        d.alStale = false;
      }
      if (attached_ != d.al) {
        // Detached first, so that the source has let go of the old buffer when the assignment to
        // attached_ drops what may be its last reference.
        alSourcei(source_, AL_BUFFER, 0);
        alSourcei(source_, AL_BUFFER, static_cast<ALint>(d.al->id));
        attached_ = d.al;
      }
      // OpenAL remembers an offset set on a source that is not playing and applies it at the next
      // alSourcePlay.
      alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(startByte_));
      lastByte_ = startByte_;
    }
    alSourcePlay(source_);
    playing_ = true;
    return DS_OK;
  }

  // Signals every offset in the half-open stretch from `from` up to, but not including, from +
  // moved, wrapping at the end. An offset exactly at the new cursor waits for the next call, so it
  // fires once and not twice.
  void FireCrossingsLocked(DWORD from, std::uint64_t moved) {
    if (moved == 0) return;
    DWORD size = Size();
    for (const DSBPOSITIONNOTIFY& n : notify_) {
      if (n.dwOffset == DSBPN_OFFSETSTOP) continue;
      // Distance from the start to the offset, going forwards. With size 1000 and from 900, offset
      // 950 is 50 ahead and offset 50 is 150 ahead, so a move of 150 fires the first and not the
      // second. Adding size first keeps the unsigned subtraction from wrapping.
      DWORD ahead = (n.dwOffset + size - from % size) % size;
      if (moved >= size || ahead < moved) win32::SetEvent(n.hEventNotify);
    }
  }
  void FireStopLocked() {
    for (const DSBPOSITIONNOTIFY& n : notify_) {
      if (n.dwOffset == DSBPN_OFFSETSTOP) win32::SetEvent(n.hEventNotify);
    }
  }

  // The path shared by the 3D setters. params_ always takes the change, so the getters return the
  // newest value even while it waits for a commit; applied_ follows at once or in CommitLocked.
  template <typename Fn>
  HRESULT Change(DWORD apply, Fn&& change) {
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    change(params_);
    if (apply == DS3D_IMMEDIATE) {
      // Only this setting: earlier deferred ones still wait for the commit.
      change(applied_);
      Apply3DLocked();
    } else {
      deferred_ = true;
    }
    return DS_OK;
  }
  // Reads one field of params_, picked by a member pointer, so each getter needs to name just its
  // field.
  template <typename T>
  HRESULT Read(T* out, T DS3DBUFFER::*field) {
    if (!out) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    *out = params_.*field;
    return DS_OK;
  }

  // Declared first, destroyed last: the OpenAL objects below need the output.
  std::shared_ptr<DeviceState> device_;
  // Shared with duplicates, which play the same bytes while each keeps its own cursor and
  // settings.
  std::shared_ptr<SampleData> data_;
  const DWORD flags_;
  // Starts at 1, the reference that the creating function hands to its caller.
  std::atomic<ULONG> refs_{1};

  // Guarded by the device mutex.
  LONG volume_ = 0;
  LONG pan_ = 0;
  // 0 means the rate in the buffer's format.
  DWORD frequency_ = 0;
  bool playing_ = false;
  bool looping_ = false;
  bool lost_ = false;
  // Keeps its fraction between mixes, so a resampled sound runs on without a jump from one block
  // to the next.
  double cursor_ = 0;  // 2D: frames
  std::vector<DSBPOSITIONNOTIFY> notify_;
  // 3D
  ALuint source_ = 0;
  // The buffer the source holds now, which can be older than data_->al after another voice has
  // uploaded new data.
  std::shared_ptr<AlBuffer> attached_;
  DWORD startByte_ = 0;  // where a play from the stopped state begins
  DWORD lastByte_ = 0;   // the cursor the last poll saw
  DS3DBUFFER params_{};  // the last values set
  // What OpenAL was last given; it differs from params_ while a deferred change waits.
  DS3DBUFFER applied_{};
  bool deferred_ = false;
  bool wantsHrtf_ = false;  // asked for an HRTF algorithm and has not played yet
};

void MixVoices(DeviceState& device, float* stereo, int frames) {
  // Voices add to the buffer, so it must start from silence. It holds two floats per frame.
  std::fill(stereo, stereo + 2 * frames, 0.0f);
  for (Voice* v : device.voices) v->MixLocked(stereo, frames);
}

void PollVoices(DeviceState& device) {
  for (Voice* v : device.voices) v->PollLocked();
}

// Needed after a listener change, because rolloff and the mute beyond the maximum distance are
// worked out per voice from the applied listener.
void RefreshVoices3DLocked(DeviceState& device) {
  for (Voice* v : device.voices) v->Apply3DLocked();
}

void CommitVoicesLocked(DeviceState& device) {
  for (Voice* v : device.voices) v->CommitLocked();
}

void LoseVoicesLocked(DeviceState& device) {
  for (Voice* v : device.voices) v->LoseLocked();
}

HRESULT CreateSecondary(const std::shared_ptr<DeviceState>& device, const DSBUFFERDESC& desc,
                        IDirectSoundBuffer** out) {
  const WAVEFORMATEX* f = desc.lpwfxFormat;
  if (!f) return DSERR_INVALIDPARAM;
  if (f->wFormatTag != WAVE_FORMAT_PCM || (f->nChannels != 1 && f->nChannels != 2) ||
      (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || f->nSamplesPerSec < DSBFREQUENCY_MIN ||
      f->nSamplesPerSec > DSBFREQUENCY_MAX) {
    return DSERR_BADFORMAT;
  }
  // The derived fields must agree with the basic ones: 16-bit stereo at 44100 Hz needs a block of
  // 4 and 176400 bytes per second.
  if (f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8 ||
      f->nAvgBytesPerSec != f->nSamplesPerSec * f->nBlockAlign) {
    return DSERR_INVALIDPARAM;
  }
  if (desc.dwBufferBytes < DSBSIZE_MIN || desc.dwBufferBytes > DSBSIZE_MAX ||
      desc.dwBufferBytes < f->nBlockAlign) {
    return DSERR_INVALIDPARAM;
  }
  const DWORD flags = desc.dwFlags;
  if ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
  if (flags & DSBCAPS_LOCHARDWARE) return DSERR_ALLOCATED;  // no hardware voices
  if (flags & DSBCAPS_CTRLFX) return DSERR_CONTROLUNAVAIL;
  HRESULT result = DS_OK;
  bool wantsHrtf = false;
  if (flags & DSBCAPS_CTRL3D) {
    // 3D buffers must be mono, and pan is refused because their placement comes from the position.
    if (f->nChannels != 1 || (flags & DSBCAPS_CTRLPAN)) return DSERR_INVALIDPARAM;
    const GUID& algorithm = desc.guid3DAlgorithm;
    if (algorithm == DS3DALG_HRTF_FULL || algorithm == DS3DALG_HRTF_LIGHT) {
      // The device turns HRTF on when such a buffer first plays, so a probe
      // that is never played leaves the output as it was.
      if (openal::HrtfAvailable()) {
        wantsHrtf = true;
      } else {
        // This is a success code: the buffer is still created, and the caller learns that it plays
        // without HRTF.
        result = DS_NO_VIRTUALIZATION;
      }
    } else if (!(algorithm == DS3DALG_DEFAULT) && !(algorithm == DS3DALG_NO_VIRTUALIZATION)) {
      return DSERR_INVALIDPARAM;
    }
  }
  auto data = std::make_shared<SampleData>();
  data->format = *f;
  data->format.cbSize = 0;
  data->bytes.assign(desc.dwBufferBytes, f->wBitsPerSample == 8 ? 0x80 : 0);
  auto* voice = new Voice(device, flags, std::move(data));
  voice->SetWantsHrtf(wantsHrtf);
  if (!voice->Usable()) {
    // The constructor has already put the voice in the device's list, so it is released in the
    // ordinary way to let the destructor take it out.
    voice->Release();
    return DSERR_OUTOFMEMORY;
  }
  *out = static_cast<IDirectSoundBuffer*>(voice);
  return result;
}

HRESULT DuplicateSecondary(const std::shared_ptr<DeviceState>& device, IDirectSoundBuffer* original,
                           IDirectSoundBuffer** out) {
  // The cast yields null for anything that is not a Voice, and for a null pointer.
  auto* from = dynamic_cast<Voice*>(original);
  if (!from) return DSERR_INVALIDCALL;  // the primary buffer
  // A voice uses its device's mutex and output, so it cannot be duplicated onto another device.
  if (from->Device() != device.get()) return DSERR_INVALIDPARAM;
  auto* copy = new Voice(device, from->Flags(), from->SharedData());
  copy->SetWantsHrtf(from->WantsHrtf());
  if (!copy->Usable()) {
    copy->Release();
    return DSERR_OUTOFMEMORY;
  }
  {
    // Locked after construction, since the constructor takes the same mutex for itself.
    std::lock_guard lock(device->mutex);
    copy->CopySettingsLocked(*from);
  }
  *out = static_cast<IDirectSoundBuffer*>(copy);
  return DS_OK;
}

}  // namespace dsound8::detail
