// Sound objects and the sound interface on the loopback device: loading and
// its refusals, the 2D model's volume and pan, the 3D distances, channels,
// multi-sounds and the capability log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "media/sound_device.h"
#include "platform/dsound8/dsound8.h"
#include "sound_rig.h"

namespace {

using namespace sound_test;
using dsound8::DWORD;
using dsound8::LONG;

// Loads small waves through gSoundInterface into cSound and cMultiSound objects, then checks the
// result at the far end: in the volume, pan and 3D parameters read back from the device buffers,
// or in the rendered samples. The fixtures differ in the mode word that Mode() returns, which
// SoundRig::SetUp puts into the interface before Init. The tests share that global interface with
// its category volumes, rolloff and listener, which the rig resets after each test. Deferred 3D
// settings have to be committed before they are read back or heard.
LONG Volume(cSound& s, int channel) {
  // A DirectSound volume runs from -10000 to 0, so a GetVolume that writes nothing leaves a 1 that
  // matches no expected value.
  LONG v = 1;
  s.buffers->GetBuffer(channel)->GetVolume(&v);
  return v;
}
LONG Pan(cSound& s, int channel) {
  // No test expects a pan of 1, so here too a failed read cannot pass for a real one.
  LONG p = 1;
  s.buffers->GetBuffer(channel)->GetPan(&p);
  return p;
}

class Sound2D : public SoundRig {};

TEST_F(Sound2D, LoadSoundFileRefusesWhatCannotPlayWithItsMessages) {
  Wav("Sound/mono.wav", Constant(400, 1000));
  Wav("Sound/stereo.wav", Constant(800, 1000), 2);
  Wav("Sound/empty.wav", {});
  // FLAC data under a .wav name: the refusal has to come from the content, as the extension says
  // nothing.
  const auto flac = writers::flac_bytes(Constant(400, 1000), 1, kRate);
  folder.Write("Sound/flac.wav", std::string(flac.begin(), flac.end()));
  // The first two rows pin the channel limit: 32 buffers load and 33 are refused. The last two
  // show that volume and pan control go together, but neither goes with the 2D model.
  const struct {
    const char* name;
    int channels;
    std::int32_t flags;
    const char* message;  // null: it loads
  } cases[] = {
      {"mono", 32, kSoundMode2D, nullptr},
      {"mono", 33, kSoundMode2D, "To many Buffers for WaveFile mono."},
      {"stereo", 1, kSoundMode2D, "Wave file must be mono for 3D control."},
      {"stereo", 1, kSoundLoadVolume, "Wave file must be mono for 3D control."},
      {"flac", 1, kSoundMode2D, "Wave file must be PCM for 3D control."},
      {"missing", 1, kSoundMode2D, "Couldn't load Sound 'missing'"},
      {"empty", 1, kSoundMode2D, "Error failed to Create Soundeffect"},
      {"mono", 1, kSoundMode2D | kSoundLoadVolume, "3D Sound doesnt work with Volume and Pan Control"},
      {"mono", 1, kSoundLoadVolume | kSoundLoadPan, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.channels) + " " + std::to_string(c.flags));
    Dialogs().clear();
    // Each case gets a fresh sound, so Loaded() being false after a refusal really tells that
    // nothing was attached to it.
    cSound sound;
    const int loaded =
        gSoundInterface.LoadSoundFile(c.name, &sound, c.channels, &gSoundInterface.HitSound, c.flags, 0);
    if (c.message == nullptr) {
      EXPECT_EQ(loaded, 1) << AllDialogs();
      EXPECT_EQ(sound.buffers->count(), c.channels);
      EXPECT_TRUE(Dialogs().empty()) << AllDialogs();
    } else {
      EXPECT_EQ(loaded, 0);
      EXPECT_FALSE(sound.Loaded());
      // A refusal reports exactly once and the whole text is compared, which is stricter than the
      // search for a part that SawDialog does.
      ASSERT_EQ(Dialogs().size(), 1u) << AllDialogs();
      EXPECT_EQ(Dialogs()[0], std::string("cSoundInterface::LoadSoundFile ") + c.message);
    }
    gSoundInterface.ReleaseAllSounds();
  }
  EXPECT_EQ(gSoundInterface.LoadSoundFile("mono", nullptr, 1, nullptr, 0, 0), 0);
  EXPECT_TRUE(SawDialog("cSoundInterface::LoadSoundFile sound ptr is NULL"));
}

TEST_F(Sound2D, ANewSoundIsSilentAndItsVolumeFollowsFactorAndCategory) {
  Wav("Sound/beep.wav", Constant(4410, 16384));
  cSound beep;
  ASSERT_EQ(gSoundInterface.LoadSoundFile("beep", &beep, 1, &gSoundInterface.MenuSound, kSoundLoadVolume, 0),
            1);
  EXPECT_STREQ(beep.name, "beep");
  // A load leaves the buffer at full attenuation; a sound stays inaudible until a volume factor or
  // a position has been set.
  EXPECT_EQ(Volume(beep, 0), -10000);
  // g = category x 0.01 x factor, as g x 10000 - 10000 hundredths of a decibel.
  beep.SetVolumeFactor(0, 0.94f);
  EXPECT_EQ(Volume(beep, 0), -600);
  // Assigning the category changes only the number; UpdateVolumes carries it to the buffers. 50 x
  // 0.01 x 0.94 = 0.47 gives 4700 - 10000 = -5300.
  gSoundInterface.MenuSound = 50;
  gSoundInterface.UpdateVolumes();
  EXPECT_EQ(Volume(beep, 0), -5300);
  gSoundInterface.MenuSound = 100;
  gSoundInterface.UpdateVolumes();
  // The second argument loops the wave: its 4410 samples end well before the 8192 rendered below,
  // and the last of those still has to be loud.
  ASSERT_EQ(beep.Play(0, 1), 1);
  const Rendered r = Render(8192);
  // -600 hundredths of a decibel is 10^(-0.3) of the sample's 0.5.
  EXPECT_NEAR(r.left.back(), 0.5f * std::pow(10.0f, -0.3f), 1e-3f);
  EXPECT_NEAR(r.right.back(), r.left.back(), 1e-6f);
}

TEST_F(Sound2D, TheModelTurnsDistanceIntoVolumeAndDirectionIntoPan) {
  Wav("Sound/engine.wav", Constant(400, 1000));
  cSound engine;
  ASSERT_EQ(
      gSoundInterface.LoadSoundFile("engine", &engine, 1, &gSoundInterface.EnemyCarSound, kSoundMode2D, 0),
      1);
  // Listener at the origin looking along +Z: right is +X.
  gSoundInterface.SetListener({0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0});
  // The category stays at 100, so the factor alone sets the volume: 0.93 x 10000 - 10000 = -700.
  // The pan depends on the direction only, so 1000 to the right already gives the full 10000, and
  // a sound straight ahead gives 0.
  const struct {
    cVector at;
    float rolloff;
    LONG volume, pan;
  } cases[] = {
      // Inside the minimum: factor (1 - r) x 0.15 + 0.9.
      {{1000, 0, 0}, 0.8f, -700, 10000},  // 0.93
      {{1000, 0, 0}, 0.4f, -100, 10000},  // 0.99
      {{0, 0, 0}, 0.8f, -700, 0},         // on the listener: no direction
      {{-5000, 0, 0}, 0.8f, -700, -10000},
      {{0, 0, 5000}, 0.8f, -700, 0},
      // Half way from 10000 to 50000: 0.93 / 2.
      {{0, 0, 30000}, 0.8f, -5350, 0},
      {{60000, 0, 0}, 0.8f, -10000, 10000},  // beyond the maximum: silent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.z << " r " << c.rolloff);
    // All rows share one sound, so each sets rolloff, distances and position anew and nothing
    // carries over from the row before.
    gSoundInterface.SetRolloff(c.rolloff);
    engine.SetDistances(0, 10000, 50000, 0);
    engine.SetPosition(0, c.at, {0, 0, 0}, 0);
    EXPECT_EQ(Volume(engine, 0), c.volume);
    EXPECT_EQ(Pan(engine, 0), c.pan);
  }
  // An empty range is heard up to its distance and silent beyond.
  engine.SetDistances(0, 20000, 20000, 0);
  engine.SetPosition(0, {10000, 0, 0}, {0, 0, 0}, 0);
  EXPECT_EQ(Volume(engine, 0), -700);
  engine.SetPosition(0, {30000, 0, 0}, {0, 0, 0}, 0);
  EXPECT_EQ(Volume(engine, 0), -10000);
}

TEST_F(Sound2D, PlayAtTakesAFreeChannelAndNeverCutsOneOff) {
  // 40000 samples outlast the 1024 frames rendered here, so a channel once started stays busy to
  // the end of the test.
  Wav("Sound/hit.wav", Constant(40000, 1000));
  cSound hit;
  ASSERT_EQ(gSoundInterface.LoadSoundFile("hit", &hit, 2, &gSoundInterface.HitSound, kSoundMode2D, 0), 1);
  ASSERT_EQ(hit.PlayAt({0, 0, 0}, {0, 0, 0}), 1);
  EXPECT_EQ(hit.IsPlaying(0), 1);
  EXPECT_EQ(hit.IsPlaying(1), 0);
  ASSERT_EQ(hit.PlayAt({0, 0, 0}, {0, 0, 0}), 1);
  EXPECT_EQ(hit.IsPlaying(1), 1);
  DWORD before = 0;
  hit.buffers->GetBuffer(0)->GetCurrentPosition(&before, nullptr);
  Render(1024);
  // Finding no free channel is not an error: the call still returns 1 and opens no dialog.
  EXPECT_EQ(hit.PlayAt({0, 0, 0}, {0, 0, 0}), 1);  // both busy: nothing happens
  DWORD after = 0;
  hit.buffers->GetBuffer(0)->GetCurrentPosition(&after, nullptr);
  // A restart would have put the cursor back to the start of the wave, so a position beyond the
  // earlier one proves that channel 0 was left alone.
  EXPECT_GT(after, before);
  EXPECT_TRUE(Dialogs().empty()) << AllDialogs();
  cSound empty;
  // No load has filled in the name, so it is set by hand to see it appear in the dialog.
  std::strcpy(empty.name, "ghost");
  EXPECT_EQ(empty.Play(0, 0), 0);
  EXPECT_TRUE(SawDialog("cSound::Play Sound ghostnot initialized"));
}

TEST_F(Sound2D, MultiSoundNumbersItsEffectsAndKeepsItsMinimumInterval) {
  for (int d = 0; d < 3; ++d) Wav("Sound/Glas_brk" + std::to_string(d) + ".wav", Constant(40000, 1000));
  Wav("Sound/Shoot.wav", Constant(40000, 1000));
  cMultiSound glass;
  ASSERT_EQ(glass.Init("Glas_brk", 3, 2, 30000, 450000, &gSoundInterface.HitSound, kSoundMode2D), 1);
  EXPECT_EQ(glass.effectCount, 3);
  // Three effects with two channels each make six entries; the last one stands for effect 2,
  // channel 1, both counted from 0.
  ASSERT_EQ(glass.channels.count, 6);
  EXPECT_EQ(glass.channels.data[5].effect, 2);
  EXPECT_EQ(glass.channels.data[5].channel, 1);
  EXPECT_STREQ(glass.effects[1].name, "Glas_brk1");
  // One effect: the plain name.
  cMultiSound shoot;
  // Only Shoot.wav exists, so Init would fail here if it added a number to the name of a single
  // effect.
  ASSERT_EQ(shoot.Init("Shoot", 1, 1, 16000, 450000, &gSoundInterface.HitSound, kSoundMode2D), 1);
  EXPECT_STREQ(shoot.effects[0].name, "Shoot");

  auto playing = [&glass] {
    int n = 0;
    for (int e = 0; e < glass.effectCount; ++e)
      for (int c = 0; c < 2; ++c) n += glass.effects[e].IsPlaying(c);
    return n;
  };
  // The clock stands still between assignments, so the gaps are exact: the call 0.05 s after the
  // first is dropped, the one 0.2 s after it plays.
  clock.now = 10.0;
  glass.PlayRandomAt({0, 0, 0}, 1.0f);
  clock.now = 10.05;
  glass.PlayRandomAt({0, 0, 0}, 1.0f);
  EXPECT_EQ(playing(), 1);
  clock.now = 10.2;
  glass.PlayRandomAt({0, 0, 0}, 1.0f);
  EXPECT_EQ(playing(), 2);
  // Every channel busy: the later calls find nothing free and play nothing.
  for (int k = 0; k < 10; ++k) {
    // A whole second per call keeps the minimum interval out of play, so only free channels
    // matter. Nothing is rendered in this test, so no sound runs out, and ten calls suffice to
    // fill the four channels left.
    clock.now += 1.0;
    glass.PlayRandomAt({0, 0, 0}, 1.0f);
  }
  EXPECT_EQ(playing(), 6);

  cMultiSound none;
  EXPECT_EQ(none.Init("Glas_brk", 0, 2, 1, 2, &gSoundInterface.HitSound, kSoundMode2D), 0);
  EXPECT_TRUE(SawDialog("cMultiSound::Init _nofSoundEffects or _nofChannelsPerEffect is 0 (Glas_brk)"));
  cMultiSound many;
  // Only the files 0 to 2 exist, so loading stops at the first missing number, 3, and Init fails
  // as a whole.
  EXPECT_EQ(many.Init("Glas_brk", 7, 1, 1, 2, &gSoundInterface.HitSound, kSoundMode2D), 0);
  EXPECT_TRUE(SawDialog("cMultiSound::Init Couldnt load sound Glas_brk3"));
}

// The mode word goes into the interface before Init, so effects are off from the start and not
// switched off later.
class EffectsOff : public SoundRig {
  std::int32_t Mode() const override { return kSoundEffectsOff; }
};

TEST_F(EffectsOff, OnlyLoadsThatAskForItAreFilledAndNothingPlays) {
  Wav("Sound/MenuBeep.wav", Constant(400, 1000));
  cSound plain, menu;
  EXPECT_EQ(gSoundInterface.LoadSoundFile("MenuBeep", &plain, 1, &gSoundInterface.MenuSound, kSoundMode2D, 0),
            1);
  // The load returned 1 although the sound has no buffers: in this mode success does not mean that
  // there is something to play.
  EXPECT_FALSE(plain.Loaded());
  EXPECT_EQ(gSoundInterface.LoadSoundFile("MenuBeep", &menu, 1, &gSoundInterface.MenuSound, 0x980, 0), 1);
  ASSERT_TRUE(menu.Loaded());
  // Play reports success too, so callers need no special case for this mode. The device buffer is
  // asked directly as well, to show that nothing started underneath.
  EXPECT_EQ(menu.Play(0, 0), 1);
  EXPECT_EQ(menu.buffers->IsBufferPlaying(0), 0);
  EXPECT_EQ(menu.IsPlaying(0), 0);
}

class Sound3D : public SoundRig {
  std::int32_t Mode() const override {
    return kSoundMode3D | kSoundVirtualizationNone | kSoundSoftwareMixing;
  }
};

TEST_F(Sound3D, DistancesScaleWithTheCategoryAndAMinimumBeyondTheMaximumIsOrdered) {
  Wav("Sound/cop.wav", Constant(4410, 8000));
  cSound cop;
  // Passes the interface's own mode word as the load flags, so the sound gets 3D buffers to match.
  ASSERT_EQ(gSoundInterface.LoadSoundFile("cop", &cop, 2, &gSoundInterface.CopSound,
                                          gSoundInterface.SoundModeFlags, 0),
            1)
      << AllDialogs();
  ASSERT_NE(cop.buffer3D[1], nullptr);
  EXPECT_EQ(cop.params[1].dwMode, dsound8::DS3DMODE_NORMAL);
  // Set before SetDistances, which scales by the category: 18000 x 50 / 100 = 9000 and 180000 x 50
  // / 100 = 90000.
  gSoundInterface.CopSound = 50;
  cop.SetDistances(1, 18000, 180000, 1);
  dsound8::DS3DBUFFER p{};
  // DirectSound wants the size filled in before the structure is handed over; a call with a wrong
  // size fails.
  p.dwSize = sizeof p;
  cop.buffer3D[1]->GetAllParameters(&p);
  EXPECT_FLOAT_EQ(p.flMinDistance, 9000);
  EXPECT_FLOAT_EQ(p.flMaxDistance, 90000);
  // The impacts' range factor 10000 asks for a minimum of 1e8 against 90000.
  gSoundInterface.CopSound = 100;
  cop.PlayBufferWithRange(0, {0, 0, 1000}, 10000.0f);
  // Deferred settings take effect only with the commit, so the parameters are read after it. The
  // minimum comes out as 90000, lowered to the maximum, since a range cannot start beyond its end.
  gSoundInterface.CommitDeferredSettings();
  cop.buffer3D[0]->GetAllParameters(&p);
  EXPECT_FLOAT_EQ(p.flMinDistance, 90000);
  EXPECT_FLOAT_EQ(p.flMaxDistance, 90000);
  EXPECT_EQ(cop.IsPlaying(0), 1);
}

TEST_F(Sound3D, ASoundToTheListenersRightIsLouderOnTheRight) {
  std::vector<std::int16_t> tone(44100);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = std::int16_t(std::lround(12000 * std::sin(0.05 * i)));
  Wav("Sound/siren.wav", tone);
  cSound siren;
  ASSERT_EQ(gSoundInterface.LoadSoundFile("siren", &siren, 1, &gSoundInterface.CopSound,
                                          gSoundInterface.SoundModeFlags, 0),
            1);
  gSoundInterface.SetListener({0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0});
  siren.SetDistances(0, 18000, 180000, 1);
  // 20000 to the right lies just outside the minimum distance of 18000, so the sound is placed
  // clearly to one side and still loud.
  siren.SetPosition(0, {20000, 0, 0}, {0, 0, 0}, 0);
  gSoundInterface.CommitDeferredSettings();
  ASSERT_EQ(siren.Play(0, 1), 1);
  const Rendered r = Render(16384);
  double left = 0, right = 0;
  // Sums the squares over the second half only, which leaves out the start of playback. Twice the
  // energy is about 3 dB between the ears.
  for (std::size_t i = 8192; i < r.left.size(); ++i) {
    left += r.left[i] * r.left[i];
    right += r.right[i] * r.right[i];
  }
  EXPECT_GT(right, 2.0 * left);
}

TEST_F(Sound3D, TheListenerTakesTheRolloffInMetresAndStandsStillBelow500) {
  ASSERT_NE(gSoundInterface.listener, nullptr);
  dsound8::DS3DLISTENER l{};
  l.dwSize = sizeof l;
  gSoundInterface.SetRolloff(0.8f);
  gSoundInterface.listener->GetAllParameters(&l);
  EXPECT_FLOAT_EQ(l.flDistanceFactor, 0.001f);  // millimetres
  EXPECT_NEAR(l.flRolloffFactor, 2.0f, 1e-5f);  // (1 - 0.8) x 10
  gSoundInterface.SetRolloff(-1.0f);
  gSoundInterface.listener->GetAllParameters(&l);
  // (1 + 1) x 10 would be 20, but DirectSound allows a rolloff factor of at most 10. The interface
  // keeps the -1 it was given, as the next check shows.
  EXPECT_FLOAT_EQ(l.flRolloffFactor, 10.0f);
  EXPECT_FLOAT_EQ(gSoundInterface.rolloff, -1.0f);

  // The length of the velocity counts, not its components: {300, 0, 400} is exactly 500 long and
  // passes unchanged, while 400 along one axis is treated as standing still.
  const struct {
    cVector velocity;
    float heard;
  } cases[] = {{{400, 0, 0}, 0}, {{0, 0, -499}, 0}, {{300, 0, 400}, 300}, {{600, 0, 0}, 600}};
  for (const auto& c : cases) {
    gSoundInterface.SetListener({1, 2, 3}, c.velocity, {0, 0, 1}, {0, 1, 0});
    gSoundInterface.CommitDeferredSettings();
    gSoundInterface.listener->GetAllParameters(&l);
    EXPECT_FLOAT_EQ(l.vVelocity.x, c.heard) << c.velocity.x;
    // The position arrives in every row, so a velocity taken as zero does not hold back the rest
    // of the listener's update.
    EXPECT_FLOAT_EQ(l.vPosition.z, 3.0f);
  }
}

// Stands outside SoundRig because AudioLog has to be set before Init, which the rig's SetUp has
// already called by the time a test body runs. Setting up and putting back the globals is
// therefore done here by hand.
TEST(SoundInterface, WritesTheCapabilitiesToTheAudioLog) {
  fixtures::WorkingFolder folder("drovane-audiolog");
  ASSERT_TRUE(openal::UseLoopbackForTesting(kRate));
  gSoundInterface.hardwareOn = 1;
  gSoundInterface.SoundModeFlags = kSoundMode2D;
  gSoundInterface.AudioLog = 1;
  ASSERT_EQ(gSoundInterface.Init(), 1);
  gSoundInterface.Shutdown();
  gSoundInterface.AudioLog = 0;
  gSoundInterface.hardwareOn = 0;
  gSoundInterface.SoundModeFlags = 0;
  openal::UseDeviceOutputForTesting();
  std::ifstream in(folder / "audiolog.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // 25 lines are the least possible: the opening line, "flags:", 22 value lines and the closing
  // line. The check also keeps the unsigned size() - 23 below from wrapping.
  ASSERT_GE(lines.size(), 25u);
  EXPECT_EQ(lines.front(), "---- AUDIO Capabilites Begin ---");
  EXPECT_EQ(lines[1], "flags:");
  EXPECT_EQ(lines.back(), "---- AUDIO Capabilites End ----");
  // rfind with position 0 matches only at the start of the line, so a result of 0 means that the
  // line begins with this text.
  EXPECT_EQ(lines[lines.size() - 23].rfind("dwMinSecondarySampleRate: ", 0), 0u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("dwReserved2: ", 0), 0u);
  // Whatever lies between "flags:" and the 22 values has to be a flag line; with exactly 25 lines
  // there is none and the loop does nothing.
  for (std::size_t i = 2; i < lines.size() - 23; ++i)
    EXPECT_EQ(lines[i].rfind("- DSCAPS_", 0), 0u) << lines[i];
}

}  // namespace
