// CD music on the drive whose disc is the install folder's music folder, and
// the mixer lines.
#include "media/cd_audio.h"

#include <gtest/gtest.h>

#include "base/game_state.h"
#include "core/timer.h"
#include "platform/openal/output.h"
#include "platform/winmm/mixer.h"
#include "sound_rig.h"
#include "writers/write_wav.h"

namespace {

using sound_test::ManualClock;

// Gives each test a hand-set clock, loopback output, a reset mixer and its own working folder. The
// player, mixer, timer clock and game state are globals, so TearDown puts them back for the next
// test.
class CDAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.Install();
    ASSERT_TRUE(openal::UseLoopbackForTesting());
    winmm::ResetMixerForTesting();
    gGameState = 0;
  }
  void TearDown() override {
    // Stop comes before the assignment, which replaces the state of whatever was playing.
    gCDAudio.Stop();
    gCDAudio = cCDAudio{};
    gGameState = 0;
    winmm::ResetMixerForTesting();
    openal::UseDeviceOutputForTesting();
    // The clock member is destroyed after TearDown, so the timer must let go of it here.
    SetTimerClock(nullptr);
  }
  // Silence compresses to almost nothing, so long tracks stay small.
  void Track(int number, int seconds) {
    const auto bytes =
        writers::flac_bytes(std::vector<std::int16_t>(std::size_t(seconds) * 8000, 0), 1, 8000);
    char name[32];
    // Two digits with a leading zero: track 2 becomes music/track02.flac.
    std::snprintf(name, sizeof name, "music/track%02d.flac", number);
    folder.Write(name, std::string(bytes.begin(), bytes.end()));
  }

  ManualClock clock;
  fixtures::WorkingFolder folder{"drovane-cd"};
};

TEST_F(CDAudio, ReadsTheTrackLengthsOfTheMusicFolder) {
  folder.MakeFolder("music");
  Track(2, 200);
  Track(3, 75);
  ASSERT_EQ(IsAudioCD('D'), 1);
  gCDAudio.SetDrive('D');
  ASSERT_EQ(gCDAudio.ReadTracks(), 3);  // track 1 is the data track
  EXPECT_EQ(gCDAudio.trackCount, 3);
  // Lengths are whole seconds, stored at the track number minus one, so track 2 is at index 1.
  EXPECT_EQ(gCDAudio.trackLength[1], 200);
  EXPECT_EQ(gCDAudio.trackLength[2], 75);
  EXPECT_EQ(gCDAudio.currentTrack, -1);
}

TEST_F(CDAudio, WithoutADiscTheDriveFailsAndTheMixerHasNoCDLine) {
  EXPECT_EQ(IsAudioCD('D'), 0);
  gCDAudio.SetDrive('D');
  EXPECT_EQ(gCDAudio.ReadTracks(), -1);
  // A volume of -1 asks for the current level instead of setting one; here the -1 returned means
  // there is no such line.
  EXPECT_EQ(SetMixerVolume(-1, kMixerLineCD), -1);
  EXPECT_EQ(SetMixerVolume(1000, kMixerLineWave), 0);
  EXPECT_EQ(SetMixerVolume(-1, kMixerLineWave), 1000);
}

TEST_F(CDAudio, TheMenuPlaysTheTrackAgainOnceItsLengthAndTwoSecondsHavePassed) {
  folder.MakeFolder("music");
  Track(2, 200);  // 3:20
  gCDAudio.SetDrive('D');
  ASSERT_EQ(gCDAudio.ReadTracks(), 2);
  EXPECT_EQ(SetMixerVolume(20000, kMixerLineCD), 0);
  EXPECT_EQ(SetMixerVolume(-1, kMixerLineCD), 20000);
  clock.now = 100.0;
  gCDAudio.Play(2);
  EXPECT_EQ(gCDAudio.currentTrack, 2);
  EXPECT_FLOAT_EQ(gCDAudio.startTime, 100.0f);
  // Outside the menu nothing happens, however long the track has run.
  clock.now = 1000.0;
  gCDAudio.Update();
  EXPECT_FLOAT_EQ(gCDAudio.startTime, 100.0f);
  gGameState = 3;
  // The restart is due after 100 + 200 + 2 = 302 seconds. At exactly 302 the track is left alone;
  // at 303 it starts again and the new start time is 303.
  clock.now = 100.0 + 202.0;
  gCDAudio.Update();
  EXPECT_FLOAT_EQ(gCDAudio.startTime, 100.0f);
  clock.now = 100.0 + 203.0;
  gCDAudio.Update();
  EXPECT_FLOAT_EQ(gCDAudio.startTime, 303.0f);
  winmm::MCI_STATUS_PARMS mode{};
  // The status query needs a valid device ID, so the device is opened for it and closed
  // afterwards.
  ASSERT_TRUE(gCDAudio.OpenDevice());
  mode.dwItem = winmm::MCI_STATUS_MODE;
  EXPECT_EQ(winmm::mciSendCommand(gCDAudio.open.wDeviceID, winmm::MCI_STATUS, winmm::MCI_STATUS_ITEM,
                                  reinterpret_cast<winmm::DWORD_PTR>(&mode)),
            0u);
  gCDAudio.CloseDevice();
  EXPECT_EQ(mode.dwReturn, winmm::MCI_MODE_PLAY);
}

}  // namespace
