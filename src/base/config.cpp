/*
 * Loads config.ini as text, turns it into typed settings and writes changed text back. A table
 * names each key's section, form, default and place in ConfigSettings, and ReadConfigSettings
 * walks it to fill the fields. Edits go to the loaded text in gConfigIni and not to gConfig:
 * ReadConfigIni has to come first, then SetConfigValue as often as needed, then WriteConfigIni,
 * which also drops the text, so the next round of edits starts with a new load. The rest derives
 * from the settings what the renderer works with: the device set-up, returned by value, and the
 * culling distances, kept in globals.
 */
#include "base/config.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/crt.h"
#include "core/report.h"
#include "platform/win32/file.h"

// Its data pointer doubles as the sign that a file is loaded; SetConfigValue and WriteConfigIni
// return 0 without it.
cParseText gConfigIni;
ConfigSettings gConfig;
E3D_device_properties gDeviceCaps;
E3D_device_settings gDeviceSettings;
CullDistances gCullDistances;
// The square of 500000, the same value UpdateViewDistances sets, so it already holds before the
// first call.
float gFarDistanceSq = 2.5e11f;

namespace {

// Expands to two initialisers, offset and size. The field's type is lost here, so nothing checks
// that a row's form fits its field.
#define CONFIG_FIELD(name) \
  std::uint32_t(offsetof(ConfigSettings, name)), std::uint32_t(sizeof(ConfigSettings::name))

constexpr const char* kSettings = "Settings";
constexpr const char* kInitialize = "Initialize";

// True when config.ini on disk holds exactly these bytes; a file that cannot
// be read counts as different.
bool ConfigIniHolds(const std::uint8_t* bytes, std::uint32_t size) {
  win32::HANDLE h = win32::CreateFile("config.ini", win32::GENERIC_READ, win32::FILE_SHARE_READ, nullptr,
                                      win32::OPEN_EXISTING, 0, nullptr);
  if (h == win32::INVALID_HANDLE_VALUE) return false;
  win32::DWORD high = 0;
  // A different length settles it without reading. The high half has to be 0, or a file of 4 GB
  // and more could match by its low half.
  bool same = win32::GetFileSize(h, &high) == size && high == 0;
  // Two empty contents are already equal here and need no read.
  if (same && size > 0) {
    std::vector<std::uint8_t> disk(size);
    win32::DWORD read = 0;
    // A short read counts as different, so that the unread rest of the buffer is never taken for
    // file content.
    same = win32::ReadFile(h, disk.data(), size, &read, nullptr) && read == size &&
           std::memcmp(disk.data(), bytes, size) == 0;
  }
  win32::CloseHandle(h);
  return same;
}

}  // namespace

// The form decides how ReadKey writes to the field: text needs a char array, kFloat a float,
// kResolution three 32-bit integers in a row, the other number forms one. A null default is read
// as an empty text. CDAudioTrack has no field because it may occur several times; ReadCDAudioTrack
// fetches its lines. The key texts are matched against the file, so even an oddly spelled one
// cannot be changed without losing the values stored under it.
const ConfigKey kConfigKeys[] = {
    {kSettings, "Logfile", ConfigForm::kText, "-", CONFIG_FIELD(Logfile)},
    {kSettings, "MainMenu", ConfigForm::kText, "STANDARD", CONFIG_FIELD(MainMenu)},
    {kSettings, "useOccluders", ConfigForm::kFirstChar, "1", CONFIG_FIELD(useOccluders)},
    {kSettings, "showOccluders", ConfigForm::kDecimal, "0", CONFIG_FIELD(showOccluders)},
    {kSettings, "SkyBox", ConfigForm::kDecimal, "1", CONFIG_FIELD(SkyBox)},
    {kSettings, "allowVideos", ConfigForm::kDecimal, "0", CONFIG_FIELD(allowVideos)},
    {kSettings, "allowReplay", ConfigForm::kDecimal, "0", CONFIG_FIELD(allowReplay)},
    {kSettings, "AudioLog", ConfigForm::kDecimal, "0", CONFIG_FIELD(AudioLog)},
    {kSettings, "EditorTrafficCarsActive", ConfigForm::kFirstChar, "0",
     CONFIG_FIELD(EditorTrafficCarsActive)},
    {kSettings, "EditorPhysicsActive", ConfigForm::kFirstChar, "0", CONFIG_FIELD(EditorPhysicsActive)},
    {kSettings, "AdrelDemoAllowTnL", ConfigForm::kDecimal, "0", CONFIG_FIELD(AdrelDemoAllowTnL)},
    {kSettings, "AdrelDemoAllowFps", ConfigForm::kDecimal, "0", CONFIG_FIELD(AdrelDemoAllowFps)},
    {kSettings, "AdrelDemoAllowPolysPerSecond", ConfigForm::kDecimal, "0",
     CONFIG_FIELD(AdrelDemoAllowPolysPerSecond)},
    {kSettings, "AdrelDemoAutoSwitchTime", ConfigForm::kFloat, "20.0", CONFIG_FIELD(AdrelDemoAutoSwitchTime)},
    {kSettings, "AdrelDemoNoSSEFPUSwitch", ConfigForm::kDecimal, "0", CONFIG_FIELD(AdrelDemoNoSSEFPUSwitch)},
    {kSettings, "FastLoad", ConfigForm::kFirstChar, "0", CONFIG_FIELD(FastLoad)},
    {kSettings, "XRayMode", ConfigForm::kDecimal, "0", CONFIG_FIELD(XRayMode)},
    {kSettings, "UseLibraries", ConfigForm::kDecimal, "1", CONFIG_FIELD(UseLibraries)},
    {kSettings, "RecordDirectory", ConfigForm::kText, "", CONFIG_FIELD(RecordDirectory)},
    {kSettings, "ProtokollTextureFile", ConfigForm::kText, "", CONFIG_FIELD(ProtokollTextureFile)},
    {kSettings, "copyUsedTexturesFromPath", ConfigForm::kText, "", CONFIG_FIELD(copyUsedTexturesFromPath)},
    {kSettings, "recordPlayerPath", ConfigForm::kText, "", CONFIG_FIELD(recordPlayerPath)},
    {kSettings, "InitMode", ConfigForm::kText, "GAME", CONFIG_FIELD(InitMode)},
    {kSettings, "ActivateTests", ConfigForm::kFirstChar, "0", CONFIG_FIELD(ActivateTests)},
    {kSettings, "ActivateCheatDebugKeys", ConfigForm::kFirstChar, "0", CONFIG_FIELD(ActivateCheatDebugKeys)},
    {kSettings, "ActivateGameCheat", ConfigForm::kFirstChar, "0", CONFIG_FIELD(ActivateGameCheat)},
    {kSettings, "TempGameResolution", ConfigForm::kText, "-", CONFIG_FIELD(TempGameResolution)},
    {kSettings, "TempEditorResolution", ConfigForm::kText, "-", CONFIG_FIELD(TempEditorResolution)},
    {kSettings, "DemoLoop", ConfigForm::kDecimal, "0", CONFIG_FIELD(DemoLoop)},
    {kSettings, "Level", ConfigForm::kText, "TEST", CONFIG_FIELD(Level)},
    {kSettings, "Mission", ConfigForm::kText, "", CONFIG_FIELD(Mission)},
    {kSettings, "Chapter", ConfigForm::kDecimal, "0", CONFIG_FIELD(Chapter)},

    {kInitialize, "CDAudio", ConfigForm::kDecimal, "0", CONFIG_FIELD(CDAudio)},
    {kInitialize, "CDAudioTrack", ConfigForm::kRepeated, nullptr, 0, 0},
    {kInitialize, "gfxHardware", ConfigForm::kDecimal, "2", CONFIG_FIELD(gfxHardware)},
    {kInitialize, "Windowed", ConfigForm::kFirstChar, "1", CONFIG_FIELD(Windowed)},
    {kInitialize, "AspectRatio", ConfigForm::kFloat, "0.7", CONFIG_FIELD(AspectRatio)},
    {kInitialize, "textureCompression", ConfigForm::kFirstChar, "0", CONFIG_FIELD(textureCompression)},
    {kInitialize, "textureDetail", ConfigForm::kDecimal, "0", CONFIG_FIELD(textureDetail)},
    {kInitialize, "DynamicLighting", ConfigForm::kDecimal, "0", CONFIG_FIELD(DynamicLighting)},
    {kInitialize, "Resolution", ConfigForm::kResolution, "1024x768x16", CONFIG_FIELD(Resolution)},
    {kInitialize, "ViewingDistance", ConfigForm::kFloat, "900000", CONFIG_FIELD(ViewingDistance)},
    {kInitialize, "MiscViewDistance", ConfigForm::kFloat, "600000", CONFIG_FIELD(MiscViewDistance)},
    {kInitialize, "CarViewDistance", ConfigForm::kFloat, "550000", CONFIG_FIELD(CarViewDistance)},
    {kInitialize, "ManViewDistance", ConfigForm::kFloat, "400000", CONFIG_FIELD(ManViewDistance)},
    {kInitialize, "EffectViewDistance", ConfigForm::kFloat, "400000", CONFIG_FIELD(EffectViewDistance)},
    {kInitialize, "GlowViewDistance", ConfigForm::kFloat, "400000", CONFIG_FIELD(GlowViewDistance)},
    {kInitialize, "EnviromentDetail", ConfigForm::kDecimal, "4", CONFIG_FIELD(EnviromentDetail)},
    {kInitialize, "DrivingAidMode", ConfigForm::kDecimal, "1", CONFIG_FIELD(DrivingAidMode)},
    {kInitialize, "RotatingMapMode", ConfigForm::kDecimal, "1", CONFIG_FIELD(RotatingMapMode)},
    {kInitialize, "PlayerCamera", ConfigForm::kDecimal, "inside", CONFIG_FIELD(PlayerCamera)},
    {kInitialize, "InitSoundHardware", ConfigForm::kOnOff, "OFF", CONFIG_FIELD(InitSoundHardware)},
    {kInitialize, "PlaySound", ConfigForm::kPlaySound, nullptr, CONFIG_FIELD(PlaySound)},
    {kInitialize, "MasterSound", ConfigForm::kDecimalPresent, "32768", CONFIG_FIELD(MasterSound)},
    {kInitialize, "PlayerCarSound", ConfigForm::kDecimalPresent, "100", CONFIG_FIELD(PlayerCarSound)},
    {kInitialize, "EnemyCarSound", ConfigForm::kDecimalPresent, "100", CONFIG_FIELD(EnemyCarSound)},
    {kInitialize, "TrafficCarSound", ConfigForm::kDecimalPresent, "100", CONFIG_FIELD(TrafficCarSound)},
    {kInitialize, "TrafficHornSound", ConfigForm::kDecimalPresent, "100", CONFIG_FIELD(TrafficHornSound)},
    {kInitialize, "CopSound", ConfigForm::kDecimalPresent, "100", CONFIG_FIELD(CopSound)},
    {kInitialize, "EnviromentSound", ConfigForm::kDecimalPresent, "100", CONFIG_FIELD(EnviromentSound)},
    {kInitialize, "HitSound", ConfigForm::kDecimalPresent, "100", CONFIG_FIELD(HitSound)},
    {kInitialize, "SignalSound", ConfigForm::kDecimalPresent, "100", CONFIG_FIELD(SignalSound)},
    {kInitialize, "SpeechSound", ConfigForm::kDecimalPresent, "100", CONFIG_FIELD(SpeechSound)},
    {kInitialize, "MenuSound", ConfigForm::kDecimalPresent, "100", CONFIG_FIELD(MenuSound)},
    {kInitialize, "CDAudioSound", ConfigForm::kDecimalPresent, "32768", CONFIG_FIELD(CDAudioSound)},
    {kInitialize, "Soundquality", ConfigForm::kDecimal, "2", CONFIG_FIELD(Soundquality)},
    {kInitialize, "headupTextSpeechMode", ConfigForm::kDecimal, "0", CONFIG_FIELD(headupTextSpeechMode)},
    {kInitialize, "enemySpeech", ConfigForm::kDecimal, "0", CONFIG_FIELD(enemySpeech)},
    {kInitialize, "3DSoundVirtualization", ConfigForm::kVirtualization, "NO",
     CONFIG_FIELD(SoundVirtualization)},
    {kInitialize, "SoundMixing", ConfigForm::kSoftware, "Hardware", CONFIG_FIELD(SoundMixing)},
    {kInitialize, "Language", ConfigForm::kText, nullptr, CONFIG_FIELD(Language)},
    {kInitialize, "LastSelectedPlayer", ConfigForm::kText, "-", CONFIG_FIELD(LastSelectedPlayer)},
    {kInitialize, "LastMPName", ConfigForm::kText, "-", CONFIG_FIELD(LastMPName)},
};
const int kConfigKeyCount = int(sizeof kConfigKeys / sizeof kConfigKeys[0]);

#undef CONFIG_FIELD

// Ignores case and returns a pointer into the static table, or null for an unknown key. The
// section is not compared, so a key name must stay unique across both sections.
const ConfigKey* FindConfigKey(const char* key) {
  for (const ConfigKey& k : kConfigKeys)
    if (crt::stricmp(k.key, key) == 0) return &k;
  return nullptr;
}

namespace {

// Converts one value and stores it at the row's offset. The value is the file's text or the row's
// default; a result of 1 is what the forms below take as "the key is in the file".
void ReadKey(cParseText& ini, const ConfigKey& k, ConfigSettings& s) {
  char value[kParseLineSize];
  const int found = ini.ReadScriptWinStyle(k.section, 0, k.key, 0, k.defaultText ? k.defaultText : "", value);
  auto* field = reinterpret_cast<unsigned char*>(&s) + k.offset;
  auto* number = reinterpret_cast<std::int32_t*>(field);
  switch (k.form) {
    case ConfigForm::kText: {
      char* text = reinterpret_cast<char*>(field);
      std::strncpy(text, value, k.size - 1);
      // strncpy sets no end mark when the text fills the field, so the last byte is set by hand
      // and a longer text is cut.
      text[k.size - 1] = '\0';
      break;
    }
    case ConfigForm::kDecimal:
      // A text that is no number leaves the field as it was. PlayerCamera's default "inside" is
      // such a case.
      crt::sscanf(value, "%ld", number);
      break;
    // Looks at the first character alone: "1" and "10" give 1, while "yes" and an empty value give
    // 0.
    case ConfigForm::kFirstChar:
      *number = value[0] == '1' ? 1 : 0;
      break;
    case ConfigForm::kFloat:
      crt::sscanf(value, "%f", reinterpret_cast<float*>(field));
      break;
    case ConfigForm::kResolution:
      // "1024x768x16" fills three neighbouring integers with 1024, 768 and 16. With "800x600" the
      // third keeps its earlier value.
      crt::sscanf(value, "%ldx%ldx%ld", number, number + 1, number + 2);
      break;
    case ConfigForm::kOnOff:
      *number = crt::stricmp(value, "ON") == 0 ? 1 : 0;
      break;
    case ConfigForm::kDecimalPresent:
      // The default in the table is not stored: if the key is missing, the field keeps what it
      // held before.
      if (found == 1) crt::sscanf(value, "%ld", number);
      break;
    case ConfigForm::kPlaySound:
      // The file's 0, 1 and 2 are stored as 1, 4 and 2. Another value, or a missing key, leaves
      // the field alone.
      if (found == 1) *number = value[0] == '0' ? 1 : value[0] == '1' ? 4 : value[0] == '2' ? 2 : *number;
      break;
    // An unknown word gives -1, which is none of the three codes. The text itself is kept as well,
    // in a field that the table does not mention.
    case ConfigForm::kVirtualization:
      *number = crt::stricmp(value, "NO") == 0      ? 0x20
                : crt::stricmp(value, "LIGHT") == 0 ? 0x10
                : crt::stricmp(value, "FULL") == 0  ? 0x08
                                                    : -1;
      std::strncpy(s.SoundVirtualizationText, value, sizeof s.SoundVirtualizationText - 1);
      s.SoundVirtualizationText[sizeof s.SoundVirtualizationText - 1] = '\0';
      break;
    case ConfigForm::kSoftware:
      *number = crt::stricmp(value, "Software") == 0 ? 1 : 0;
      break;
    case ConfigForm::kRepeated:
      break;
  }
}

}  // namespace

// The structure is not cleared first. Fields whose form can skip the store keep the caller's
// values, so s should be initialised before the call.
void ReadConfigSettings(cParseText& ini, ConfigSettings& s) {
  for (const ConfigKey& k : kConfigKeys) {
    // These two values may hold blanks and tabs: "=" alone splits their lines.
    const bool blanksAllowed =
        crt::stricmp(k.key, "LastSelectedPlayer") == 0 || crt::stricmp(k.key, "LastMPName") == 0;
    char saved[kParseSetSize];
    // The parser's own set is about to be overwritten, so a copy is needed to restore it. If it
    // were not restored, the keys that follow would be split at "=" alone.
    std::memcpy(saved, ini.keyDelimiters, sizeof saved);
    if (blanksAllowed) ini.SetKeyDelimiters("=");
    ReadKey(ini, k, s);
    if (blanksAllowed) ini.SetKeyDelimiters(saved);
  }
  char value[kParseLineSize];
  // Reads three keys again just for the result. The stored text cannot tell a "-" written in the
  // file from the default "-".
  s.LogfilePresent = ini.ReadScriptWinStyle(kSettings, 0, "Logfile", 0, "-", value) == 1;
  s.MainMenuPresent = ini.ReadScriptWinStyle(kSettings, 0, "MainMenu", 0, "STANDARD", value) == 1;
  s.LanguagePresent = ini.ReadScriptWinStyle(kInitialize, 0, "Language", 0, "", value) == 1;
}

// Reads the CDAudioTrack line chosen by index and splits it at the first comma: "Song,5" gives the
// name "Song" and track 5. Returns 0 if there is no such line, leaving name and track untouched,
// so a caller can count the index up until then.
int ReadCDAudioTrack(cParseText& ini, int index, char (&name)[32], std::int32_t& track) {
  char value[kParseLineSize];
  if (ini.ReadScriptWinStyle(kInitialize, 0, "CDAudioTrack", index, "", value) != 1) return 0;
  const char* comma = std::strchr(value, ',');
  const std::size_t n = comma ? std::size_t(comma - value) : std::strlen(value);
  // At most 31 characters are kept, which leaves room for the end mark.
  const std::size_t kept = n < sizeof name - 1 ? n : sizeof name - 1;
  std::memcpy(name, value, kept);
  name[kept] = '\0';
  // Stays 0 when there is no comma or no number after it.
  track = 0;
  if (comma) crt::sscanf(comma + 1, "%ld", &track);
  return 1;
}

// Sets the delimiters before loading. A blank or tab ends a key here, which is why
// ReadConfigSettings switches sets for the two player names.
int ReadConfigIni() {
  gConfigIni.SetDelimiters(" \t\r\n;");
  gConfigIni.SetKeyDelimiters("=\t ");
  return gConfigIni.ReadFile("config.ini", int(kConfigIniCapacity), 0);
}

// Changes the loaded text, not the file and not gConfig. Returns 0 if nothing is loaded or the
// replacement fails; after a failure the earlier edits are gone too, and the file has to be loaded
// again.
int SetConfigValue(const char* key, const char* text) {
  if (!gConfigIni.data) return 0;
  if (gConfigIni.ReplaceValue(key, text)) return 1;
  // From here on nothing is written back: the file keeps its old content.
  gConfigIni.FreeBuffer();
  return 0;
}

int WriteConfigIni() {
  if (!gConfigIni.data) return 0;
  // Nothing changed: the file is left alone (its time, and a read-only file without a failure).
  const int written =
      ConfigIniHolds(gConfigIni.data.get(), gConfigIni.size) ? 1 : gConfigIni.WriteFile("config.ini");
  // Freed whether or not the write succeeded, so a failed write cannot simply be repeated.
  gConfigIni.FreeBuffer();
  return written;
}

// Picks at most one way of processing vertices. gfxHardware is an upper limit, not a choice: 3
// allows hardware T&L, 2 SSE, 1 3DNow, and 0 none of them. With 3 on a machine that lacks T&L but
// has SSE, SSE is taken; with 2, T&L stays off even where the card has it.
E3D_device_settings ChooseDeviceSettings(const E3D_device_properties& caps, int width, int height, int bits,
                                         int fullScreen, int gfxHardware, const ConfigSettings& settings) {
  // Starts from zero, so the flags not picked below stay off.
  E3D_device_settings d{};
  if (caps.has_hw_tnl && gfxHardware >= 3)
    d.use_hw_tnl = 1;
  else if (caps.has_sse && gfxHardware >= 2)
    d.use_sse = 1;
  else if (caps.has_3dnow && gfxHardware >= 1)
    d.use_3dnow = 1;
  d.dynamic_lighting = settings.DynamicLighting != 0 ? 1 : 0;
  d.occlusion = settings.useOccluders;
  // Size, depth and gfxHardware come from the parameters; the fields of the same meaning in
  // settings are not looked at.
  d.width = width;
  d.height = height;
  d.bits = bits;
  d.fullscreen = fullScreen ? 1 : 0;
  d.texture_detail = settings.textureDetail;
  return d;
}

// Has to run again after the view distances in gConfig change, as the results are stored. Squares
// can be compared with a squared distance, which saves the root for each object.
void UpdateViewDistances() {
  const ConfigSettings& s = gConfig;
  CullDistances& c = gCullDistances;
  c.miscSq = s.MiscViewDistance * s.MiscViewDistance;
  c.carSq = s.CarViewDistance * s.CarViewDistance;
  c.manSq = s.ManViewDistance * s.ManViewDistance;
  c.effectSq = s.EffectViewDistance * s.EffectViewDistance;
  c.glowSq = s.GlowViewDistance * s.GlowViewDistance;
  // Two closer limits for cars, at 40 and 15 percent of the distance: 550000 gives 220000 and
  // 82500, kept as 4.84e10 and about 6.8e9.
  c.carNearSq = (0.4f * s.CarViewDistance) * (0.4f * s.CarViewDistance);
  c.carNearestSq = (0.15f * s.CarViewDistance) * (0.15f * s.CarViewDistance);
  c.misc = s.MiscViewDistance;
  c.car = s.CarViewDistance;
  // Fixed, and not taken from the ViewingDistance setting.
  c.far = 500000.0f;
  gFarDistanceSq = c.far * c.far;
}
