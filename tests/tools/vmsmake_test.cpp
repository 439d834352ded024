// vmsmake end to end: frames and a WAV in, a movie out whose pictures come
// back within the encoder's error and whose sound is the ADPCM round trip.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/little_endian.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "fixtures/scratch_folder.h"
#include "media/adpcm.h"
#include "media/media_services.h"
#include "media/movie_file.h"
#include "media/sound_rig.h"
#include "media/video_screen.h"
#include "media/vision_picture.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/window.h"
#include "platform/winmm/timer.h"
#include "writers/write_adpcm.h"
#include "writers/write_vms.h"
#include "writers/write_wav.h"

namespace {

namespace fs = std::filesystem;

// The shell parses the command, so any path in args must already be quoted. The result is the raw
// status from std::system: 0 means vmsmake ran and exited with 0. It is a wait status rather than
// the exit code, so the tests compare it with 0 and nothing else.
int RunVmsmake(const std::string& args) {
  const std::string command = std::string(VMSMAKE_PATH) + " " + args + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

// Single quotes keep spaces and shell signs in the path literal. The path itself must not contain
// a single quote.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// A frame with edges and gradients, different in every frame.
writers::Image Pattern(int width, int height, int frame) {
  // Pixels are appended row by row from the top, the order in which the PNG writer and Psnr read
  // them.
  writers::Image image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The mask makes the ramps jump back and so gives hard edges: red reaches 63 * 4 = 252 at x
      // = 63 and is 0 again at x = 64 in frame 0. Each frame moves red on by 30.
      const uint32_t r = uint32_t((x * 4 + frame * 30) & 0xFF), g = uint32_t((y * 5) & 0xFF);
      // Blue is a checkerboard of 16-pixel squares. Adding the frame number swaps its two values
      // from one frame to the next, so a picture decoded for the wrong frame scores badly.
      const uint32_t b = ((x / 16 + y / 16 + frame) % 2) ? 200 : 40;
      image.pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
  return image;
}

// Bottom-up 24-bit TGA, plain or run-length coded (each pixel its own packet).
std::string Tga(const writers::Image& image, bool rle) {
  std::string out(18, '\0');
  // TGA image type 2 is plain true colour, type 10 is the run-length coded kind.
  out[2] = char(rle ? 10 : 2);
  out[12] = char(image.width & 0xFF), out[13] = char(image.width >> 8);
  out[14] = char(image.height & 0xFF), out[15] = char(image.height >> 8);
  // 24 bits a pixel. Byte 17, the descriptor, stays 0, which puts the origin at the bottom left;
  // the rows below must therefore go out from the last to the first.
  out[16] = 24;
  for (int y = image.height - 1; y >= 0; --y)
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.at(x, y);
      // A packet header of 0 has its high bit clear and a count of 0 + 1, so it announces one
      // literal pixel. The file has the coded type without holding any real run.
      if (rle) out += char(0);
      // TGA stores blue, green, red, the low byte of the pixel first.
      out += char(p & 0xFF), out += char(p >> 8 & 0xFF), out += char(p >> 16 & 0xFF);
    }
  return out;
}

// Encodes with libpng's simplified interface in two calls. The first has no buffer and only
// reports the size needed, the second fills a buffer of that size.
std::string Png(const writers::Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  // A pixel is the number 0xAARRGGBB, which on a little-endian machine lies in memory as blue,
  // green, red, alpha.
  png.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr));
  // The second call sets size to the bytes it really wrote, so the string is brought to that
  // length.
  out.resize(size);
  return out;
}

// PSNR over the RGB channels of a decoded R5G6B5 picture (rows of `row` pixels).
double Psnr(const writers::Image& source, const std::vector<uint16_t>& decoded, int row) {
  // Sums the squared error of all three channels. Only the source's own area is visited, so
  // padding to the right of it or below it in the decoded picture does not count.
  double squared = 0.0;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      const uint32_t s = source.at(x, y);
      const uint16_t d = decoded[size_t(y) * size_t(row) + size_t(x)];
      // Widens 5 and 6 bits to 8 by repeating the top bits below, so full intensity stays full:
      // red 31 gives 248 | 7 = 255, green 63 gives 252 | 3 = 255.
      const double dr = double((d >> 11) << 3 | (d >> 13)), dg = double(((d >> 5) & 63) << 2 | ((d >> 9) & 3)),
                   db = double((d & 31) << 3 | ((d >> 2) & 7));
      const double e[3] = {dr - double(s >> 16 & 0xFF), dg - double(s >> 8 & 0xFF), db - double(s & 0xFF)};
      for (double v : e) squared += v * v;
    }
  const double mse = squared / (3.0 * source.width * source.height);
  // Equal pictures would divide by zero, so they score 99. The tests ask for 30 dB, a mean squared
  // error of about 65: 65025 / 65 is about 1000, and 10 * log10(1000) = 30.
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Vmsmake : public ::testing::Test {
 protected:
  // Must stay declared before root_, which is initialised from it.
  fixtures::ScratchFolder scratch_{"drovane_vmsmake"};
  const fs::path root_ = scratch_.path();
};

// Makes a movie from five frames and a WAV, then takes the file apart by its header and offset
// table and checks the sound block and the picture of each chunk.
TEST_F(Vmsmake, FramesAndSoundComeBack) {
  // 200 is deliberately not the stored width: the header is expected to say 256, while the height
  // of 120 stays as it is.
  const int width = 200, height = 120, frames = 5;
  std::vector<writers::Image> images;
  for (int f = 0; f < frames; ++f) {
    images.push_back(Pattern(width, height, f));
    // Name order, not the order the folder lists them in; TGA and PNG mixed.
    const std::string name = "frames/f" + std::to_string(100 + f);
    // Frame 2 is a PNG, frames 1 and 3 are run-length coded TGAs, frames 0 and 4 plain ones.
    if (f % 3 == 2) scratch_.Write(name + ".png", Png(images.back()));
    else scratch_.Write(name + ".tga", Tga(images.back(), f % 2 == 1));
  }
  // Must be passed over: counting it as a frame would change frameCount, and failing on it would
  // end the run.
  scratch_.Write("frames/notes.txt", "not a frame");
  const int rate = 11025, fps = 15;
  std::vector<int16_t> samples;
  for (int i = 0; i < rate / 2; ++i)  // half a second of stereo: shorter than the frames
    samples.push_back(int16_t(8000 * std::sin(i * 0.05))), samples.push_back(int16_t(i % 200 * 50 - 5000));
  const std::vector<uint8_t> wav = writers::wav_bytes(samples, 2, rate);
  scratch_.Write("sound.wav", std::string(wav.begin(), wav.end()));

  ASSERT_EQ(RunVmsmake(Quote(root_ / "frames") + " " + Quote(root_ / "sound.wav") + " " +
                       Quote(root_ / "out.vms") + " --fps " + std::to_string(fps)),
            0);
  const std::vector<uint8_t> movie = ReadAll(root_ / "out.vms");
  VmsHeader h;
  ASSERT_TRUE(ParseVmsHeader(movie, &h));
  ASSERT_EQ(CheckVmsHeader(h), VmsError::kNone);
  // One more than the pictures, because the offset table has a closing entry: chunk f runs from
  // offsets[f] to offsets[f + 1].
  EXPECT_EQ(h.frameCount, frames + 1);
  EXPECT_EQ(h.width, 256);
  EXPECT_EQ(h.height, height);
  EXPECT_EQ(h.fps, float(fps));
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.rate, rate);
  // 11025 / 15 = 735 exactly, so no remainder builds up between sound and picture.
  EXPECT_EQ(h.samplesPerChunk, rate / fps);
  const std::vector<int32_t> offsets =
      ParseVmsOffsets(std::span(movie).subspan(kVmsTableOffset), h.frameCount);
  // An assertion rather than an expectation, since the loop below turns these offsets into raw
  // pointers into the movie.
  ASSERT_EQ(CheckVmsOffsets(h, offsets, movie.size()), VmsError::kNone);

  // The sound: each block decodes to the ADPCM round trip of its part of the
  // track, the end padded with silence.
  std::vector<int16_t> padded = samples;
  // Brings the track to exactly five chunks, 5 * 735 * 2 = 7350 values. The 5512 stereo pairs
  // written above are 11024 values, so here resize cuts; a shorter track would be filled up with
  // zeros.
  padded.resize(size_t(frames) * size_t(h.samplesPerChunk) * 2, 0);
  ASSERT_EQ(_init_vision(kVisionModeRgb565), 0);
  for (int f = 0; f < frames; ++f) {
    // A chunk starts with audioBytes of sound; the picture takes the rest.
    const uint8_t* chunk = movie.data() + offsets[size_t(f)];
    std::vector<int16_t> pcm(size_t(h.samplesPerChunk) * 2);
    ASSERT_EQ(DecompressAudio({chunk, size_t(h.audioBytes)}, pcm, 2, h.samplesPerChunk), 1);
    const std::vector<int16_t> part(padded.begin() + long(size_t(f) * pcm.size()),
                                    padded.begin() + long(size_t(f + 1) * pcm.size()));
    // Each slice is encoded on its own and compared byte for byte, so a block must not carry coder
    // state over from the block before.
    const std::vector<uint8_t> expected = writers::write_adpcm(part, 2);
    EXPECT_EQ(std::vector<uint8_t>(chunk, chunk + h.audioBytes), expected) << "frame " << f;

    // Rows of 256 pixels and 128 lines hold the stored 256 x 120 picture. The decoder is given the
    // buffer size in bytes, two to a pixel.
    std::vector<uint16_t> decoded(256 * 128);
    const size_t size = size_t(offsets[size_t(f) + 1] - offsets[size_t(f)]) - size_t(h.audioBytes);
    ASSERT_EQ(VisionDecode(chunk + h.audioBytes, size, decoded.data(), decoded.size() * 2, 256),
              VisionResult::kDecoded);
    const double psnr = Psnr(images[size_t(f)], decoded, 256);
    RecordProperty("psnr_frame_" + std::to_string(f), std::to_string(psnr));
    std::printf("frame %d: PSNR %.1f dB\n", f, psnr);
    EXPECT_GE(psnr, 30.0) << "frame " << f;
  }
}

// Each bad input must give a failing exit status and leave no movie behind. The successful run at
// the end shows that the failures did not come from a tool that cannot start.
TEST_F(Vmsmake, RefusesWhatCannotMakeAMovie) {
  // The good folder: the cases for sound, fps and quality use it, so that only the named fault can
  // make them fail.
  scratch_.Write("one/a.tga", Tga(Pattern(32, 32, 0), false));
  scratch_.Write("mixed/a.tga", Tga(Pattern(32, 32, 0), false));
  scratch_.Write("mixed/b.tga", Tga(Pattern(48, 32, 1), false));
  scratch_.Write("big/a.tga", Tga(Pattern(600, 16, 0), false));
  std::string cut = Tga(Pattern(32, 32, 0), true);
  // The full file is 18 + 32 * 32 * 4 = 4114 bytes. Half of it keeps the header whole and lets the
  // pixels run out.
  cut.resize(cut.size() / 2);
  scratch_.Write("cut/a.tga", cut);
  scratch_.Write("empty/readme.txt", "x");
  const std::vector<uint8_t> wav = writers::wav_bytes({1, 2, 3}, 1, 22050);
  scratch_.Write("s.wav", std::string(wav.begin(), wav.end()));
  scratch_.Write("bad.wav", "RIFF nonsense");
  const std::string wavPath = Quote(root_ / "s.wav");
  const struct {
    const char* what;
    std::string args;
  } cases[] = {
      {"no frames", Quote(root_ / "empty") + " " + wavPath},
      {"frames of two sizes", Quote(root_ / "mixed") + " " + wavPath},
      {"frames wider than 512", Quote(root_ / "big") + " " + wavPath},
      {"a cut frame", Quote(root_ / "cut") + " " + wavPath},
      {"no such folder", Quote(root_ / "none") + " " + wavPath},
      {"a sound file that is none", Quote(root_ / "one") + " " + Quote(root_ / "bad.wav")},
      {"fps 0", Quote(root_ / "one") + " " + wavPath + " --fps 0"},
      {"fps -5", Quote(root_ / "one") + " " + wavPath + " --fps -5"},
      {"quality 0", Quote(root_ / "one") + " " + wavPath + " --quality 0"},
  };
  for (const auto& c : cases) {
    // The output path comes last, after any options. All cases share it, so a file left by one
    // case would fail the next ones too.
    EXPECT_NE(RunVmsmake(c.args + " " + Quote(root_ / "out.vms")), 0) << c.what;
    EXPECT_FALSE(fs::exists(root_ / "out.vms")) << c.what;
  }
  // A single frame still makes a movie: one chunk, two offsets.
  ASSERT_EQ(RunVmsmake(Quote(root_ / "one") + " " + wavPath + " " + Quote(root_ / "out.vms")), 0);
  VmsHeader h;
  ASSERT_TRUE(ParseVmsHeader(ReadAll(root_ / "out.vms"), &h));
  EXPECT_EQ(h.frameCount, 2);
  EXPECT_EQ(CheckVmsHeader(h), VmsError::kNone);
}

// vmsmake's movie through the full-screen video screen, as the start-up plays
// the intro: every picture reaches the screen's texture, first to last,
// within the encoder's error, and what the mix plays is the ADPCM round trip
// of the WAV; then the screen fades out by itself.
class VmsmakeOnScreen : public sound_test::SoundRig {
 protected:
  // The order matters: the recording backend has to be in place before E3D_init, and the device
  // has to be set up before the screen can start a movie.
  void SetUp() override {
    SoundRig::SetUp();
    // Timers do not fire by themselves from here on; the test's loop runs the movie's timer, which
    // keeps the playback repeatable.
    winmm::SetTimersManualForTesting(true);
    win32::ResetMessageQueuesForTesting();
    d3d8::UseRecordingBackend(setup_);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), 0);
    E3D_device_settings s{};
    s.width = 640, s.height = 480, s.bits = 32;
    ASSERT_EQ(E3D_set_device_properties(&s), 0);
    gVideoScreenHooks = {};
  }
  void TearDown() override {
    // Ended while the device and the sound still exist. This also covers a test that stopped at an
    // assertion in the middle of the movie.
    screen_.End();
    E3D_exit();
    d3d8::UseOpenGLBackend();
    winmm::SetTimersManualForTesting(false);
    win32::ResetMessageQueuesForTesting();
    SoundRig::TearDown();
  }
  d3d8::RecordingSetup setup_;
  cVideoScreen screen_;
};

TEST_F(VmsmakeOnScreen, PlaysFirstToLastFrameWithItsSound) {
  constexpr int kFrames = 10, kFps = 25, kRate = sound_test::kRate, kSamples = kRate / kFps;
  std::vector<writers::Image> images;
  for (int f = 0; f < kFrames; ++f) {
    images.push_back(Pattern(256, 192, f));
    // Names run from f10 to f19, so name order is frame order.
    folder.Write("frames/f" + std::to_string(10 + f) + ".tga", Tga(images.back(), false));
  }
  std::vector<int16_t> samples;
  // Exactly kFrames * kSamples stereo pairs, so the last block needs no padding.
  for (int i = 0; i < kFrames * kSamples; ++i)
    samples.push_back(int16_t(9000 * std::sin(i * 0.031))), samples.push_back(int16_t((i * 37) % 6000 - 3000));
  const std::vector<uint8_t> wav = writers::wav_bytes(samples, 2, kRate);
  folder.Write("sound.wav", std::string(wav.begin(), wav.end()));
  const fs::path root = folder.path();
  // No --fps is given, so the test relies on vmsmake's default being kFps: the blocks it compares
  // later are cut at kRate / 25 samples.
  ASSERT_EQ(RunVmsmake(Quote(root / "frames") + " " + Quote(root / "sound.wav") + " " + Quote(root / "intro.vms")), 0);

  ASSERT_EQ(screen_.Start((root / "intro.vms").c_str(), kScreenMovie | kMovieSound), 1) << AllDialogs();
  ASSERT_NE(gMovieSound.buffer, nullptr);
  std::vector<int> shown;
  double worst = 99.0;
  sound_test::Rendered heard;
  auto hear = [&](int frames) {
    const sound_test::Rendered r = Render(frames);
    heard.left.insert(heard.left.end(), r.left.begin(), r.left.end());
    heard.right.insert(heard.right.end(), r.right.begin(), r.right.end());
  };
  bool quit = false;
  // 600 passes of 1/60 s are a limit of 10 s for a movie of 10 / 25 = 0.4 s, so a screen that
  // never quits fails the test and does not hang it.
  for (int pass = 0; pass < 600 && !quit; ++pass) {
    clock.now += 1.0 / 60.0;
    screen_.Frame();
    const int frame = screen_.movie.DecodedFrame();
    // Notes a frame once, when it changes. DecodedFrame is negative as long as there is no
    // picture.
    if (frame >= 0 && (shown.empty() || shown.back() != frame)) {
      shown.push_back(frame);
      E3D_locked_texture locked;
      ASSERT_EQ(E3D_lock_texture_surface(&screen_.movie.texture256.ref, &locked), 0);
      std::vector<uint16_t> texture(256 * 192);
      // Copied line by line because the texture's pitch may be larger than the 512 bytes of a row.
      for (int y = 0; y < 192; ++y)
        std::memcpy(&texture[size_t(y) * 256], static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch),
                    256 * 2);
      E3D_unlock_texture_surface(&screen_.movie.texture256.ref);
      worst = std::min(worst, Psnr(images[size_t(frame)], texture, 256));
    }
    // Half a chunk a pass is 1/50 s of sound against 1/60 s on the clock, so the mix draws on the
    // movie slightly faster than the pictures advance.
    hear(kSamples / 2);
    if (screen_.movie.TimerId() != 0) winmm::RunTimerForTesting(screen_.movie.TimerId());
    win32::MSG m{};
    // Takes one message a pass. WM_QUIT is the sign that the screen has finished by itself.
    quit = win32::PeekMessage(&m, nullptr, 0, 0, win32::PM_REMOVE) != 0 && m.message == win32::WM_QUIT;
  }
  ASSERT_TRUE(quit);
  hear(8 * 1024);  // what the mix had read but not yet put out
  std::vector<int> all(kFrames);
  for (int i = 0; i < kFrames; ++i) all[size_t(i)] = i;
  // Equality with 0 to 9 rules out a skipped, repeated or swapped picture.
  EXPECT_EQ(shown, all);
  std::printf("worst picture PSNR on the screen %.1f dB\n", worst);
  RecordProperty("worst_psnr", std::to_string(worst));
  EXPECT_GE(worst, 30.0);

  // The round trip of the WAV: its blocks as vmsmake cuts them, decoded.
  std::vector<int16_t> left, right;
  for (const auto& block : writers::vms_sound_blocks(samples, 2, kSamples, kFrames)) {
    std::vector<int16_t> pcm(2 * kSamples);
    ASSERT_EQ(DecompressAudio(block, pcm, 2, kSamples), 1);
    for (int i = 0; i < kSamples; ++i) left.push_back(pcm[2 * size_t(i)]), right.push_back(pcm[2 * size_t(i) + 1]);
  }
  // The mix may put out silence before the movie's first sample, so the comparison starts at the
  // first pair that is not zero. The source's own first right sample is 0 - 3000 = -3000.
  size_t start = 0;
  while (start < heard.left.size() && heard.left[start] == 0.0f && heard.right[start] == 0.0f) ++start;
  ASSERT_GE(heard.left.size(), start + left.size());
  // Stops after three differing samples, so that a shift does not print thousands of failures.
  int wrong = 0;
  for (size_t i = 0; i < left.size() && wrong < 3; ++i)
    if (std::lround(heard.left[start + i] * 32768.0f) != left[i] ||
        std::lround(heard.right[start + i] * 32768.0f) != right[i])
      ADD_FAILURE() << "sample " << i, ++wrong;
  EXPECT_TRUE(sound_test::Dialogs().empty()) << AllDialogs();
}

}  // namespace
