// The DirectSound device: creation, capabilities, the primary buffer with the
// listener, and the service that feeds the 2D mix to OpenAL.
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dsound8/device_state.h"
#include "platform/openal/output.h"

namespace dsound8 {

// DirectSoundCreate8 builds a DeviceState, starts it, registers it weakly for
// LoseAllBuffersForTesting and hands it to a DirectSound8, which makes primary buffers on that
// same state and passes secondary ones on to CreateSecondary. The last shared_ptr to go tears the
// device down. While it lives, the output's service calls Pump, which recycles played blocks
// through the mixer. Listener calls write a pending and an applied copy, and ApplyListenerLocked
// converts the applied one for OpenAL. The device mutex guards this state, and methods ending in
// Locked expect their caller to hold it.
const GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID DS3DALG_NO_VIRTUALIZATION = {0x44530001, 0x3344, 0x0001, {'n', 'o', 'v', 'i', 'r', 't', 0, 0}};
const GUID DS3DALG_HRTF_FULL = {0x44530001, 0x3344, 0x0002, {'h', 'r', 't', 'f', 'f', 'u', 0, 0}};
const GUID DS3DALG_HRTF_LIGHT = {0x44530001, 0x3344, 0x0003, {'h', 'r', 't', 'f', 'l', 'i', 0, 0}};
const GUID IID_IDirectSoundBuffer = {0x44530002, 0x3344, 0x0001, {'b', 'u', 'f', 0, 0, 0, 0, 0}};
const GUID IID_IDirectSoundBuffer8 = {0x44530002, 0x3344, 0x0002, {'b', 'u', 'f', '8', 0, 0, 0, 0}};
const GUID IID_IDirectSound3DBuffer = {0x44530002, 0x3344, 0x0003, {'3', 'd', 'b', 'u', 'f', 0, 0, 0}};
const GUID IID_IDirectSound3DListener = {0x44530002, 0x3344, 0x0004, {'3', 'd', 'l', 'i', 's', 0, 0, 0}};
const GUID IID_IDirectSoundNotify = {0x44530002, 0x3344, 0x0005, {'n', 'o', 't', 'i', 'f', 'y', 0, 0}};

namespace detail {
namespace {

// Guards the registry list only. It is released before a device mutex is taken, so the two are not
// held together here.
std::mutex gRegistryMutex;
// Weak pointers, so being listed does not keep a device alive after its last interface is
// released.
std::vector<std::weak_ptr<DeviceState>>& Registry() {
  static std::vector<std::weak_ptr<DeviceState>> devices;
  return devices;
}
// A countdown set by LoseAllBuffersForTesting and used up one at a time by TakeRestoreFailure.
std::atomic<int> gRestoreFailures{0};

using DeferFn = void(AL_APIENTRY*)();
// Looked up at run time because deferring is an OpenAL extension; a null result means it is
// absent, and CommitLocked then goes without it.
DeferFn DeferUpdates() { return reinterpret_cast<DeferFn>(alGetProcAddress("alDeferUpdatesSOFT")); }
DeferFn ProcessUpdates() { return reinterpret_cast<DeferFn>(alGetProcAddress("alProcessUpdatesSOFT")); }

// Looks along +z with +y up in the left-handed game space. ApplyListenerLocked turns the front
// into (0, 0, -1), which is OpenAL's own default. Position and velocity stay zero from the value
// initialisation.
DS3DLISTENER DefaultListener() {
  DS3DLISTENER l{};
  l.dwSize = sizeof(DS3DLISTENER);
  l.vOrientFront = {0, 0, 1};
  l.vOrientTop = {0, 1, 0};
  l.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
  l.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
  l.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
  return l;
}

}  // namespace

AlBuffer::AlBuffer() { alGenBuffers(1, &id); }
// Owns one OpenAL buffer name; zero means that none was generated, so there is nothing to delete.
AlBuffer::~AlBuffer() {
  if (id) alDeleteBuffers(1, &id);
}

// Turns hundredths of a decibel into a linear amplitude factor. The divisor is 100 for the
// hundredths times 20 for amplitude decibels: -2000 gives 10^-1 = 0.1 and -600 gives about 0.5.
// The minimum is cut to true silence instead of a tiny remainder, and positive values are held at
// 1, so this never amplifies.
float VolumeGain(LONG hundredthsOfDecibel) {
  if (hundredthsOfDecibel <= DSBVOLUME_MIN) return 0.0f;
  if (hundredthsOfDecibel >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredthsOfDecibel / 2000.0));
}

// Claims one pending failure if there is one. A plain decrement could take the counter below zero
// when two threads race for the last one.
bool TakeRestoreFailure() {
  int n = gRestoreFailures.load();
  while (n > 0) {
    // When the exchange fails, n is reloaded with the current count, so the loop tests again for
    // zero before retrying.
    if (gRestoreFailures.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

// Drops the entries of dead devices on each registration, so the list does not grow as devices
// come and go.
void RegisterDevice(const std::shared_ptr<DeviceState>& device) {
  std::lock_guard lock(gRegistryMutex);
  auto& devices = Registry();
  std::erase_if(devices, [](const std::weak_ptr<DeviceState>& d) { return d.expired(); });
  devices.push_back(device);
}

DeviceState::DeviceState() {
  listener.pending = listener.applied = DefaultListener();
  // Stereo, 8 bits, 22050 Hz: 2 bytes per frame and 44100 bytes per second. This is what GetFormat
  // returns until SetFormat succeeds.
  primaryFormat = {WAVE_FORMAT_PCM, 2, 22050, 22050 * 2, 2, 8, 0};
}

// Can fail halfway; the destructor then undoes just what was done, going by outputAcquired, stream
// and serviceId. The caller only has to drop the object.
bool DeviceState::Start() {
  if (!openal::AcquireOutput()) return false;
  // Set at once, so that a later failure in this method still releases the output.
  outputAcquired = true;
  {
    std::lock_guard lock(mutex);
    alGenSources(1, &stream);
    if (!stream || !alIsSource(stream)) return false;
    // The stream carries a finished stereo mix, so it is pinned to the listener at distance zero
    // with no rolloff. Otherwise moving the listener would change the level of the 2D sounds.
    alSourcei(stream, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(stream, AL_POSITION, 0, 0, 0);
    alSourcef(stream, AL_ROLLOFF_FACTOR, 0);
    // Sends left and right straight to their speakers instead of placing them as virtual sources
    // around the listener.
    alSourcei(stream, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    // Every block starts out free, so the first Pump fills and queues them all. From then on a
    // block is either in freeBlocks or in queuedBlocks.
    freeBlocks.resize(kQueuedBlocks);
    alGenBuffers(kQueuedBlocks, freeBlocks.data());
    // Two floats per frame, left and right interleaved.
    mixBuffer.resize(2 * kBlockFrames);
    // Puts the default listener into OpenAL, whose listener state may still hold other values.
    ApplyListenerLocked();
  }
  // Not under the mutex: the service takes it while the output holds its own lock.
  serviceId = openal::AddService([this] { Pump(); });
  return true;
}

DeviceState::~DeviceState() {
  // The service takes the mutex: it is removed before anything it uses goes.
  if (serviceId) openal::RemoveService(serviceId);
  {
    // Taken only after the service is removed, for the same lock order as in Start.
    std::lock_guard lock(mutex);
    if (stream) {
      alSourceStop(stream);
      // OpenAL refuses to delete a buffer that is still attached to a source, so the queue is
      // detached before the names are deleted.
      alSourcei(stream, AL_BUFFER, 0);
      alDeleteSources(1, &stream);
      // Gathers the queued names with the free ones, so that a single call deletes them all.
      for (ALuint b : queuedBlocks) freeBlocks.push_back(b);
      queuedBlocks.clear();
      if (!freeBlocks.empty()) alDeleteBuffers(static_cast<ALsizei>(freeBlocks.size()), freeBlocks.data());
    }
  }
  if (outputAcquired) openal::ReleaseOutput();
}

// One service pass: take back played blocks, refill each free one, restart the stream if it is not
// playing, then follow the wave gain and poll the voices. It holds the device mutex throughout, so
// API calls that need the mutex wait for a whole pass.
void DeviceState::Pump() {
  std::lock_guard lock(mutex);
  ALint processed = 0;
  alGetSourcei(stream, AL_BUFFERS_PROCESSED, &processed);
  // Only blocks already played can be unqueued. With 2 processed out of 4 queued, two move to
  // freeBlocks and two stay with the source.
  while (processed-- > 0 && !queuedBlocks.empty()) {
    ALuint block = 0;
    alSourceUnqueueBuffers(stream, 1, &block);
    std::erase(queuedBlocks, block);
    freeBlocks.push_back(block);
  }
  // Each turn mixes the next kBlockFrames of sound, so blocks must be queued in the order they are
  // mixed. Which buffer name carries them does not matter, hence taking from the back.
  while (!freeBlocks.empty()) {
    ALuint block = freeBlocks.back();
    freeBlocks.pop_back();
    MixVoices(*this, mixBuffer.data(), kBlockFrames);
    // OpenAL copies the samples here, so the one mixBuffer can be reused for the next block. The
    // size is in bytes: 512 frames would be 1024 floats, or 4096 bytes.
    alBufferData(block, AL_FORMAT_STEREO_FLOAT32, mixBuffer.data(),
                 static_cast<ALsizei>(mixBuffer.size() * sizeof(float)), openal::kMixRate);
    alSourceQueueBuffers(stream, 1, &block);
    queuedBlocks.push_back(block);
  }
  ALint state = 0;
  alGetSourcei(stream, AL_SOURCE_STATE, &state);
  // Covers the first pass, when nothing has been started yet, and an underrun, where OpenAL stops
  // a source that has run out of blocks. It comes after queueing, since a source with an empty
  // queue would stop again at once.
  if (state != AL_PLAYING) alSourcePlay(stream);
  float wave = openal::LineGain(openal::Line::kWave);
  // The gain is sent only when it changes, and the voices' 3D settings are refreshed in the same
  // pass.
  if (wave != appliedWaveGain) {
    appliedWaveGain = wave;
    alSourcef(stream, AL_GAIN, wave);
    RefreshVoices3DLocked(*this);
  }
  PollVoices(*this);
}

void DeviceState::ApplyListenerLocked() {
  const DS3DLISTENER& l = listener.applied;
  // Left-handed game space to OpenAL's right-handed one: z turns round.
  alListener3f(AL_POSITION, l.vPosition.x, l.vPosition.y, -l.vPosition.z);
  alListener3f(AL_VELOCITY, l.vVelocity.x, l.vVelocity.y, -l.vVelocity.z);
  // OpenAL takes the front vector first and the up vector second in one array, with z negated in
  // both as for the position.
  float orientation[6] = {l.vOrientFront.x, l.vOrientFront.y, -l.vOrientFront.z,
                          l.vOrientTop.x,   l.vOrientTop.y,   -l.vOrientTop.z};
  alListenerfv(AL_ORIENTATION, orientation);
  // Sound travels 343.3 m/s; a unit is flDistanceFactor metres.
  alSpeedOfSound(343.3f / std::max(l.flDistanceFactor, 1e-9f));
  alDopplerFactor(l.flDopplerFactor);
  // Runs last, so the voices are refreshed against the new listener values.
  RefreshVoices3DLocked(*this);
}

// Applies what was deferred on the listener and on the voices in one step. Between defer and
// process OpenAL holds its updates back, so no half-moved scene is heard; without the extension
// the changes go out one by one.
void DeviceState::CommitLocked() {
  // Looked up once, on the first commit, and kept for later ones.
  static DeferFn defer = DeferUpdates();
  static DeferFn process = ProcessUpdates();
  if (defer) defer();
  if (listener.deferred) {
    // Copying the whole struct loses nothing, because immediate changes are written to pending as
    // well as to applied.
    listener.applied = listener.pending;
    listener.deferred = false;
    ApplyListenerLocked();
  }
  CommitVoicesLocked(*this);
  if (process) process();
}

}  // namespace detail

namespace {

using detail::DeviceState;

// Written as conditions that must hold, so a NaN factor fails its comparison and is refused.
bool ValidListenerValues(const DS3DLISTENER& l) {
  return l.flDistanceFactor > 0.0f && std::isfinite(l.flDistanceFactor) &&
         l.flRolloffFactor >= DS3D_MINROLLOFFFACTOR && l.flRolloffFactor <= DS3D_MAXROLLOFFFACTOR &&
         l.flDopplerFactor >= DS3D_MINDOPPLERFACTOR && l.flDopplerFactor <= DS3D_MAXDOPPLERFACTOR;
}

// Admits mono or stereo PCM at 8 or 16 bits within the DirectSound rate limits. Block size and
// byte rate are not checked, because SetFormat works them out itself.
bool ValidPcm(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= DSBFREQUENCY_MIN &&
         f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// The primary buffer: the device's format and, made with DSBCAPS_CTRL3D, the
// listener.
class PrimaryBuffer final : public IDirectSoundBuffer, public IDirectSound3DListener {
 public:
  // Starts with one reference, which belongs to the caller. The shared pointer keeps the device
  // running even if the DirectSound8 that made this buffer is released first.
  PrimaryBuffer(std::shared_ptr<DeviceState> device, DWORD flags)
      : device_(std::move(device)), flags_(flags) {}

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is tested through the value the decrement returned, so just one thread can see
    // zero and delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // The casts matter: the two base interfaces sit at different addresses inside the object, so
  // each request must get the pointer to its own base. The listener is given out only if the
  // buffer was created with DSBCAPS_CTRL3D.
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirectSoundBuffer || iid == IID_IDirectSoundBuffer8) {
      *out = static_cast<IDirectSoundBuffer*>(this);
    } else if (iid == IID_IDirectSound3DListener && (flags_ & DSBCAPS_CTRL3D)) {
      *out = static_cast<IDirectSound3DListener*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  // IDirectSoundBuffer
  HRESULT GetCaps(DSBCAPS* caps) override {
    if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    // Reports one second of sound in the current format, so the value changes with SetFormat:
    // 44100 for the starting format.
    caps->dwBufferBytes = device_->primaryFormat.nAvgBytesPerSec;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    if (!play && !write) return DSERR_INVALIDPARAM;
    if (play) *play = 0;
    if (write) *write = 0;
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
    if (!format && !written) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    // The format pointer may be null when the caller only asks for the size; the size check then
    // does not apply.
    if (format) {
      if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
      *format = device_->primaryFormat;
    }
    if (written) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  HRESULT GetVolume(LONG* volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(device_->mutex);
    *volume = device_->primaryVolume;
    return DS_OK;
  }
  HRESULT GetPan(LONG* pan) override {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(device_->mutex);
    *pan = device_->primaryPan;
    return DS_OK;
  }
  HRESULT GetFrequency(DWORD*) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    *status = device_->primaryPlaying ? (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) : 0;
    return DS_OK;
  }
  HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
  // Only looping playback is accepted. The flag set here is what GetStatus reports; Pump keeps the
  // stream running whatever its value.
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    if (!(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    device_->primaryPlaying = true;
    return DS_OK;
  }
  HRESULT Stop() override {
    std::lock_guard lock(device_->mutex);
    device_->primaryPlaying = false;
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    if (!format) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    // Needs at least DSSCL_PRIORITY from SetCooperativeLevel, and this is tested before the format
    // itself.
    if (device_->cooperativeLevel < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (!ValidPcm(*format)) return DSERR_BADFORMAT;
    WAVEFORMATEX f = *format;
    // Derived again instead of trusting the caller's fields: 2 channels at 16 bits make 4 bytes
    // per frame, and at 44100 Hz that is 176400 bytes per second.
    f.nBlockAlign = static_cast<WORD>(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    // The mix runs at its own rate; the primary format is what callers read back.
    device_->primaryFormat = f;
    return DS_OK;
  }
  HRESULT SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    device_->primaryVolume = volume;
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    device_->primaryPan = pan;
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT Restore() override { return DS_OK; }

  // IDirectSound3DListener
  HRESULT GetAllParameters(DS3DLISTENER* params) override {
    if (!params || params->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    *params = device_->listener.pending;
    return DS_OK;
  }
  HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) override {
    // The size is tested first, so the factors are read only from a struct of the expected layout.
    if (!params || params->dwSize != sizeof(DS3DLISTENER) || !ValidListenerValues(*params)) {
      return DSERR_INVALIDPARAM;
    }
    return Change(apply, [&](DS3DLISTENER& l) { l = *params; });
  }
  HRESULT GetPosition(D3DVECTOR* v) override { return Read(v, &DS3DLISTENER::vPosition); }
  HRESULT GetVelocity(D3DVECTOR* v) override { return Read(v, &DS3DLISTENER::vVelocity); }
  // Takes the lock once for both vectors, so front and top come from the same setting.
  HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override {
    if (!front || !top) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    *front = device_->listener.pending.vOrientFront;
    *top = device_->listener.pending.vOrientTop;
    return DS_OK;
  }
  HRESULT GetDistanceFactor(float* f) override { return Read(f, &DS3DLISTENER::flDistanceFactor); }
  HRESULT GetRolloffFactor(float* f) override { return Read(f, &DS3DLISTENER::flRolloffFactor); }
  HRESULT GetDopplerFactor(float* f) override { return Read(f, &DS3DLISTENER::flDopplerFactor); }
  HRESULT SetPosition(float x, float y, float z, DWORD apply) override {
    return Change(apply, [&](DS3DLISTENER& l) { l.vPosition = {x, y, z}; });
  }
  HRESULT SetVelocity(float x, float y, float z, DWORD apply) override {
    return Change(apply, [&](DS3DLISTENER& l) { l.vVelocity = {x, y, z}; });
  }
  HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override {
    return Change(apply, [&](DS3DLISTENER& l) {
      l.vOrientFront = {fx, fy, fz};
      l.vOrientTop = {tx, ty, tz};
    });
  }
  HRESULT SetDistanceFactor(float f, DWORD apply) override {
    // The negated comparison also refuses NaN, which a plain f <= 0 would let through; infinity is
    // caught by the second test.
    if (!(f > 0.0f) || !std::isfinite(f)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](DS3DLISTENER& l) { l.flDistanceFactor = f; });
  }
  HRESULT SetRolloffFactor(float f, DWORD apply) override {
    if (!(f >= DS3D_MINROLLOFFFACTOR && f <= DS3D_MAXROLLOFFFACTOR)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](DS3DLISTENER& l) { l.flRolloffFactor = f; });
  }
  HRESULT SetDopplerFactor(float f, DWORD apply) override {
    if (!(f >= DS3D_MINDOPPLERFACTOR && f <= DS3D_MAXDOPPLERFACTOR)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](DS3DLISTENER& l) { l.flDopplerFactor = f; });
  }
  // Commits the deferred voice settings along with the listener's, as it goes through the device.
  HRESULT CommitDeferredSettings() override {
    std::lock_guard lock(device_->mutex);
    device_->CommitLocked();
    return DS_OK;
  }

 private:
  ~PrimaryBuffer() override = default;

  // Runs the given change on pending and, if immediate, on applied too, so the callable must be
  // safe to run twice and must not move from its captures. Example: a deferred SetPosition
  // followed by an immediate SetDopplerFactor makes only the Doppler factor heard, and the commit
  // later brings in the position.
  template <typename Fn>
  HRESULT Change(DWORD apply, Fn&& change) {
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    change(device_->listener.pending);
    if (apply == DS3D_IMMEDIATE) {
      // Only this setting: earlier deferred ones still wait for the commit.
      change(device_->listener.applied);
      device_->ApplyListenerLocked();
    } else {
      device_->listener.deferred = true;
    }
    return DS_OK;
  }
  // Copies one field, chosen by a member pointer, out of the pending listener under the lock.
  template <typename T>
  HRESULT Read(T* out, T DS3DLISTENER::*field) {
    if (!out) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    *out = device_->listener.pending.*field;
    return DS_OK;
  }

  std::shared_ptr<DeviceState> device_;
  DWORD flags_;
  std::atomic<ULONG> refs_{1};
};

// The object an application gets from DirectSoundCreate8. It holds a share of the device and a
// reference count, and leaves everything else to the state that its buffers share.
class DirectSound8 final : public IDirectSound8 {
 public:
  explicit DirectSound8(std::shared_ptr<DeviceState> device) : device_(std::move(device)) {}

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT QueryInterface(const GUID&, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) override {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    // Accepts two struct sizes, the full description and the shorter kDSBufferDescSize32 one.
    if (!desc || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != kDSBufferDescSize32)) {
      return DSERR_INVALIDPARAM;
    }
    // Each request makes a new object, but all of them work on the same device format, volume and
    // listener; only the flags belong to the single object.
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      constexpr DWORD kRefused = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX |
                                 DSBCAPS_STATIC | DSBCAPS_MUTE3DATMAXDISTANCE;
      // A primary buffer takes no size or format from its description: the format starts at the
      // device default and is changed through SetFormat.
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat || (desc->dwFlags & kRefused)) {
        return DSERR_INVALIDPARAM;
      }
      *buffer = new PrimaryBuffer(device_, desc->dwFlags);
      return DS_OK;
    }
    return detail::CreateSecondary(device_, *desc, buffer);
  }

  HRESULT GetCaps(DSCAPS* caps) override {
    if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    // Clears all but the leading dwSize, which the caller filled in and which has just been
    // checked. Fields not set below therefore report zero.
    std::memset(reinterpret_cast<char*>(caps) + sizeof(DWORD), 0, sizeof(DSCAPS) - sizeof(DWORD));
    // Everything is mixed in software: no hardware buffers, memory or 3D voices.
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                    DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                    DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
  }

  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override {
    if (!original || !duplicate) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    return detail::DuplicateSecondary(device_, original, duplicate);
  }

  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    // The levels are consecutive numbers, so a range test is enough. The window handle is not
    // used.
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex);
    device_->cooperativeLevel = level;
    return DS_OK;
  }

  HRESULT Compact() override { return DS_OK; }

 private:
  ~DirectSound8() override = default;
  std::shared_ptr<DeviceState> device_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

// The output pointer is cleared before the other checks, so a failed call leaves it null. The
// caller owns the one reference on the object returned.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, IUnknown* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (device && !(*device == DS3DALG_DEFAULT)) return DSERR_NODRIVER;  // only the default output exists
  auto state = std::make_shared<DeviceState>();
  // On failure, state goes out of scope and its destructor gives back whatever Start had acquired.
  if (!state->Start()) return DSERR_NODRIVER;
  // Comes before the move below, which leaves state empty.
  detail::RegisterDevice(state);
  *out = new DirectSound8(std::move(state));
  return DS_OK;
}

// Gives the same device as DirectSoundCreate8, with nothing added for EAX.
HRESULT EAXDirectSoundCreate8(const GUID* device, IDirectSound8** out, IUnknown* outer) {
  return DirectSoundCreate8(device, out, outer);
}

// Marks the voices of each live device as lost. The argument replaces any failures left over from
// an earlier call and is stored first, so it is already in force when the buffers go.
void LoseAllBuffersForTesting(int restoreFailures) {
  detail::gRestoreFailures = restoreFailures;
  std::vector<std::shared_ptr<DeviceState>> devices;
  {
    // Under this lock the weak pointers are only turned into strong ones. The device locks come
    // after it is released, and a device whose last owner turns out to be this list is destroyed
    // at the end of the function, outside both locks.
    std::lock_guard lock(detail::gRegistryMutex);
    for (auto& weak : detail::Registry()) {
      if (auto d = weak.lock()) devices.push_back(std::move(d));
    }
  }
  for (auto& d : devices) {
    std::lock_guard lock(d->mutex);
    detail::LoseVoicesLocked(*d);
  }
}

}  // namespace dsound8
