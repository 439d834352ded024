#pragma once
// The sound system of the game, `gSoundInterface`: the DirectSound device,
// the 3D listener, every loaded cSound, the mode flags and the volume
// settings of config.ini. Built empty; Init once at start, sounds loaded per
// menu, video screen and level and released in bulk, Shutdown once at exit.
// Main thread only.
#include <cstdint>
#include <memory>

#include "core/containers.h"
#include "core/math.h"
#include "platform/dsound8/dsound8_types.h"

class cSound;
class cSoundDevice;
namespace dsound8 {
class IDirectSound3DListener;
}

// SoundModeFlags; the same bits are the load flags of LoadSoundFile.
constexpr std::int32_t kSoundEffectsOff = 0x1;          // PlaySound 0: every cSound operation returns at once
constexpr std::int32_t kSoundMode3D = 0x2;              // PlaySound 2: 3D buffers placed by DirectSound
constexpr std::int32_t kSoundMode2D = 0x4;              // PlaySound 1: volume and pan by the 2D model
constexpr std::int32_t kSoundVirtualizationFull = 0x8;  // 3DSoundVirtualization FULL
constexpr std::int32_t kSoundVirtualizationLight = 0x10;
constexpr std::int32_t kSoundVirtualizationNone = 0x20;
constexpr std::int32_t kSoundLoadFrequency = 0x40;
constexpr std::int32_t kSoundLoadVolume = 0x80;
constexpr std::int32_t kSoundLoadPan = 0x100;
constexpr std::int32_t kSoundSoftwareMixing = 0x200;
constexpr std::int32_t kSoundLoadWhileOff = 0x800;

// Probe3DSupport's bits.
constexpr int kSound3DVirtualization = 1;
constexpr int kSound3DHardware = 2;

class cSoundInterface {
 public:
  cSoundInterface();
  ~cSoundInterface();

  // 1 also when sound is off. Opens the device (22050 Hz, 16 bit, stereo),
  // the listener in 3D mode, and starts the notification thread.
  int Init();
  // kSound3DVirtualization | kSound3DHardware, or -1 without a test buffer.
  int Probe3DSupport();
  int CreateListener();
  // Appends the device's capabilities to audiolog.txt under the heading; 0 without them.
  int LogCapabilities(const char* heading);
  // name without folder and extension; carFolder 1 looks in "cars\". 1 on
  // success, 0 after an error box.
  int LoadSoundFile(const char* name, cSound* sound, int channels, std::int32_t* category,
                    std::int32_t loadFlags, int carFolder);
  // The same from another folder (the speech's).
  int LoadSoundFileFrom(const char* folder, const char* name, cSound* sound, int channels,
                        std::int32_t* category, std::int32_t loadFlags);
  void SetRolloff(float rolloff);
  void SetListener(const cVector& position, const cVector& velocity, const cVector& front,
                   const cVector& top);
  void CommitDeferredSettings();
  void UpdateVolumes();
  void ReleaseAllSounds();
  // Takes a sound that ends off the loaded list.
  void ForgetSound(cSound* sound);
  void Shutdown();
  // The level's sounds (media/level_sounds.h).
  int LoadLevelSounds();
  void StartLevelSounds();
  void Update3DSounds(float frameTime);

  // 1 while sound is on and effects are not switched off.
  bool EffectsActive() const;
  std::int32_t* Category(int index);

  std::unique_ptr<cSoundDevice> device;
  dsound8::IDirectSound3DListener* listener = nullptr;
  dsound8::DS3DLISTENER listenerParams = {};
  // The 2D model's listener.
  cVector listenerRight = {1.0f, 0.0f, 0.0f};
  cVector listenerPosition = {};
  float rolloff = 0.0f;
  cGrowArray<cSound*> loadedSounds;
  std::int32_t firstFrame = 0;
  float ambientCountdown = 0.0f;

  std::int32_t SoundModeFlags = 0;
  std::int32_t MasterSound = 32768;  // wave-line mixer volume 0..65535
  // The ten category volumes in percent, in config.ini's order.
  std::int32_t PlayerCarSound = 100;
  std::int32_t EnemyCarSound = 100;
  std::int32_t TrafficCarSound = 100;
  std::int32_t TrafficHornSound = 100;
  std::int32_t CopSound = 100;
  std::int32_t EnviromentSound = 100;
  std::int32_t HitSound = 100;
  std::int32_t SignalSound = 100;
  std::int32_t SpeechSound = 100;
  std::int32_t MenuSound = 100;
  std::int32_t CDAudioSound = 32768;  // CD-line mixer volume 0..65535
  std::int32_t Soundquality = 2;

  // The sound switch: 1 when config.ini's InitSoundHardware is "ON".
  std::int32_t hardwareOn = 0;
  std::int32_t savedHardwareOn = 0;  // kept by the editor start for the editor to restore
  std::int32_t AudioLog = 0;
  // The media paths of the sounds and the speech (folders ending in a
  // backslash); the start-up points them at the game's paths.
  const char* soundPath = "";
  const char* speechPath = "";
};
extern cSoundInterface gSoundInterface;

constexpr int kSoundCategoryCount = 10;
constexpr const char* kAudioLogFile = "audiolog.txt";
