#pragma once
// What the shell and the engine use of sound, CD music and the video codec.
#include <cstddef>
#include <cstdint>

class cCDAudio {
 public:
  void SetDrive(char driveLetter);
  // Opens the CD device and reads up to 100 track lengths: the track count,
  // -1 when the device cannot be opened, -2 when its time format cannot be set.
  int ReadTracks();
  void Play(int track);
  void Update();  // restarts the current track when its length plus 2 s has passed
  void Stop();

  char drive = 0;
};
extern cCDAudio gCDAudio;

// 1 when the drive holds a disc whose track 2 is an audio track.
int IsAudioCD(char driveLetter);

constexpr int kMixerLineCD = 1;
constexpr int kMixerLineWave = 2;
// With -1 returns the current volume, otherwise sets it; -1 on error.
int SetMixerVolume(int volume, int line);

// Sound mode bits.
constexpr std::int32_t kSoundModeMono = 1;
constexpr std::int32_t kSoundMode3D = 2;
constexpr std::int32_t kSoundModeStereo = 4;
constexpr std::int32_t kSoundVirtualizationFull = 0x08;
constexpr std::int32_t kSoundVirtualizationLight = 0x10;
constexpr std::int32_t kSoundVirtualizationNone = 0x20;
constexpr std::int32_t kSoundSoftwareMixing = 0x200;

// 3D capability bits of Probe3DSupport.
constexpr int kSound3DVirtualization = 1;
constexpr int kSound3DHardware = 2;

// Category volumes in the order of the config keys PlayerCarSound ... MenuSound.
enum SoundCategory {
  kSoundPlayerCar,
  kSoundEnemyCar,
  kSoundTrafficCar,
  kSoundTrafficHorn,
  kSoundCop,
  kSoundEnviroment,
  kSoundHit,
  kSoundSignal,
  kSoundSpeech,
  kSoundMenu,
  kSoundCategoryCount
};

class cSoundInterface {
 public:
  int Init();  // device at 22050 Hz, 16 bit, stereo, and the notification thread; 1 on success
  int Probe3DSupport();
  void Shutdown();
  int LoadLevelSounds();
  void StartLevelSounds();
  void ReleaseAllSounds();
  void CommitDeferredSettings();
  void Update3DSounds(float frameTime);

  // Settings the start-up copies from config.ini.
  std::int32_t hardwareOn = 0;
  std::int32_t savedHardwareOn = 0;  // kept by the editor start for the editor to restore
  std::int32_t soundMode = kSoundModeStereo;
  std::int32_t masterVolume = 32768;
  std::int32_t categoryVolume[kSoundCategoryCount] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
  std::int32_t cdVolume = 32768;
  std::int32_t quality = 2;
  std::int32_t audioLog = 0;
};
extern cSoundInterface gSoundInterface;

// A set of sounds of which one plays per hit.
class cMultiSound {
 public:
  std::int32_t count = 0;
};
// The collision sound sets an object type's "sound" key names: "baum",
// "plastik", "holz", "metall". Loaded by cSoundInterface::LoadLevelSounds.
extern cMultiSound gTreeSounds;
extern cMultiSound gPlasticSounds;
extern cMultiSound gWoodSounds;
extern cMultiSound gMetalSounds;

class cVideoScreen {
 public:
  // Starts the full-screen video or still and sets gLoopMode to 2; 0 when it cannot start.
  int Start(const char* name, int flags);
  void SetTimeout(float seconds);
  void End();
  // One frame; sets gLeaveAttractLoop on a key and posts WM_QUIT once faded out.
  void Frame();
};
extern cVideoScreen gVideoScreen;

// Picture decoder of the VISION codec; mode 2 is R5G6B5 output, 0x8000 the
// fast routines. `_init_vision` returns 0, or -1 for an unsupported mode.
// `_decode_picture` reads at most `available` bytes of the picture (its
// header's size is not trusted) and returns that size, or -1 for a malformed
// picture or one cut short.
int _init_vision(int outputMode);
int _decode_picture(const std::uint8_t* picture, std::size_t available, void* destination, int rowLength, int,
                    int, int, int);
// Hands the picture decoder to the engine for the 16-bit VIS textures.
void InstallVisionDecoder();

// ADPCM sound of the movies: build the difference table once, then decode
// `n` samples per channel of a block (channels 2 = stereo, else mono).
void _init_audio_decoder();
void _decompress_audio(const std::uint8_t* source, std::int16_t* destination, int channels, int n);
