// Speech by number: preloaded slots, and the stream that the notification
// thread refills while the loopback device renders it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "media/sound_device.h"
#include "platform/dsound8/dsound8.h"
#include "sound_rig.h"

namespace {

using namespace sound_test;
using dsound8::DWORD;

const char* Names(std::int32_t number) {
  switch (number) {
    case 601:
      return "count_three";
    case 700:
      return "long_line";
    case 701:
      return "other_line";
    case 9999:
      return "";
    default:
      return number >= 1000 && number < 1200 ? "count_three" : nullptr;
  }
}

class Speech : public SoundRig {
 protected:
  void SetUp() override {
    SoundRig::SetUp();
    SetSpeechNameLookup(Names);
    Wav("Speech/count_three.wav", Constant(2000, 3000));
    Wav("Speech/other_line.wav", Constant(kRate, 2000));
  }

  // The stream's refills are the notification thread's: after each block the
  // test waits until every chunk end the cursor has passed has been handled.
  Rendered RenderStream(int frames, int block = 1024) {
    Rendered all;
    cStreamingSound& s = gStreamingSound;
    for (int done = 0; done < frames; done += block) {
      const Rendered r = Render(block);
      all.left.insert(all.left.end(), r.left.begin(), r.left.end());
      all.right.insert(all.right.end(), r.right.begin(), r.right.end());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      for (;;) {
        {
          std::lock_guard<std::mutex> guard(s.lock);
          if (!s.stream) break;
          DWORD play = 0, status = 0;
          s.stream->GetBuffer(0)->GetCurrentPosition(&play, nullptr);
          s.stream->GetBuffer(0)->GetStatus(&status);
          // Each chunk end passed has been handled once the next chunk to
          // write is the one the cursor is in.
          const DWORD chunk = s.stream->notifySize;
          if ((status & dsound8::DSBSTATUS_PLAYING) == 0 || s.stream->nextWriteOffset / chunk == play / chunk)
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
          ADD_FAILURE() << "the notification thread did not refill the ring";
          return all;
        }
        std::this_thread::yield();
      }
    }
    return all;
  }
};

TEST_F(Speech, AStreamedLinePlaysGapFreeThroughItsRingAndEndsOnceHeard) {
  // Four seconds against a ring of three: the ring is refilled all the way.
  std::vector<std::int16_t> line(std::size_t(kRate) * 4);
  for (std::size_t i = 0; i < line.size(); ++i)
    line[i] = std::int16_t(1000 + std::lround(9000 * std::sin(0.001 * double(i) * (1.0 + double(i) / 2e5))));
  Wav("Speech/long_line.wav", line);
  ASSERT_EQ(PlaySpeech(700), 1) << AllDialogs();
  EXPECT_EQ(gStreamedSpeechNumber, 700);
  EXPECT_EQ(IsSpeechPlaying(700), 1);

  const int total = int(line.size()) + kRate / 2;
  Rendered r = RenderStream(total - kRate);
  // The file's end has been written long ago, but not yet heard.
  ASSERT_TRUE(gStreamingSound.stream->fillWithSilence);
  EXPECT_EQ(IsSpeechPlaying(700), 1);
  const Rendered rest = RenderStream(kRate);
  r.left.insert(r.left.end(), rest.left.begin(), rest.left.end());
  EXPECT_EQ(IsSpeechPlaying(700), 0);
  EXPECT_EQ(IsAnySpeechPlaying(), 0);

  std::size_t start = 0;
  while (start < r.left.size() && r.left[start] == 0.0f) ++start;
  ASSERT_LT(start + line.size(), r.left.size());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (std::fabs(r.left[start + i] - float(line[i]) / 32768.0f) > 1e-4f && wrong++ < 3)
      ADD_FAILURE() << "sample " << i << ": " << r.left[start + i] << " against " << line[i] / 32768.0f;
  EXPECT_EQ(wrong, 0u);
  for (std::size_t i = start + line.size(); i < r.left.size(); ++i) ASSERT_EQ(r.left[i], 0.0f) << i;
  EXPECT_TRUE(Dialogs().empty()) << AllDialogs();
}

TEST_F(Speech, AnotherStreamedLineCutsTheFirstOffAndTheVolumeActsOnTheRing) {
  Wav("Speech/long_line.wav", Constant(std::size_t(kRate) * 4, 1000));
  gSoundInterface.SpeechSound = 60;
  ASSERT_EQ(PlaySpeech(700), 1);
  RenderStream(4096);
  ASSERT_EQ(PlaySpeech(701), 1);
  EXPECT_EQ(gStreamedSpeechNumber, 701);
  EXPECT_EQ(IsSpeechPlaying(700), 0);
  EXPECT_EQ(IsSpeechPlaying(701), 1);
  dsound8::LONG volume = 0;
  ASSERT_EQ(gStreamingSound.stream->GetBuffer(0)->GetVolume(&volume), dsound8::DS_OK);
  EXPECT_EQ(volume, -4000);
  StopSpeech(701);
  EXPECT_EQ(gStreamedSpeechNumber, -1);
  EXPECT_EQ(IsAnySpeechPlaying(), 0);
}

TEST_F(Speech, PreloadedSlotsAreFilledOncePerNumberUpToTheirLimit) {
  ASSERT_EQ(PreLoadSpeech(601, 1.0f), 1);
  ASSERT_EQ(PreLoadSpeech(601, 1.0f), 1);
  EXPECT_EQ(gPreloadedSpeechCount, 1);
  EXPECT_EQ(PreLoadSpeech(1234567, 1.0f), 1);  // no file name: nothing to load
  EXPECT_EQ(PreLoadSpeech(9999, 1.0f), 1);
  EXPECT_EQ(gPreloadedSpeechCount, 1);
  ASSERT_EQ(PlaySpeech(601), 1);
  EXPECT_EQ(IsSpeechPlaying(601), 1);
  EXPECT_EQ(gStreamedSpeechNumber, -1);
  StopAllSpeech();
  EXPECT_EQ(IsSpeechPlaying(601), 0);

  for (int n = 1000; n < 1127; ++n) ASSERT_EQ(PreLoadSpeech(n, 1.0f), 1) << n;
  EXPECT_EQ(gPreloadedSpeechCount, 128);
  EXPECT_EQ(PreLoadSpeech(1127, 1.0f), 0);
  EXPECT_TRUE(SawDialog("PreLoadSpeech::to many Preload Speeches Sound count_three maximum is 128"))
      << AllDialogs();
  // Releasing every sound empties the slots.
  gSoundInterface.ReleaseAllSounds();
  EXPECT_EQ(gPreloadedSpeechCount, 0);
  ASSERT_EQ(PreLoadSpeech(601, 1.0f), 1);
  EXPECT_EQ(PlaySpeech(601), 1);
  EXPECT_EQ(IsSpeechPlaying(601), 1);
}

TEST_F(Speech, NothingPlaysWithoutAVolumeOrAFile) {
  gSoundInterface.SpeechSound = 0;
  EXPECT_EQ(PlaySpeech(701), 0);
  gSoundInterface.SpeechSound = 100;
  EXPECT_EQ(PlaySpeech(555), 0);
  EXPECT_EQ(PlaySpeech(9999), 0);
  EXPECT_EQ(PlaySpeech(700), 0);  // named, but its file is missing
  EXPECT_TRUE(SawDialog("Could'nt open Wavefile Speech\\long_line.wav")) << AllDialogs();
  EXPECT_EQ(IsAnySpeechPlaying(), 0);
}

TEST_F(Speech, ShutdownWhileAStreamPlaysEndsTheThreadFirst) {
  Wav("Speech/long_line.wav", Constant(std::size_t(kRate) * 4, 1000));
  ASSERT_EQ(PlaySpeech(700), 1);
  // Chunk ends have fired; their refills may still run while the main thread shuts down.
  Render(kRate);
  gSoundInterface.Shutdown();
  EXPECT_EQ(gStreamingSound.thread, nullptr);
  EXPECT_FALSE(gStreamingSound.stream);
  EXPECT_EQ(gStreamedSpeechNumber, -1);
}

}  // namespace
