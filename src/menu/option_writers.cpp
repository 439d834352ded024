// The options pages' write-back into config.ini: each writer replaces its
// keys' values in the config buffer; the caller reads and writes the file.
#include <cmath>
#include <cstdio>

#include "base/config.h"
#include "base/input.h"
#include "base/mapper.h"
#include "core/report.h"
#include "media/sound_interface.h"
#include "menu/menu.h"
#include "world/game.h"

namespace {

// Saves the current settings in config.ini by reading the file into the gConfigIni buffer,
// replacing values there and writing the buffer back. WriteOptionsBack does this around a list of
// writers: WriteAllOptions hands it all five, WritePageOptions the one that belongs to a page. The
// writers change nothing but the buffer, so they have to run between ReadConfigIni and
// WriteConfigIni. WriteLastPlayer makes the same round trip by itself for a single key.
constexpr const char* kMissingKey = "%s nicht in config.ini gefunden";
constexpr const char* kMissingGraphicsKey = "Eintrag %s nicht gefunden";

// The first missing key releases the buffer (SetConfigValue): that key is
// reported once and every key after it, in this writer or the next, is
// skipped quietly, so the player sees one message and config.ini stays whole.
bool SetKey(const char* key, const char* text, const char* missing = kMissingKey) {
  if (!gConfigIni.data) return false;
  if (SetConfigValue(key, text)) return true;
  ErrorDialog(missing, key);
  return false;
}

bool SetNumber(const char* key, long value, const char* missing = kMissingKey) {
  char text[32];
  // The equals sign is part of the text handed to SetConfigValue, so the value 1 goes in as "=1".
  // Texts built elsewhere for SetKey start with it too.
  std::snprintf(text, sizeof text, "=%ld", value);
  return SetKey(key, text, missing);
}

// The file holds whole numbers for the view distances, so a fraction is lost on saving: 2.4 is
// written as 2.
long Nearest(float value) { return std::lround(value); }

}  // namespace

void cMenu::WriteGraphicsConfig() {
  const E3D_device_settings& d = gDeviceSettings;
  // The highest mode that is switched on wins: with both use_sse and use_3dnow set and no hardware
  // transform, 2 is written.
  const long hardware = d.use_hw_tnl ? 3 : d.use_sse ? 2 : d.use_3dnow ? 1 : 0;
  char text[64];
  if (!SetNumber("gfxHardware", hardware, kMissingGraphicsKey)) return;
  // The key has the opposite sense of the device flag, so fullscreen is stored as 0.
  if (!SetNumber("Windowed", d.fullscreen ? 0 : 1, kMissingGraphicsKey)) return;
  if (!SetNumber("DynamicLighting", gConfig.DynamicLighting, kMissingGraphicsKey)) return;
  // Two decimals are kept: a ratio of 1.3333 is written as "=1.33".
  std::snprintf(text, sizeof text, "=%3.2f", double(gConfig.AspectRatio));
  if (!SetKey("AspectRatio", text, kMissingGraphicsKey)) return;
  if (!SetNumber("textureCompression", gConfig.textureCompression, kMissingGraphicsKey)) return;
  if (!SetNumber("textureDetail", gConfig.textureDetail, kMissingGraphicsKey)) return;
  // Width, height and colour depth share one key, for example "=1024x768x32".
  std::snprintf(text, sizeof text, "=%ldx%ldx%ld", long(d.width), long(d.height), long(d.bits));
  SetKey("Resolution", text, kMissingGraphicsKey);
}

void cMenu::WriteViewConfig() {
  const ConfigSettings& c = gConfig;
  const struct {
    const char* key;
    long value;
  } keys[] = {
      {"ViewingDistance", Nearest(c.ViewingDistance)},       {"MiscViewDistance", Nearest(c.MiscViewDistance)},
      {"CarViewDistance", Nearest(c.CarViewDistance)},       {"ManViewDistance", Nearest(c.ManViewDistance)},
      {"EffectViewDistance", Nearest(c.EffectViewDistance)}, {"GlowViewDistance", Nearest(c.GlowViewDistance)},
      {"EnviromentDetail", c.EnviromentDetail},
  };
  for (const auto& k : keys)
    if (!SetNumber(k.key, k.value)) return;
}

void cMenu::WriteSoundConfig() {
  const cSoundInterface& s = gSoundInterface;
  const std::int32_t mode = s.SoundModeFlags;
  const struct {
    const char* key;
    long value;
  } numbers[] = {
      {"PlayerCarSound", s.PlayerCarSound},
      {"EnemyCarSound", s.EnemyCarSound},
      {"TrafficCarSound", s.TrafficCarSound},
      {"TrafficHornSound", s.TrafficHornSound},
      {"CopSound", s.CopSound},
      {"EnviromentSound", s.EnviromentSound},
      {"HitSound", s.HitSound},
      {"SignalSound", s.SignalSound},
      {"MenuSound", s.MenuSound},
      {"MasterSound", s.MasterSound},
      {"CDAudioSound", s.CDAudioSound},
      {"Soundquality", s.Soundquality},
      {"headupTextSpeechMode", Game.headupTextSpeechMode},
      {"enemySpeech", gConfig.enemySpeech},
  };
  for (const auto& k : numbers)
    if (!SetNumber(k.key, k.value)) return;
  if (!SetKey("SoundMixing", (mode & kSoundSoftwareMixing) ? "=Software" : "=HardWare")) return;
  // Effects switched off take precedence over the 3D flag: 0 is off, 2 is 3D and 1 is everything
  // else.
  const long play = (mode & kSoundEffectsOff) ? 0 : (mode & kSoundMode3D) ? 2 : 1;
  if (!SetNumber("PlaySound", play)) return;
  if (!SetNumber("CDAudio", gConfig.CDAudio)) return;
  // The NONE flag is tested before LIGHT; with neither set the value is FULL.
  const char* virtualization = (mode & kSoundVirtualizationNone)    ? "=NO"
                               : (mode & kSoundVirtualizationLight) ? "=LIGHT"
                                                                    : "=FULL";
  SetKey("3DSoundVirtualization", virtualization);
}

void cMenu::WriteControlsConfig() {
  char key[64], text[64];
  for (int a = 0; a < kMapperActions; ++a) {
    for (int slot = 0; slot < kMapperSlots; ++slot) {
      const MapperSlot& m = gMapper.actions[a].slots[slot];
      // The key is the action's name followed directly by the slot number, so each action has one
      // entry per slot.
      std::snprintf(key, sizeof key, "%s%ld", cMapper::kActionNames[a], long(slot));
      // An unbound slot is still written, as a dash; skipping it would leave the old binding in
      // the file.
      if (!m.bound) {
        std::snprintf(text, sizeof text, "=-");
      } else if (slot == 0) {
        // A key index outside the table cannot be named: it is written unbound rather than as garbage.
        if (m.number >= 0 && m.number < kKeyCount) std::snprintf(text, sizeof text, "=%s", gKeyNames[m.number]);
        else std::snprintf(text, sizeof text, "=-");
      } else if (m.part >= 0 && m.part < cMapper::kPartCount) {
        // Slots above 0 hold joystick bindings, written as the part's name and a number. A part
        // outside the name table becomes a dash.
        std::snprintf(text, sizeof text, "=%s,%ld", cMapper::kPartNames[m.part], long(m.number));
      } else {
        std::snprintf(text, sizeof text, "=-");
      }
      if (!SetKey(key, text)) return;
    }
  }
  for (int j = 0; j < kMaxJoysticks; ++j) {
    // Six axes are written for every joystick index, whether or not a stick is connected. So
    // config.ini needs all keys from Joy0Axe0 on, and one missing key drops the whole save.
    for (int x = 0; x < 6; ++x) {
      const JoystickAxis& axis = JoystickState[j].axes[x];
      std::snprintf(key, sizeof key, "Joy%ldAxe%ld", long(j), long(x));
      std::snprintf(text, sizeof text, "=%ld,%ld", long(axis.deadZone), long(axis.saturation));
      if (!SetKey(key, text)) return;
    }
  }
}

void cMenu::WriteGameplayConfig() {
  if (!SetNumber("DrivingAidMode", Game.DrivingAidMode)) return;
  if (!SetNumber("PlayerCamera", Game.PlayerCamera)) return;
  SetNumber("RotatingMapMode", Game.RotatingMapMode);
}

namespace {

int WriteOptionsBack(void (cMenu::*const* writers)(), int count) {
  if (!ReadConfigIni()) {
    ErrorDialog(
        "config.ini kann nicht ge\xF6"
        "ffnet werden");
    return 0;
  }
  // The writers return no result. After a failure the remaining ones still run, but SetKey finds
  // no buffer and they change nothing.
  for (int i = 0; i < count; ++i) (gMenu.*writers[i])();
  // A missing key has been reported and released the buffer: config.ini keeps what it had.
  if (!gConfigIni.data) return 0;
  if (!WriteConfigIni()) {
    ErrorDialog("\xC4nderungen k\xF6nnen nicht in config.ini geschrieben werden");
    return 0;
  }
  return 1;
}

}  // namespace

int WriteAllOptions() {
  static void (cMenu::*const writers[])() = {&cMenu::WriteGraphicsConfig, &cMenu::WriteViewConfig,
                                             &cMenu::WriteSoundConfig, &cMenu::WriteControlsConfig,
                                             &cMenu::WriteGameplayConfig};
  // The count must match the number of writers in the array above.
  return WriteOptionsBack(writers, 5);
}

int WritePageOptions(std::int32_t page) {
  void (cMenu::*writer)() = nullptr;
  switch (page) {
    case kPageGraphics: writer = &cMenu::WriteGraphicsConfig; break;
    case kPageView: writer = &cMenu::WriteViewConfig; break;
    case kPageSound: writer = &cMenu::WriteSoundConfig; break;
    case kPageKeys: writer = &cMenu::WriteControlsConfig; break;
    case kPageGameplay: writer = &cMenu::WriteGameplayConfig; break;
    // A page without options of its own counts as saved, and the file isn't touched.
    default: return 1;
  }
  // The address of the single pointer serves as an array of one writer.
  return WriteOptionsBack(&writer, 1);
}

int cMenu::WriteLastPlayer(const char* name) {
  if (!ReadConfigIni()) {
    ErrorDialog(
        "config.ini kann nicht ge\xF6"
        "ffnet werden");
    return 0;
  }
  char text[48];
  // The buffer takes the equals sign and up to 46 characters of the name; a longer name is cut. A
  // null name leaves the equals sign alone.
  std::snprintf(text, sizeof text, "=%s", name != nullptr ? name : "");
  // Calls SetConfigValue directly instead of SetKey, so that this save shows its own message. The
  // return on failure comes before WriteConfigIni and leaves the file as it was.
  if (!SetConfigValue("LastSelectedPlayer", text)) {
    ErrorDialog("LastPlayer kann nicht in config.ini geschrieben werden");
    return 0;
  }
  if (!WriteConfigIni()) {
    ErrorDialog("\xC4nderungen k\xF6nnen nicht in config.ini geschrieben werden");
    return 0;
  }
  return 1;
}
