#pragma once
// The menu sounds: "MenuBeep" when the focus moves, "MenuSlider" on page
// changes, "MenuOk" on a confirm. Loaded per menu run; released with all sounds.
#include "menu/menu.h"

class cSound;
extern cSound gMenuBeepSound;
extern cSound gMenuSliderSound;
extern cSound gMenuOkSound;

// 1, or 0 after the error dialog of the sound that failed.
int LoadMenuSounds();
int MenuSoundPlaying(MenuSoundId id);
void PlayMenuSound(MenuSoundId id);
// Each plays its sound unless it is already playing; a panned beep follows
// the virtual cursor across the screen.
void PlayMenuBeep(int pan);
void PlayMenuOk();
void PlayMenuSlider();
