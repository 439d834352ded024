// The menu sounds on the loopback device: loading, volumes, the cursor pan
// and the rule that a playing sound is not started over.
#include "menu/menu_sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "media/sound_rig.h"

namespace {

using sound_test::Dialogs;
using sound_test::Rendered;

// Writes the sound files it needs as short test tones, loads them through LoadMenuSounds and
// judges playback by the peaks of the rendered left and right channels. The sounds and their
// interface are global, so a test that has called LoadMenuSounds ends by releasing them, and the
// teardown centres the cursor again because the beep's pan follows it.
class MenuSounds : public sound_test::SoundRig {
 protected:
  void WriteAll() {
    for (const char* name : {"MenuBeep", "MenuSlider", "MenuOk"}) Wav(std::string("Sound/") + name + ".wav", Tone());
  }
  static std::vector<std::int16_t> Tone() {
    std::vector<std::int16_t> s(sound_test::kRate / 4);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::int16_t(8000 * std::sin(double(i) * 0.2));
    return s;
  }
  // Takes absolute values, so a negative swing counts too; an empty buffer gives 0.
  static float Peak(const std::vector<float>& v) {
    float p = 0;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
  }
  void TearDown() override {
    gMenu.cursorX = 320;
    SoundRig::TearDown();
  }
};

TEST_F(MenuSounds, AMissingSoundNamesItselfAndFailsTheLoad) {
  // WriteAll is not used here: leaving MenuOk.wav out is what makes the load fail.
  Wav("Sound/MenuBeep.wav", Tone());
  Wav("Sound/MenuSlider.wav", Tone());
  EXPECT_EQ(LoadMenuSounds(), 0);
  EXPECT_TRUE(SawDialog("LoadSoundFile:: Couldnt load MenuOk sound")) << AllDialogs();
  gSoundInterface.ReleaseAllSounds();
}

TEST_F(MenuSounds, TheyLoadEvenWithEffectsOffButStaySilent) {
  WriteAll();
  gSoundInterface.SoundModeFlags |= kSoundEffectsOff;
  ASSERT_EQ(LoadMenuSounds(), 1);
  EXPECT_TRUE(gMenuBeepSound.Loaded() && gMenuSliderSound.Loaded() && gMenuOkSound.Loaded());
  PlayMenuOk();
  // Compared with exactly 0, so even a faint trace of the tone would fail.
  EXPECT_EQ(Peak(Render(2000).left), 0.0f);
  gSoundInterface.ReleaseAllSounds();
}

TEST_F(MenuSounds, TheBeepPansToTheCursorAndAPlayingSoundIsNotRestarted) {
  WriteAll();
  ASSERT_EQ(LoadMenuSounds(), 1);
  gMenu.cursorX = 640;  // the right edge: full right
  PlayMenuBeep(1);
  EXPECT_TRUE(MenuSoundPlaying(kMenuBeep));
  Rendered r = Render(4000);
  // The small constant makes the check fail when both channels are silent, since 0 is not greater
  // than 1e-6.
  EXPECT_GT(Peak(r.right), 4 * Peak(r.left) + 1e-6f);
  gMenu.cursorX = 0;
  PlayMenuBeep(1);  // still playing: neither restarted nor moved
  r = Render(2000);
  EXPECT_GT(Peak(r.right), 4 * Peak(r.left) + 1e-6f);
  // The slide and confirm are independent of the beep.
  PlayMenuSlider();
  PlayMenuOk();
  EXPECT_TRUE(MenuSoundPlaying(kMenuSlider));
  EXPECT_TRUE(MenuSoundPlaying(kMenuOk));
  EXPECT_TRUE(Dialogs().empty()) << AllDialogs();
  gSoundInterface.ReleaseAllSounds();
}

TEST_F(MenuSounds, BeforeLoadingTheMenuIsSilent) {
  PlayMenuBeep(1);
  PlayMenuOk();
  EXPECT_FALSE(MenuSoundPlaying(kMenuBeep));
  EXPECT_TRUE(Dialogs().empty()) << AllDialogs();
}

}  // namespace
