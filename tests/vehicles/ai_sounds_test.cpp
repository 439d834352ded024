// The AI's sounds on the loopback device: the cops' sirens (a voice per
// chasing cop up to the mission's maximum, the wail once and then the looping
// two-tone, silence while the anticop timer runs, the voice freed when the cop
// goes down) and the horn of a car dodging the player.
#include <gtest/gtest.h>

#include "media/level_sounds.h"
#include "media/sound_rig.h"
#include "vehicles/ai_frame.h"
#include "vehicles/car_base.h"
#include "vehicles/cops.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"

namespace {

using namespace sound_test;

int gAnticop = 0;

class AiSounds : public SoundRig {
 protected:
  void SetUp() override {
    SoundRig::SetUp();
    cSound* sounds[4] = {&gSirenSounds[0], &gSirenSounds[1], &gElectricSounds[0], &gElectricSounds[1]};
    const char* names[4] = {"sirene_a", "sirene_b", "electric1", "electric2"};
    for (int k = 0; k < 4; ++k) {
      // A tenth of a second each: the wail ends within a few rendered frames.
      Wav(std::string("Sound/") + names[k] + ".wav", Constant(kRate / 10, 8000));
      ASSERT_EQ(gSoundInterface.LoadSoundFile(names[k], sounds[k], 6, &gSoundInterface.CopSound, Mode(), 0), 1)
          << AllDialogs();
    }
    gAnticop = 0;
    gCopHooks = {};
    gCopHooks.maxActiveCops = [] { return 2; };
    gCopHooks.anticopRunning = [] { return gAnticop; };
  }
  void TearDown() override {
    gCopHooks = {};
    ResetLevelSounds();
    SoundRig::TearDown();
  }
  static cCopCar Chaser() {
    cCopCar cop;
    cop.state = kStateCopChasing;
    return cop;
  }
  static bool Plays(cSound& s, int voice) { return s.IsPlaying(voice) != 0; }
};

TEST_F(AiSounds, EachChaserUpToTheMaximumWailsOnceThenLoopsItsTwoTone) {
  cCopCar a = Chaser(), b = Chaser(), c = Chaser();
  a.StartSiren();
  b.StartSiren();
  c.StartSiren();
  EXPECT_EQ(a.sirenVoice, 0);
  EXPECT_EQ(b.sirenVoice, 1);
  EXPECT_EQ(c.sirenVoice, -1) << "no free voice: it chases silently";
  EXPECT_TRUE(Plays(gSirenSounds[0], 0));
  EXPECT_FALSE(Plays(gSirenSounds[1], 0));

  a.SirenStep(0.02f);
  EXPECT_TRUE(Plays(gSirenSounds[0], 0)) << "the wail plays to its end";
  Render(kRate / 5);
  EXPECT_FALSE(Plays(gSirenSounds[0], 0));
  a.SirenStep(0.02f);
  EXPECT_TRUE(Plays(gSirenSounds[1], 0));
  EXPECT_GE(a.sirenTimer, 5.0f);
  EXPECT_LE(a.sirenTimer, 10.0f);
  Render(kRate / 2);
  EXPECT_TRUE(Plays(gSirenSounds[1], 0)) << "the two-tone loops";
  // Once its timer runs out the wail comes again over the loop.
  a.sirenTimer = 0.01f;
  a.SirenStep(0.02f);
  EXPECT_TRUE(Plays(gSirenSounds[0], 0));
  EXPECT_TRUE(Plays(gSirenSounds[1], 0));
}

TEST_F(AiSounds, TheAnticopTimerSilencesTheVoiceAndAShotDownCopFreesIt) {
  cCopCar a = Chaser();
  a.StartSiren();
  Render(kRate / 5);
  a.SirenStep(0.02f);
  ASSERT_TRUE(Plays(gSirenSounds[1], 0));
  gAnticop = 1;
  a.SirenStep(0.02f);
  for (cSound* s : {&gSirenSounds[0], &gSirenSounds[1], &gElectricSounds[0], &gElectricSounds[1]})
    EXPECT_FALSE(Plays(*s, 0));
  EXPECT_EQ(a.sirenVoice, 0) << "the voice stays the cop's";
  gAnticop = 0;
  a.SirenStep(0.02f);
  ASSERT_TRUE(Plays(gSirenSounds[1], 0));

  // Falling, the loop goes on while the fall time lasts, then stops.
  a.state = kStateCopShotDown;
  a.shotTimer = 1.0f;
  a.SirenStep(0.02f);
  EXPECT_TRUE(Plays(gSirenSounds[1], 0));
  a.shotTimer = 0;
  a.SirenStep(0.02f);
  EXPECT_FALSE(Plays(gSirenSounds[1], 0));
  EXPECT_EQ(a.sirenVoice, -1);
  cCopCar b = Chaser();
  b.StartSiren();
  EXPECT_EQ(b.sirenVoice, 0) << "the freed voice is taken again";
}

TEST_F(AiSounds, ADodgingCarSoundsTheHornOfItsSlotWhileItsFlareGrows) {
  for (int k = 0; k < kHornSounds; ++k) {
    const std::string name = "horn" + std::to_string(k);
    Wav("Sound/" + name + ".wav", Constant(kRate / 10, 8000));
    ASSERT_EQ(gSoundInterface.LoadSoundFile(name.c_str(), &gHornSounds[k], 1, &gSoundInterface.TrafficHornSound,
                                            Mode(), 0),
              1);
  }
  cCarCell car;
  Game.level.carLights = 1;
  gDodgeSlots[1] = KIDodgeSlot{};
  gDodgeSlots[1].object = &car;
  gDodgeSlots[1].countdown = 1;
  KI_DrawCarFlares(0.02f);
  EXPECT_TRUE(Plays(gHornSounds[1], 0));
  EXPECT_FALSE(Plays(gHornSounds[0], 0));
  EXPECT_FALSE(Plays(gHornSounds[2], 0));
  // The countdown has run out and the flare shrinks: no horn starts again.
  Render(kRate / 5);
  KI_DrawCarFlares(0.02f);
  EXPECT_FALSE(Plays(gHornSounds[1], 0));
  KI_Shutdown();
}

}  // namespace
