// The menu's three sounds: a focus beep panned to the cursor, the page-change
// slide and the confirm.
#include "menu/menu_sounds.h"

#include "core/report.h"
#include "media/sound.h"
#include "media/sound_interface.h"
#include "menu/menu.h"

// Loads the three menu sounds from one table and plays them on request. LoadMenuSounds has to run
// before anything is heard. The beep, confirm and slide functions first ask MenuSoundPlaying, so a
// sound still running isn't started again, while PlayMenuSound makes no such check.
cSound gMenuBeepSound;
cSound gMenuSliderSound;
cSound gMenuOkSound;

namespace {

constexpr int kMenuSoundCategory = 9;

struct MenuSoundInfo {
  const char* name;
  cSound* sound;
  std::int32_t loadFlags;
  float volume;
};

const MenuSoundInfo kMenuSounds[] = {
    {"MenuBeep", &gMenuBeepSound, kSoundLoadWhileOff | kSoundLoadVolume | kSoundLoadPan, 1.0f},
    {"MenuSlider", &gMenuSliderSound, kSoundLoadWhileOff | kSoundLoadVolume, 1.0f},
    {"MenuOk", &gMenuOkSound, kSoundLoadWhileOff | kSoundLoadVolume, 0.9f},
};

// The id is used directly as the row number, so the table must keep the order of MenuSoundId.
cSound& SoundOf(MenuSoundId id) { return *kMenuSounds[id].sound; }

}  // namespace

int LoadMenuSounds() {
  for (const MenuSoundInfo& info : kMenuSounds) {
    // The first failure ends the loading; sounds loaded before it stay loaded.
    if (!gSoundInterface.LoadSoundFile(info.name, info.sound, 1, gSoundInterface.Category(kMenuSoundCategory),
                                       info.loadFlags, 0)) {
      ErrorDialog("LoadSoundFile:: Couldnt load %s sound", info.name);
      return 0;
    }
    if (info.sound->Loaded()) info.sound->SetVolumeFactor(0, info.volume);
  }
  return 1;
}

int MenuSoundPlaying(MenuSoundId id) {
  cSound& sound = SoundOf(id);
  return sound.Loaded() && sound.IsPlaying(0);
}

void PlayMenuSound(MenuSoundId id) {
  cSound& sound = SoundOf(id);
  // Before the sounds are loaded (or with sound off) the menu is silent.
  if (sound.Loaded()) sound.Play(0, 0);
}

void PlayMenuBeep(int pan) {
  if (MenuSoundPlaying(kMenuBeep)) return;
  // Maps the cursor to a pan from -1 to 1 across 640 units: 0 gives -1, 320 gives 0 and 480 gives
  // 0.5.
  if (pan && gMenuBeepSound.Loaded()) gMenuBeepSound.SetPan(0, float(gMenu.cursorX - 320) * 0.003125f);
  PlayMenuSound(kMenuBeep);
}

void PlayMenuOk() {
  if (!MenuSoundPlaying(kMenuOk)) PlayMenuSound(kMenuOk);
}

void PlayMenuSlider() {
  if (!MenuSoundPlaying(kMenuSlider)) PlayMenuSound(kMenuSlider);
}

int cMenuOutlet::SoundPlaying(MenuSoundId id) { return MenuSoundPlaying(id); }
void cMenuOutlet::PlaySound(MenuSoundId id) { PlayMenuSound(id); }
