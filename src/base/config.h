#pragma once
// config.ini: the key table with the forms and defaults the program reads,
// the settings read from it, the write-back of single values for the options
// pages, and the operations that turn settings into engine state.
#include <cstdint>

#include "core/parse_text.h"
#include "engine/e3d.h"

constexpr std::uint32_t kConfigIniCapacity = 32768;

// The config parser; delimiters " \t\r\n;", key delimiters "=\t ". Between
// ReadConfigIni and WriteConfigIni it holds the file for the write-back.
extern cParseText gConfigIni;

// Reads "config.ini" from disk (never from a library) with room for 32768 bytes; 1 on success.
int ReadConfigIni();
// Replaces the value of the key (a whole key at the start of a line) with the
// text, which carries its own "=". 1 when replaced. A missing key, or a text
// that would not fit, releases the buffer and gives 0; every later call and
// WriteConfigIni then give 0 too and config.ini stays as it was. A writer
// therefore reports its first 0 once and stops.
int SetConfigValue(const char* key, const char* text);
// Replaces config.ini with the buffer (through a temporary file) and releases
// the buffer; 1 when written or when the file already holds the buffer's
// bytes (then it is not touched), 0 (config.ini untouched) otherwise.
int WriteConfigIni();

// ---- the key table ----

enum class ConfigForm : std::uint8_t {
  kText,            // copied
  kDecimal,         // "%ld"; text that does not start with a number leaves the value
  kFirstChar,       // 1 when the first character is '1'
  kFloat,           // "%f"
  kResolution,      // "%ldx%ldx%ld"; parts that do not parse keep theirs
  kOnOff,           // 1 for "ON" in any case
  kDecimalPresent,  // "%ld", only when the key is there
  kPlaySound,       // first char, only when there: '0' 1, '1' 4, '2' 2
  kVirtualization,  // "NO" 0x20, "LIGHT" 0x10, "FULL" 0x08, any other -1
  kSoftware,        // 1 for "Software" in any case
  kRepeated,        // every occurrence while present (CDAudioTrack)
};

struct ConfigKey {
  const char* section;
  const char* key;
  ConfigForm form;
  const char* defaultText;  // null: none
  // Where ReadConfigSettings puts the value in ConfigSettings (bytes; the size of a text field).
  std::uint32_t offset;
  std::uint32_t size;
};

extern const ConfigKey kConfigKeys[];
extern const int kConfigKeyCount;
const ConfigKey* FindConfigKey(const char* key);

// ---- the settings ----

struct ConfigSettings {
  // [Settings]
  char Logfile[32] = "-";
  std::int32_t LogfilePresent = 0;  // the last-step log is on
  char MainMenu[36] = "STANDARD";
  std::int32_t MainMenuPresent = 0;  // the main menu loop runs, else the direct start
  std::int32_t useOccluders = 1;
  std::int32_t showOccluders = 0;
  std::int32_t SkyBox = 1;
  std::int32_t allowVideos = 0;
  std::int32_t allowReplay = 0;
  std::int32_t AudioLog = 0;
  std::int32_t EditorTrafficCarsActive = 0;
  std::int32_t EditorPhysicsActive = 0;
  std::int32_t AdrelDemoAllowTnL = 0;
  std::int32_t AdrelDemoAllowFps = 0;
  std::int32_t AdrelDemoAllowPolysPerSecond = 0;
  float AdrelDemoAutoSwitchTime = 20.0f;
  std::int32_t AdrelDemoNoSSEFPUSwitch = 0;
  std::int32_t FastLoad = 0;
  std::int32_t XRayMode = 0;
  std::int32_t UseLibraries = 1;
  char RecordDirectory[260] = "";
  char ProtokollTextureFile[260] = "";
  char copyUsedTexturesFromPath[260] = "";
  char recordPlayerPath[260] = "";
  char InitMode[32] = "GAME";
  std::int32_t ActivateTests = 0;
  std::int32_t ActivateCheatDebugKeys = 0;
  std::int32_t ActivateGameCheat = 0;
  char TempGameResolution[128] = "-";
  char TempEditorResolution[128] = "-";
  std::int32_t DemoLoop = 0;
  char Level[32] = "TEST";
  char Mission[32] = "";
  std::int32_t Chapter = 0;
  // [Initialize]
  std::int32_t CDAudio = 0;
  std::int32_t gfxHardware = 2;
  std::int32_t Windowed = 1;
  float AspectRatio = 0.7f;
  std::int32_t textureCompression = 0;
  std::int32_t textureDetail = 0;
  std::int32_t DynamicLighting = 0;
  std::int32_t Resolution[3] = {1024, 768, 16};  // width, height, bits
  // Millimetres. The culling distances default to the view preset that goes with
  // the default far plane.
  float ViewingDistance = 900000.0f;
  float MiscViewDistance = 600000.0f;
  float CarViewDistance = 550000.0f;
  float ManViewDistance = 400000.0f;
  float EffectViewDistance = 400000.0f;
  float GlowViewDistance = 400000.0f;
  std::int32_t EnviromentDetail = 4;
  std::int32_t DrivingAidMode = 1;
  std::int32_t RotatingMapMode = 1;
  std::int32_t PlayerCamera = 0;
  std::int32_t InitSoundHardware = 0;
  std::int32_t PlaySound = 0;  // the sound mode it selects; 0 when the key is absent
  std::int32_t MasterSound = 32768;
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
  std::int32_t CDAudioSound = 32768;
  std::int32_t Soundquality = 2;
  std::int32_t headupTextSpeechMode = 0;
  std::int32_t enemySpeech = 0;
  std::int32_t SoundVirtualization = 0x20;  // -1: a value the program refuses
  char SoundVirtualizationText[32] = "NO";
  std::int32_t SoundMixing = 0;  // 1: software mixing (sound mode bit 0x200)
  char Language[32] = "";
  std::int32_t LanguagePresent = 0;   // required: start-up ends without it
  char LastSelectedPlayer[32] = "-";  // read with "=" as the only key delimiter
  char LastMPName[32] = "-";
};

extern ConfigSettings gConfig;

// Every key of the table (except the repeated CDAudioTrack) into the settings,
// which keep their values where the forms say so.
void ReadConfigSettings(cParseText& ini, ConfigSettings& settings);

// The index-th CDAudioTrack of [Initialize]: "name,track"; 1 when present.
int ReadCDAudioTrack(cParseText& ini, int index, char (&name)[32], std::int32_t& track);

// ---- engine state from the settings ----

extern E3D_device_properties gDeviceCaps;
extern E3D_device_settings gDeviceSettings;

// The device settings for the capabilities: the vertex path is the highest
// that both the device or processor offers and gfxHardware allows (3 hardware
// T&L, 2 SSE, 1 3DNow!, 0 FPU).
E3D_device_settings ChooseDeviceSettings(const E3D_device_properties& caps, int width, int height, int bits,
                                         int fullScreen, int gfxHardware, const ConfigSettings& settings);
// 1 when the engine took the settings; 0 when it refused or gave no properties.
int Engine_Set_Device_Properties(int width, int height, int bits, int fullScreen, int gfxHardware);
int Engine_Set_Texture_Detail(int level);
// "%ldx%ldx%ld": width, height, bits; 1 when the engine switched to it.
int Engine_Change_Resolution(const char* text);

// Culling distances of the level's drawing, from the view-distance settings.
struct CullDistances {
  float miscSq, carSq, manSq, effectSq, glowSq;
  float carNearSq;     // (0.4 x car)^2: the nearer car detail level
  float carNearestSq;  // (0.15 x car)^2
  float misc, car;     // unsquared
  float far;           // fixed 500000
};
extern CullDistances gCullDistances;
extern float gFarDistanceSq;  // 2.5e11
void UpdateViewDistances();
