/*
 * Runs the game's sound on top of the device layer: it opens the device, loads waves into sounds,
 * moves the 3D listener and takes everything down again. Init creates the device, then the
 * listener if 3D is on, then the notification thread; Shutdown goes the opposite way. Loading
 * checks a wave, translates the game's flags into DirectSound's and puts the finished sound into
 * loadedSounds, the list that volume updates and bulk release walk. hardwareOn and SoundModeFlags
 * decide how much of this happens, and a load skipped because of them counts as success. Listener
 * moves are deferred until CommitDeferredSettings.
 */
#include "media/sound_interface.h"

#include <cmath>
#include <cstring>

#include "core/crt.h"
#include "core/report.h"
#include "core/utils.h"
#include "media/level_sounds.h"
#include "media/sound.h"
#include "media/sound_device.h"
#include "media/speech.h"
#include "platform/win32/window.h"

using namespace dsound8;

cSoundInterface gSoundInterface;

namespace {

constexpr DWORD kPrimaryChannels = 2;
constexpr DWORD kPrimaryRate = 22050;
constexpr DWORD kPrimaryBits = 16;
constexpr float kDistanceFactor = 0.001f;  // game units are millimetres, DirectSound's metres
constexpr float kStillSpeed = 500.0f;      // mm/s; slower counts as standing still
// A whole number of 2-byte samples, 64 of them; the probe is created but not played, so the length
// hardly matters.
constexpr DWORD kProbeBytes = 128;

void AppendCapabilities(const DSCAPS& caps, const char* heading) {
  AppendLog(kAudioLogFile, "%s", heading);
  AppendLog(kAudioLogFile, "flags:");
  static const struct {
    DWORD flag;
    const char* name;
  } kFlags[] = {
      {DSCAPS_CONTINUOUSRATE, "DSCAPS_CONTINUOUSRATE"}, {DSCAPS_EMULDRIVER, "DSCAPS_EMULDRIVER"},
      {DSCAPS_PRIMARY16BIT, "DSCAPS_PRIMARY16BIT"},     {DSCAPS_PRIMARY8BIT, "DSCAPS_PRIMARY8BIT"},
      {DSCAPS_PRIMARYMONO, "DSCAPS_PRIMARYMONO"},       {DSCAPS_PRIMARYSTEREO, "DSCAPS_PRIMARYSTEREO"},
      {DSCAPS_SECONDARY16BIT, "DSCAPS_SECONDARY16BIT"}, {DSCAPS_SECONDARY8BIT, "DSCAPS_SECONDARY8BIT"},
      {DSCAPS_SECONDARYMONO, "DSCAPS_SECONDARYMONO"},   {DSCAPS_SECONDARYSTEREO, "DSCAPS_SECONDARYSTEREO"}};
  for (const auto& f : kFlags)
    if (caps.dwFlags & f.flag) AppendLog(kAudioLogFile, "- %s", f.name);
  // This table is built from caps on each call and so cannot be static like the one above.
  const struct {
    const char* format;
    DWORD value;
  } kNumbers[] = {{"dwMinSecondarySampleRate: %ld", caps.dwMinSecondarySampleRate},
                  {"dwMaxSecondarySampleRate: %ld", caps.dwMaxSecondarySampleRate},
                  {"dwPrimaryBuffers: %ld", caps.dwPrimaryBuffers},
                  {"dwMaxHwMixingAllBuffers: %ld", caps.dwMaxHwMixingAllBuffers},
                  {"dwMaxHwMixingStaticBuffers: %ld", caps.dwMaxHwMixingStaticBuffers},
                  {"dwMaxHwMixingStreamingBuffers: %ld", caps.dwMaxHwMixingStreamingBuffers},
                  {"dwFreeHwMixingAllBuffers: %ld", caps.dwFreeHwMixingAllBuffers},
                  {"dwFreeHwMixingStaticBuffers: %ld", caps.dwFreeHwMixingStaticBuffers},
                  {"dwFreeHwMixingStreamingBuffers: %ld", caps.dwFreeHwMixingStreamingBuffers},
                  {"dwMaxHw3DAllBuffers: %ld", caps.dwMaxHw3DAllBuffers},
                  {"dwMaxHw3DStaticBuffers: %ld", caps.dwMaxHw3DStaticBuffers},
                  {"dwMaxHw3DStreamingBuffers: %ld", caps.dwMaxHw3DStreamingBuffers},
                  {"dwFreeHw3DAllBuffers: %ld", caps.dwFreeHw3DAllBuffers},
                  {"dwFreeHw3DStaticBuffers: %ld", caps.dwFreeHw3DStaticBuffers},
                  {"dwFreeHw3DStreamingBuffers: %ld", caps.dwFreeHw3DStreamingBuffers},
                  {"dwTotalHwMemBytes: %ld", caps.dwTotalHwMemBytes},
                  {"dwFreeHwMemBytes: %ld", caps.dwFreeHwMemBytes},
                  {"dwMaxContigFreeHwMemBytes: %ld", caps.dwMaxContigFreeHwMemBytes},
                  {"dwUnlockTransferRateHwBuffers: %ld", caps.dwUnlockTransferRateHwBuffers},
                  {"dwPlayCpuOverheadSwBuffers: %ld", caps.dwPlayCpuOverheadSwBuffers},
                  {"dwReserved1: %ld", caps.dwReserved1},
                  {"dwReserved2: %ld", caps.dwReserved2}};
  // The table text is itself the format string, so a new row needs exactly one number conversion.
  for (const auto& n : kNumbers) AppendLog(kAudioLogFile, n.format, int(n.value));
  AppendLog(kAudioLogFile, "---- AUDIO Capabilites End ----");
}

// The 3D algorithm the mode asks for.
const GUID& Algorithm(std::int32_t flags) {
  // The order is the priority: with several bits set, full beats light and light beats none. The
  // results refer to global GUIDs, so the loader may keep their address.
  if (flags & kSoundVirtualizationFull) return DS3DALG_HRTF_FULL;
  if (flags & kSoundVirtualizationLight) return DS3DALG_HRTF_LIGHT;
  if (flags & kSoundVirtualizationNone) return DS3DALG_NO_VIRTUALIZATION;
  return DS3DALG_DEFAULT;
}

}  // namespace

namespace {
// Sounds are globals of several units: one ending after the interface at
// exit finds it gone.
bool gInterfaceGone = false;
}  // namespace

cSoundInterface::cSoundInterface() = default;
cSoundInterface::~cSoundInterface() {
  // Nothing may outlive the device at exit; Shutdown has normally done this.
  for (int i = 0; i < loadedSounds.count; ++i) loadedSounds.data[i]->Release();
  loadedSounds.count = 0;
  if (listener != nullptr) listener->Release();
  listener = nullptr;
  // A plain bool has no destructor and can still be read after this object is gone; from here on
  // ForgetSound returns without touching the list.
  gInterfaceGone = true;
}

// The list is compacted in place and keeps its order: forgetting a in [a, b, a, c] leaves [b, c].
// A sound that is not listed changes nothing.
void cSoundInterface::ForgetSound(cSound* sound) {
  if (gInterfaceGone) return;
  int kept = 0;
  for (int i = 0; i < loadedSounds.count; ++i)
    if (loadedSounds.data[i] != sound) loadedSounds.data[kept++] = loadedSounds.data[i];
  loadedSounds.count = kept;
}

bool cSoundInterface::EffectsActive() const {
  return hardwareOn != 0 && (SoundModeFlags & kSoundEffectsOff) == 0;
}

// The place in the table is the index, so reordering the entries changes what callers get. The
// pointer leads to the member itself and can be used to change it; an index out of range gives
// null.
std::int32_t* cSoundInterface::Category(int index) {
  std::int32_t* categories[kSoundCategoryCount] = {
      &PlayerCarSound,  &EnemyCarSound, &TrafficCarSound, &TrafficHornSound, &CopSound,
      &EnviromentSound, &HitSound,      &SignalSound,     &SpeechSound,      &MenuSound};
  return index >= 0 && index < kSoundCategoryCount ? categories[index] : nullptr;
}

int cSoundInterface::Init() {
  // Sound that is switched off is no failure, so the caller gets 1.
  if (hardwareOn == 0) return 1;
  device = std::make_unique<cSoundDevice>();
  // The result is not tested here; the pointer is. A device that refused the level or the primary
  // format is kept and used.
  device->Open(win32::GetActiveWindow(), DSSCL_EXCLUSIVE, kPrimaryChannels, kPrimaryRate, kPrimaryBits);
  // Without a device every later load would fail with a box of its own:
  // sound stays off for the run instead.
  if (device->device == nullptr) {
    device.reset();
    return 0;
  }
  // Failing here or at the listener returns 0 before the thread is started, while the device stays
  // until Shutdown.
  if (AudioLog != 0 && !LogCapabilities("---- AUDIO Capabilites Begin ---")) return 0;
  if ((SoundModeFlags & kSoundMode3D) && listener == nullptr && !CreateListener()) return 0;
  return StartNotificationThread();
}

int cSoundInterface::LogCapabilities(const char* heading) {
  DSCAPS caps{};
  // GetCaps rejects a structure whose size is not filled in.
  caps.dwSize = sizeof caps;
  if (!device || device->device == nullptr || FAILED(device->device->GetCaps(&caps))) return 0;
  AppendCapabilities(caps, heading);
  return 1;
}

// Having nothing to do, because 3D is off or the listener exists, also counts as success, so
// repeated calls do no harm.
int cSoundInterface::CreateListener() {
  if ((SoundModeFlags & kSoundMode3D) == 0 || listener != nullptr) return 1;
  if (!device || FAILED(device->GetListener(&listener)) || listener == nullptr) {
    listener = nullptr;
    return 0;
  }
  listenerParams = {};
  listenerParams.dwSize = sizeof listenerParams;
  // The defaults are read first so that only the distance factor changes. listenerParams then
  // stays as the local copy that SetListener sends whole each time.
  listener->GetAllParameters(&listenerParams);
  // A position of 2500 units becomes 2500 * 0.001 = 2.5 metres.
  listenerParams.flDistanceFactor = kDistanceFactor;
  listener->SetAllParameters(&listenerParams, DS3D_IMMEDIATE);
  return 1;
}

// Returns -1 when no answer can be had, else a set of bits that may be 0. The test is to create a
// small silent 3D buffer with the most demanding algorithm and see what DirectSound made of it.
int cSoundInterface::Probe3DSupport() {
  if (!device || device->device == nullptr) return -1;
  static std::uint8_t silence[kProbeBytes] = {};
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 22050;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  // 22050 samples of 2 bytes each.
  format.nAvgBytesPerSec = 44100;
  std::unique_ptr<cSoundBuffers> probe;
  const HRESULT hr = device->CreateFromMemory(&probe, silence, kProbeBytes, &format,
                                              DSBCAPS_CTRL3D | DSBCAPS_STATIC, DS3DALG_HRTF_FULL, 1);
  if (FAILED(hr) || !probe) return -1;
  // DS_NO_VIRTUALIZATION is a success code: the buffer exists, but without the algorithm asked
  // for. That is why FAILED alone would not be enough.
  int support = hr != DS_NO_VIRTUALIZATION ? kSound3DVirtualization : 0;
  DSBCAPS caps{};
  caps.dwSize = sizeof caps;
  // The creation flags name no location, so the buffer's own caps tell whether it landed in
  // hardware.
  if (IDirectSoundBuffer* b = probe->GetBuffer(0);
      b != nullptr && SUCCEEDED(b->GetCaps(&caps)) && (caps.dwFlags & DSBCAPS_LOCHARDWARE))
    support |= kSound3DHardware;
  probe->StopAll();
  return support;
}

int cSoundInterface::LoadSoundFile(const char* name, cSound* sound, int n, std::int32_t* category,
                                   std::int32_t loadFlags, int carFolder) {
  char folder[kPathSize];
  // Car sounds lie in a subfolder; the result has to end in a separator, as the file name is
  // appended directly.
  crt::snprintf(folder, sizeof folder, "%s%s", soundPath, carFolder ? "cars\\" : "");
  return LoadSoundFileFrom(folder, name, sound, n, category, loadFlags);
}

int cSoundInterface::LoadSoundFileFrom(const char* folder, const char* name, cSound* sound, int n,
                                       std::int32_t* category, std::int32_t loadFlags) {
  // With effects off, a sound carrying kSoundLoadWhileOff is loaded all the same; with hardwareOn
  // 0 not even that one is. A skipped sound is left as it was.
  if (hardwareOn == 0 || ((SoundModeFlags & kSoundEffectsOff) && (loadFlags & kSoundLoadWhileOff) == 0))
    return 1;
  if (sound == nullptr) {
    ErrorDialog("cSoundInterface::LoadSoundFile sound ptr is NULL");
    return 0;
  }
  // A sound may be loaded again with another wave: its old buffers go first, and so does its list
  // entry, or the push at the end would list it twice.
  sound->Release();
  ForgetSound(sound);
  char path[kPathSize];
  const int length = crt::snprintf(path, sizeof path, "%s%s.wav", folder, name);
  std::strncpy(sound->name, name, sizeof sound->name - 1);
  // strncpy writes no terminator when the name fills the field.
  sound->name[sizeof sound->name - 1] = '\0';

  // This reader only inspects the format; the device opens the file again with a reader of its
  // own.
  cWaveReader wave;
  // snprintf returns the length the full path would have, so a value equal to the array size
  // already means a cut path.
  if (length < 0 || length >= int(sizeof path) || FAILED(wave.Open(path, cWaveReader::kModeRead)) ||
      wave.format == nullptr) {
    ErrorDialog("cSoundInterface::LoadSoundFile Couldn't load Sound '%s'", name);
    return 0;
  }
  // The check applies to every load, also to sounds that do not ask for 3D.
  if (wave.format->nChannels >= 2) {
    ErrorDialog("cSoundInterface::LoadSoundFile Wave file must be mono for 3D control.");
    return 0;
  }
  if (wave.format->wFormatTag != WAVE_FORMAT_PCM) {
    ErrorDialog("cSoundInterface::LoadSoundFile Wave file must be PCM for 3D control.");
    return 0;
  }
  wave.Close();
  // The per-channel arrays of the sound are indexed up to n - 1 below, so n is limited before they
  // are touched. Values below 1 are raised to 1, since the device refuses them.
  if (n > kMaxSoundChannels) {
    ErrorDialog("cSoundInterface::LoadSoundFile To many Buffers for WaveFile %s.", name);
    return 0;
  }
  if (n < 1) n = 1;

  // The game's load flags are other bits than DirectSound's: translated one by one.
  DWORD caps = 0;
  const GUID* algorithm = &DS3DALG_DEFAULT;
  if (loadFlags & kSoundMode3D) {
    // The mute flag silences a sound beyond its maximum distance, where DirectSound would
    // otherwise hold it at its lowest level. If both mode bits are set, 3D wins.
    caps = DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
    algorithm = &Algorithm(loadFlags);
  } else if (loadFlags & kSoundMode2D) {
    caps = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;
  }
  // The 2D mode brings volume and pan control by itself, so the separate bits are accepted only
  // for sounds with neither mode.
  if ((loadFlags & (kSoundMode3D | kSoundMode2D)) && (loadFlags & (kSoundLoadVolume | kSoundLoadPan))) {
    ErrorDialog("cSoundInterface::LoadSoundFile 3D Sound doesnt work with Volume and Pan Control");
    return 0;
  }
  if (loadFlags & kSoundLoadVolume) caps |= DSBCAPS_CTRLVOLUME;
  if (loadFlags & kSoundLoadPan) caps |= DSBCAPS_CTRLPAN;
  caps |= (loadFlags & kSoundSoftwareMixing) ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC;
  if (loadFlags & kSoundLoadFrequency) caps |= DSBCAPS_CTRLFREQUENCY;

  // A missing 3D algorithm does not end up here: it is reported as a success and the sound loads
  // without it.
  if (!device || FAILED(device->CreateFromFile(&sound->buffers, path, caps, *algorithm, n))) {
    sound->buffers.reset();
    ErrorDialog("cSoundInterface::LoadSoundFile Error failed to Create Soundeffect");
    return 0;
  }
  sound->flags = loadFlags;
  // The pointer is kept, not the number behind it, so it must stay valid as long as the sound uses
  // it.
  sound->category = category;
  sound->channelCount = n;
  if (loadFlags & kSoundMode3D) {
    // Each duplicate has a 3D interface and parameters of its own, so channels can be placed
    // separately.
    for (int c = 0; c < n; ++c) {
      if (FAILED(sound->buffers->Get3DBufferInterface(c, &sound->buffer3D[c])) ||
          sound->buffer3D[c] == nullptr) {
        sound->Release();
        ErrorDialog("cSoundInterface::LoadSoundFile Error Get3DBufferInterface");
        return 0;
      }
      sound->params[c] = {};
      sound->params[c].dwSize = sizeof(DS3DBUFFER);
      sound->buffer3D[c]->GetAllParameters(&sound->params[c]);
      // Normal mode takes positions in world space, the same space SetListener uses, not relative
      // to the listener.
      sound->params[c].dwMode = DS3DMODE_NORMAL;
      sound->buffer3D[c]->SetAllParameters(&sound->params[c], DS3D_IMMEDIATE);
    }
  }
  // A new sound is silent until its factor is set.
  for (int c = 0; c < n; ++c) {
    sound->volumeFactor[c] = 0.0f;
    sound->UpdateVolume(c);
  }
  // The buffers hold the wave now: its file is no longer needed.
  if (sound->buffers->reader) sound->buffers->reader->Close();
  // Only a fully loaded sound is listed, so UpdateVolumes does not meet one whose load failed
  // halfway.
  loadedSounds.Push(sound);
  return 1;
}

void cSoundInterface::SetRolloff(float a) {
  if ((SoundModeFlags & kSoundMode3D) && listener != nullptr) {
    // The scale runs backwards: a = 0 gives 10, 0.9 gives about 1 and 1 gives 0. Values outside
    // are held to DirectSound's range of 0 to 10, so a = -0.5 yields 15 and becomes 10.
    float factor = (1.0f - a) * 10.0f;
    factor = factor < 0.0f ? 0.0f : factor > 10.0f ? 10.0f : factor;
    // The copy has to follow, or the next SetListener would send the old factor again.
    listenerParams.flRolloffFactor = factor;
    listener->SetRolloffFactor(factor, DS3D_IMMEDIATE);
  }
  // The value is kept as given, unclamped, even when there is no listener.
  rolloff = a;
}

void cSoundInterface::SetListener(const cVector& p, const cVector& v, const cVector& f, const cVector& t) {
  if (!EffectsActive()) return;
  const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Velocity feeds the Doppler effect, so slow drift is dropped: (300, 0, 300) has a speed of
  // about 424 and becomes zero, while (300, 0, 400) is exactly 500 and stays.
  const cVector velocity = speed < kStillSpeed ? cVector{0.0f, 0.0f, 0.0f} : v;
  if ((SoundModeFlags & kSoundMode3D) && listener != nullptr) {
    listenerParams.vPosition = {p.x, p.y, p.z};
    listenerParams.vVelocity = {velocity.x, velocity.y, velocity.z};
    listenerParams.vOrientFront = {f.x, f.y, f.z};
    listenerParams.vOrientTop = {t.x, t.y, t.z};
    // Deferred, so that this and other deferred 3D changes take effect together at one commit
    // instead of being recalculated one by one.
    listener->SetAllParameters(&listenerParams, DS3D_DEFERRED);
  }
  listenerPosition = p;
  // This is the cross product t x f: with t = (0, 1, 0) and f = (0, 0, 1) it gives (1, 0, 0).
  // Swapping the factors would flip it to the left side. Its length is 1 only if t and f are
  // perpendicular unit vectors.
  listenerRight = {t.y * f.z - t.z * f.y, t.z * f.x - t.x * f.z, t.x * f.y - t.y * f.x};
}

void cSoundInterface::CommitDeferredSettings() {
  if (listener != nullptr) listener->CommitDeferredSettings();
}

void cSoundInterface::UpdateVolumes() {
  // Only channel 0 of each sound is refreshed here, whereas loading goes through all channels.
  for (int i = 0; i < loadedSounds.count; ++i) loadedSounds.data[i]->UpdateVolume(0);
}

void cSoundInterface::ReleaseAllSounds() {
  for (int i = 0; i < loadedSounds.count; ++i) loadedSounds.data[i]->Release();
  // The list only points to the sounds: they stay with their owners and can be loaded again.
  loadedSounds.count = 0;
  // The preloaded speech lived in those sounds.
  ForgetPreloadedSpeech();
  gEngineSoundGroup = -1;
}

void cSoundInterface::Shutdown() {
  if (hardwareOn == 0) return;
  // The thread ends first, so nothing it may touch is released under it.
  StopNotificationThread();
  ReleaseStreamBuffer();
  ReleaseAllSounds();
  if (listener != nullptr) listener->Release();
  // Cleared so that the destructor, which runs later, does not release the listener a second time.
  listener = nullptr;
  // The device goes last, after the buffers and the listener that were made from it.
  device.reset();
}
