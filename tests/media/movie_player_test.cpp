// The movie player on the loopback sound device: a movie from the shared
// movie encoder plays from its first to its last frame, its pictures within
// the encoder's error and its sound the ADPCM round trip; damaged movies are
// refused with their dialog and leave the player stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "core/little_endian.h"
#include "media/adpcm.h"
#include "media/movie_player.h"
#include "platform/winmm/timer.h"
#include "sound_rig.h"
#include "writers/write_adpcm.h"
#include "writers/write_vision.h"
#include "writers/write_vms.h"

namespace {

using sound_test::Dialogs;
using sound_test::Rendered;

// Builds movies whose pictures and samples are known in advance, plays them through cVisionFMV and
// compares what comes out with what went in. MakeMovie keeps the source frames and samples beside
// the encoded bytes, Psnr judges a decoded picture and RoundTrip gives the expected sound. In the
// MoviePlayer tests time moves only by hand: DecodeFrameInto takes the waiting picture, Render
// pulls sound out of the loopback mix and RunTimerForTesting does one timer pass. MovieThreads
// leaves the timer to its own thread and only polls for pictures. A player must be stopped before
// it can be started again.
writers::Image Pattern(int width, int height, int frame) {
  writers::Image image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The red ramp shifts by 20 per frame, so neighbouring pictures differ and a picture
      // compared with the wrong source frame loses PSNR. Both ramps wrap at 256: row 86 has green
      // 258 & 0xFF = 2.
      const uint32_t r = uint32_t((x + frame * 20) & 0xFF), g = uint32_t((y * 3) & 0xFF);
      // A checkerboard of 16-pixel squares that swaps its two blues with each frame: the top left
      // square is 40 in frame 0 and 200 in frame 1.
      const uint32_t b = ((x / 16 + y / 16 + frame) % 2) ? 200 : 40;
      image.pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
  return image;
}

double Psnr(const writers::Image& source, const std::vector<uint16_t>& decoded, int row) {
  double squared = 0.0;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      const uint32_t s = source.at(x, y);
      // `row` is the width of a decoded row in pixels, not the picture's width: a 160-pixel
      // picture lies in rows of 256.
      const uint16_t d = decoded[size_t(y) * size_t(row) + size_t(x)];
      // Widens 5-6-5 to 8 bits a channel by repeating each channel's top bits at the bottom, so
      // full red 31 becomes 248 | 7 = 255 and not 248.
      const double e[3] = {double((d >> 11) << 3 | d >> 13) - double(s >> 16 & 0xFF),
                           double(((d >> 5) & 63) << 2 | ((d >> 9) & 3)) - double(s >> 8 & 0xFF),
                           double((d & 31) << 3 | ((d >> 2) & 7)) - double(s & 0xFF)};
      for (double v : e) squared += v * v;
    }
  const double mse = squared / (3.0 * source.width * source.height);
  // Equal pictures would divide by zero and count as 99 dB instead. A mean squared error of 65.025
  // gives 65025 / 65.025 = 1000, which is 30 dB.
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

constexpr int kFps = 25;
constexpr int kRate = sound_test::kRate;  // the mix's own rate: what is heard is what was written
// Samples per channel that belong to one picture; stereo data holds twice as many values.
constexpr int kSamples = kRate / kFps;

struct Movie {
  std::vector<writers::Image> frames;
  std::vector<int16_t> samples;  // stereo
  std::vector<uint8_t> bytes;
};

Movie MakeMovie(int frames, int width = 160, int height = 96) {
  Movie m;
  for (int f = 0; f < frames; ++f) m.frames.push_back(Pattern(width, height, f));
  for (int i = 0; i < frames * kSamples; ++i) {
    // The channels carry different signals, a sine on the left and a sawtooth from -3000 to 2999
    // on the right, so swapped or mixed channels show up in the comparison.
    m.samples.push_back(int16_t(9000 * std::sin(i * 0.031)));
    m.samples.push_back(int16_t((i * 37) % 6000 - 3000));
  }
  m.bytes = writers::vms_movie(m.frames, m.samples, 2, kRate, float(kFps));
  return m;
}

// The round trip: every chunk's block decoded, left channel and right.
void RoundTrip(const Movie& m, std::vector<int16_t>* left, std::vector<int16_t>* right) {
  const std::vector<std::vector<uint8_t>> blocks =
      writers::vms_sound_blocks(m.samples, 2, kSamples, int(m.frames.size()));
  for (const auto& block : blocks) {
    std::vector<int16_t> pcm(2 * kSamples);
    EXPECT_EQ(DecompressAudio(block, pcm, 2, kSamples), 1);
    // The decoded block holds left and right in turn: pair i lies at 2i and 2i + 1.
    for (int i = 0; i < kSamples; ++i) left->push_back(pcm[2 * size_t(i)]), right->push_back(pcm[2 * size_t(i) + 1]);
  }
}

class MoviePlayer : public sound_test::SoundRig {
 protected:
  void SetUp() override {
    SoundRig::SetUp();
    // With manual timers a pass happens only when a test asks for it, so the number of passes, and
    // with it the pictures shown, is exact.
    winmm::SetTimersManualForTesting(true);
  }
  void TearDown() override {
    // The movie's sound plays on the rig's device, so the player is stopped before
    // SoundRig::TearDown shuts the sound system down.
    player.Stop();
    winmm::SetTimersManualForTesting(false);
    SoundRig::TearDown();
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder.Write(name, std::string(bytes.begin(), bytes.end()));
  }
  // Each Render goes on where the one before ended, so joining the pieces gives one unbroken
  // recording.
  void Append(Rendered& all, int frames) {
    const Rendered r = Render(frames);
    all.left.insert(all.left.end(), r.left.begin(), r.left.end());
    all.right.insert(all.right.end(), r.right.begin(), r.right.end());
  }

  cVisionFMV player;
  std::vector<uint16_t> picture = std::vector<uint16_t>(256 * 256);
};

TEST_F(MoviePlayer, PlaysFirstToLastFrameWithItsSound) {
  const Movie movie = MakeMovie(12);
  Write("intro.vms", movie.bytes);
  ASSERT_EQ(player.Start("intro.vms", kMovieSound), 1) << AllDialogs();
  ASSERT_NE(player.TimerId(), 0u);
  // The header counts one more than the pictures written, 13 for 12; a count of 1 therefore means
  // no pictures, as the damaged movies show.
  EXPECT_EQ(player.Header().frameCount, 13);

  std::vector<int> seen;
  double worst = 99.0;
  Rendered heard;
  // Each pass plays half a picture's worth of sound, so 12 pictures need about 24 passes; the
  // bound of 100 only ends the loop if the movie never finishes.
  for (int pass = 0; pass < 100 && !player.Finished(); ++pass) {
    const int frame = player.DecodeFrameInto(picture.data(), picture.size() * 2, 256);
    // A negative result means that no new picture was waiting, which is normal here because the
    // timer runs twice per picture.
    if (frame >= 0) {
      seen.push_back(frame);
      worst = std::min(worst, Psnr(movie.frames[size_t(frame)], picture, 256));
    }
    Append(heard, kSamples / 2);
    ASSERT_TRUE(winmm::RunTimerForTesting(player.TimerId()));
  }
  ASSERT_TRUE(player.Finished());
  // What the mix has read but not yet put out.
  Append(heard, 8 * 1024);
  std::printf("worst picture PSNR %.1f dB\n", worst);
  RecordProperty("worst_psnr", std::to_string(worst));
  EXPECT_GE(worst, 30.0);
  std::vector<int> all(12);
  for (int i = 0; i < 12; ++i) all[size_t(i)] = i;
  EXPECT_EQ(seen, all);  // every frame once, in order, the last one included

  std::vector<int16_t> left, right;
  RoundTrip(movie, &left, &right);
  // The first pair written is 0 on the left and -3000 on the right. Silence is therefore skipped
  // only while both channels are zero; going by the left alone would start the comparison too
  // late.
  size_t start = 0;
  while (start < heard.left.size() && heard.left[start] == 0.0f && heard.right[start] == 0.0f) ++start;
  ASSERT_GE(heard.left.size(), start + left.size());
  // Stops after three wrong samples, since one shift in time would otherwise report nearly the
  // whole track.
  int wrong = 0;
  for (size_t i = 0; i < left.size() && wrong < 3; ++i) {
    if (std::lround(heard.left[start + i] * 32768.0f) != left[i] ||
        std::lround(heard.right[start + i] * 32768.0f) != right[i])
      ADD_FAILURE() << "sample " << i << ": " << heard.left[start + i] * 32768.0f << ", "
                    << heard.right[start + i] * 32768.0f << " against " << left[i] << ", " << right[i],
          ++wrong;
  }
  // After the track the ring is silent, not a replay of old chunks.
  for (size_t i = start + left.size(); i < heard.left.size(); ++i) ASSERT_EQ(heard.left[i], 0.0f) << i;
  player.Stop();
  EXPECT_FALSE(player.Running());
  EXPECT_EQ(gMovieSound.buffer, nullptr);
  EXPECT_TRUE(Dialogs().empty()) << AllDialogs();
}

TEST_F(MoviePlayer, WithoutSoundEachTimerPassShowsTheNextPictureAndLoops) {
  const Movie movie = MakeMovie(3);
  Write("loop.vms", movie.bytes);
  // Off only around Start, which decides whether the track is played; the rest of the test and the
  // rig's Shutdown run with it on again.
  gSoundInterface.hardwareOn = 0;  // sound off: the track is not played
  ASSERT_EQ(player.Start("loop.vms", kMovieSound | kMovieLoop), 1) << AllDialogs();
  gSoundInterface.hardwareOn = 1;
  EXPECT_EQ(gMovieSound.buffer, nullptr);
  std::vector<int> seen;
  for (int pass = 0; pass < 7; ++pass) {
    seen.push_back(player.DecodeFrameInto(picture.data(), picture.size() * 2, 256));
    winmm::RunTimerForTesting(player.TimerId());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  EXPECT_FALSE(player.Finished());
  // A picture not taken is replaced by the next (1 and 2 here); nothing waits while none is new.
  winmm::RunTimerForTesting(player.TimerId());
  winmm::RunTimerForTesting(player.TimerId());
  // The seventh pass above left picture 1 waiting. The first extra run put 2 in its place and the
  // second put 0 there, so 0 is taken and nothing is left for the next call.
  EXPECT_EQ(player.DecodeFrameInto(picture.data(), picture.size() * 2, 256), 0);
  EXPECT_EQ(player.DecodeFrameInto(picture.data(), picture.size() * 2, 256), -1);

  // Start does not end a running movie by itself: it refuses, and the caller has to call Stop
  // first.
  EXPECT_EQ(player.Start("loop.vms", 0), 0);
  EXPECT_TRUE(SawDialog("cVisionFMV::Start:: Video loop.vms not stopped"));
}

TEST_F(MoviePlayer, DamagedMoviesAreRefused) {
  const std::vector<uint8_t> good = MakeMovie(2).bytes;
  // Copies the good movie and overwrites one little-endian 32-bit field, so each case is damaged
  // in a single place.
  auto patched = [&](int offset, uint32_t value) {
    std::vector<uint8_t> b = good;
    StoreLe32(&b[size_t(offset)], value);
    return b;
  };
  // 60 bytes hold the whole header but end inside the frame table, while the 40 bytes used below
  // end inside the header.
  std::vector<uint8_t> cutTable(good.begin(), good.begin() + 60), cutChunk = good;
  cutChunk.resize(good.size() - 10);
  std::vector<uint8_t> oneFrame = patched(kVmsFrameCountOffset, 1);
  // Each dialog text is only a part of the message, matched by SawDialog. 0xC1C80000 is the float
  // -25, and 0x80000010 is negative as a signed offset. 0x00080201 is stored as the bytes 1, 2, 8,
  // 0 from the sound flag on.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* dialog;
  } cases[] = {
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 40), "Error reading Header of Video"},
      {"width 320", patched(kVmsWidthOffset, 320), "Video must be either 256 or 512 width (bad.vms)"},
      {"50000 frames", patched(kVmsFrameCountOffset, 50000), "Video bad.vms has to many frames 50000)"},
      {"one frame", oneFrame, "Video bad.vms has no frames"},
      {"fps 0", patched(kVmsFpsOffset, 0), "frame rate"},
      {"fps -25", patched(kVmsFpsOffset, 0xC1C80000u), "frame rate"},
      {"table cut", cutTable, "Error reading Frames of Video bad.vms"},
      {"last chunk cut", cutChunk, "frame table outside the file"},
      {"negative offset", patched(kVmsTableOffset + 4, 0x80000010u), "frame table outside the file"},
      {"largest chunk understated", patched(kVmsLargestChunkOffset, 100), "size out of range"},
      {"8-bit sound", patched(kVmsHasSoundOffset, 0x00080201u), "sound track"},
  };
  for (const auto& c : cases) {
    // Two cases in a row expect "frame rate"; without clearing, the first one's dialog would let
    // the second pass.
    Dialogs().clear();
    Write("bad.vms", c.bytes);
    EXPECT_EQ(player.Start("bad.vms", kMovieSound), 0) << c.what;
    EXPECT_TRUE(SawDialog(c.dialog)) << c.what << ": " << AllDialogs();
    EXPECT_FALSE(player.Running()) << c.what;
  }
  EXPECT_EQ(player.Start("missing.vms", 0), 0);
  EXPECT_TRUE(SawDialog("CreateFile:: Error opening Video missing.vms"));
  Write("good.vms", good);
  // The same player went through all the refusals, so this also shows that none of them left
  // something behind that blocks a later Start.
  EXPECT_EQ(player.Start("good.vms", 0), 1) << AllDialogs();
}

TEST_F(MoviePlayer, SoundBlocksLongerThanTheRingsChunkStayInside) {
  // Each block carries twice the samples a chunk of the ring holds.
  std::vector<int16_t> samples(4 * kSamples);
  // The values run from 1000 to 5999 and never reach zero, so the first sample that is not silent
  // marks the start of the track.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(1000 + i * 13 % 5000);
  std::vector<writers::VmsChunk> chunks;
  for (int f = 0; f < 2; ++f) {
    const std::vector<int16_t> part(samples.begin() + f * 2 * kSamples, samples.begin() + (f + 1) * 2 * kSamples);
    chunks.push_back({writers::write_adpcm(part, 1), writers::write_vision(Pattern(32, 32, f))});
  }
  Write("long.vms", writers::write_vms({.fps = float(kFps), .width = 256, .height = 32, .sound = true, .channels = 1,
                                        .rate = kRate, .samples_per_chunk = 2 * kSamples},
                                       chunks));
  ASSERT_EQ(player.Start("long.vms", kMovieSound), 1) << AllDialogs();
  Rendered heard;
  // 20 passes of half a chunk play ten chunks' time, ample for two pictures. No picture is decoded
  // in this test, and the movie must finish all the same.
  for (int pass = 0; pass < 20; ++pass) {
    Append(heard, kSamples / 2);
    winmm::RunTimerForTesting(player.TimerId());
  }
  EXPECT_TRUE(player.Finished());
  // Each chunk plays the first half of its block.
  std::vector<int16_t> expected(2 * kSamples);
  // Decodes the whole first block of 2 x kSamples, of which only the first half is compared, at
  // every 97th sample.
  DecompressAudio(chunks[0].audio, expected, 1, 2 * kSamples);
  size_t start = 0;
  while (start < heard.left.size() && heard.left[start] == 0.0f) ++start;
  for (int i = 0; i < kSamples; i += 97)
    EXPECT_EQ(std::lround(heard.left[start + size_t(i)] * 32768.0f), expected[size_t(i)]) << i;
}

TEST_F(MoviePlayer, AWideMovieWithoutWideTexturesPlaysItsSoundAndShowsNothing) {
  Write("wide.vms", MakeMovie(2, 300, 32).bytes);
  ASSERT_EQ(player.allow512, 0);  // no textures made: the device allows none
  ASSERT_EQ(player.Start("wide.vms", kMovieSound), 1) << AllDialogs();
  // The 300 pixels asked for are stored as a movie 512 wide, the next width the player accepts.
  EXPECT_EQ(player.Header().width, 512);
  EXPECT_EQ(player.Texture(), nullptr);
  EXPECT_NE(gMovieSound.buffer, nullptr);
  EXPECT_TRUE(player.PictureReady());
  EXPECT_EQ(player.DecodeFrame(), 1);  // the picture is taken and dropped
  EXPECT_FALSE(player.PictureReady());
  // No timer pass has run yet, so this sound comes from what Start itself put into the ring. The
  // sine peaks near 9000 / 32768 = 0.27, far above the limit of 0.01.
  const Rendered r = Render(4096);
  float loudest = 0.0f;
  for (float v : r.left) loudest = std::max(loudest, std::fabs(v));
  EXPECT_GT(loudest, 0.01f);
}

// The timer on its own thread against the main thread's decoding, as the
// game runs it (ThreadSanitizer watches the hand-over).
class MovieThreads : public sound_test::SoundRig {};

TEST_F(MovieThreads, TimerThreadHandsEveryPictureOverUntilTheEnd) {
  const Movie movie = MakeMovie(10, 64, 32);
  folder.Write("t.vms", std::string(movie.bytes.begin(), movie.bytes.end()));
  for (int flags : {kMovieSound, 0}) {
    cVisionFMV player;
    ASSERT_EQ(player.Start("t.vms", flags), 1) << AllDialogs();
    std::vector<uint16_t> picture(256 * 32);
    int last = -1, count = 0;
    // Ten pictures at 25 a second last 0.4 seconds; the deadline only keeps a stuck movie from
    // hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!player.Finished() && std::chrono::steady_clock::now() < deadline) {
      const int frame = player.DecodeFrameInto(picture.data(), picture.size() * 2, 256);
      if (frame >= 0) {
        // This thread may be too slow and miss pictures, so the numbers have to rise but need not
        // be consecutive.
        EXPECT_GT(frame, last);
        last = frame, ++count;
      }
      // The loopback device moves on only when it is rendered, so the sound would stand still
      // without this call.
      if (flags) Render(256);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(player.Finished()) << flags;
    // The last picture may be handed over between the final poll and Finished turning true, so it
    // is fetched once more after the loop.
    const int frame = player.DecodeFrameInto(picture.data(), picture.size() * 2, 256);
    if (frame >= 0) last = frame, ++count;
    EXPECT_EQ(last, 9) << flags;
    EXPECT_GE(count, 2) << flags;
    player.Stop();
  }
}

}  // namespace
