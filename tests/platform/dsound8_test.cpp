// DirectSound on OpenAL Soft's loopback device: what a buffer does is checked
// in the samples it renders.
#include "platform/dsound8/dsound8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/openal/output.h"
#include "platform/win32/thread.h"

namespace {

using namespace dsound8;
using win32::FALSE;
using win32::WAIT_OBJECT_0;

// Buffers made at the mix rate need no resampling, which lets tests compare single output samples
// with the values written.
constexpr int kRate = openal::kMixRate;
// The mix runs this far ahead of what the loopback renders.
constexpr int kLead = 8 * 256;

// Block align and byte rate are derived so that the format is consistent: mono 16-bit at 22050 Hz
// gives 2 bytes per frame and 44100 bytes per second.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits = 16) {
  WORD align = static_cast<WORD>(channels * bits / 8);
  return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

struct Rendered {
  std::vector<float> left, right;
  // `from` skips the start of the rendering, usually the lead, and must be smaller than the number
  // of samples because the sum is divided by what remains.
  float Rms(const std::vector<float>& s, std::size_t from) const {
    double sum = 0;
    for (std::size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
    return static_cast<float>(std::sqrt(sum / double(s.size() - from)));
  }
  float LeftRms(std::size_t from) const { return Rms(left, from); }
  float RightRms(std::size_t from) const { return Rms(right, from); }
};

// The fixture owns one reference to each buffer in `buffers`, to the listener once it is asked
// for, and to the DirectSound object. A test that takes another interface has to release it
// itself.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loopback is chosen before DirectSound is created, so that the sound goes to the output
    // that Render reads.
    ASSERT_TRUE(openal::UseLoopbackForTesting(kRate));
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
  }
  // This also runs when SetUp stopped early, hence the null checks. Once the last reference is
  // gone the output must be closed, so a leaked reference shows up here. Device output is then
  // restored for tests outside this fixture.
  void TearDown() override {
    for (auto* b : buffers) b->Release();
    if (listener) listener->Release();
    if (ds) ds->Release();
    EXPECT_FALSE(openal::OutputIsOpen());
    openal::UseDeviceOutputForTesting();
  }

  // A refused creation returns null and leaves its code in `result`; a created buffer is recorded
  // for TearDown. The description points at the by-value `format`, which is valid for the duration
  // of the call.
  IDirectSoundBuffer* Make(DWORD flags, WAVEFORMATEX format, DWORD bytes, HRESULT* result = nullptr) {
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, bytes, 0, &format, DS3DALG_DEFAULT};
    IDirectSoundBuffer* b = nullptr;
    HRESULT hr = ds->CreateSoundBuffer(&desc, &b, nullptr);
    if (result) *result = hr;
    if (b) buffers.push_back(b);
    return b;
  }

  // A mono 16-bit buffer holding one period of `samples` repeated.
  IDirectSoundBuffer* MakeMono(DWORD flags, const std::vector<std::int16_t>& samples, DWORD rate = kRate) {
    // Sizes are in bytes, two for each 16-bit sample.
    IDirectSoundBuffer* b = Make(flags, Pcm(1, rate), static_cast<DWORD>(samples.size() * 2));
    if (b) Fill(b, 0, samples);
    return b;
  }

  // Offsets and lengths are in bytes. A range that runs past the end of the buffer comes back as
  // two pieces, and the second takes the samples from where the first left off. The function
  // returns void because ASSERT needs that.
  static void Fill(IDirectSoundBuffer* b, DWORD offset, const std::vector<std::int16_t>& samples) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(offset, static_cast<DWORD>(samples.size() * 2), &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, samples.data(), n1);
    if (p2) std::memcpy(p2, reinterpret_cast<const char*>(samples.data()) + n1, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }

  IDirectSound3DListener* Listener() {
    // The listener is obtained once, through a primary buffer created with 3D control. The primary
    // is released straight away; the listener's own reference is enough to keep using it.
    if (!listener) {
      DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr,
                        DS3DALG_DEFAULT};
      IDirectSoundBuffer* primary = nullptr;
      EXPECT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
      EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)),
                S_OK);
      primary->Release();
    }
    return listener;
  }

  static Rendered Render(int frames) {
    std::vector<float> stereo(2 * static_cast<std::size_t>(frames));
    // The output is interleaved stereo. Playback advances by the frames requested here, not by the
    // clock, so a loopback test decides exactly how much time passes.
    openal::RenderLoopback(stereo.data(), frames);
    Rendered r;
    for (int i = 0; i < frames; ++i) {
      r.left.push_back(stereo[2 * i]);
      r.right.push_back(stereo[2 * i + 1]);
    }
    return r;
  }

  IDirectSound8* ds = nullptr;
  IDirectSound3DListener* listener = nullptr;
  std::vector<IDirectSoundBuffer*> buffers;
};

// With a constant signal the gain can be read off any settled sample: 16384 is 0.5 of full scale.
std::vector<std::int16_t> Constant(std::size_t n, std::int16_t v) { return std::vector<std::int16_t>(n, v); }

std::vector<std::int16_t> Sine(std::size_t n, double hertz, double rate = kRate, double amplitude = 16000) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The default amplitude of 16000 is 0.488 of full scale, an RMS of about 0.345.
    s[i] =
        static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hertz * i / rate)));
  }
  return s;
}

TEST_F(LoopbackTest, VolumeIsHundredthsOfDecibelOnBothChannels) {
  IDirectSoundBuffer* b = MakeMono(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, Constant(4410, 16384));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->SetVolume(-600), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Rendered r = Render(kLead + 2048);
  // 10^(-600/2000) of 0.5.
  const float expected = 0.5f * std::pow(10.0f, -0.3f);
  for (std::size_t i = kLead; i < r.left.size(); ++i) {
    ASSERT_NEAR(r.left[i], expected, 1e-4) << i;
    ASSERT_NEAR(r.right[i], expected, 1e-4) << i;
  }
}

// Counts upward zero crossings of the left channel from `from` on.
int Crossings(const std::vector<float>& s, std::size_t from) {
  int n = 0;
  // Starting one past `from` keeps the earlier sample of each pair within the range. Over one
  // second of output the count is the frequency in hertz.
  for (std::size_t i = from + 1; i < s.size(); ++i) n += (s[i - 1] < 0 && s[i] >= 0);
  return n;
}

TEST_F(LoopbackTest, PanAttenuatesTheOppositeChannel) {
  // A negative pan lowers the right channel and a positive one the left, in hundredths of a
  // decibel: -600 gives 10^-0.3 = 0.50119 on the right, 2000 gives 10^-1 = 0.1 on the left.
  struct Case {
    LONG pan;
    float left, right;
  } cases[] = {
      {DSBPAN_LEFT, 1.0f, 0.0f}, {-600, 1.0f, 0.50119f},     {DSBPAN_CENTER, 1.0f, 1.0f},
      {2000, 0.1f, 1.0f},        {DSBPAN_RIGHT, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    IDirectSoundBuffer* b = MakeMono(DSBCAPS_CTRLPAN, Constant(4410, 16384));
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    LONG back = 0;
    ASSERT_EQ(b->GetPan(&back), DS_OK);
    EXPECT_EQ(back, c.pan);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The previous case's buffer is stopped, but sound mixed ahead from it may still come out. Two
    // leads are rendered and only the last sample is checked.
    Rendered r = Render(2 * kLead + 1024);
    EXPECT_NEAR(r.left.back(), 0.5f * c.left, 1e-4) << c.pan;
    EXPECT_NEAR(r.right.back(), 0.5f * c.right, 1e-4) << c.pan;
    b->Stop();
  }
}

TEST_F(LoopbackTest, FrequencySetsThePlaybackRate) {
  // 441 Hz at 44100; played at 22050 Hz it sounds an octave lower.
  IDirectSoundBuffer* b = MakeMono(DSBCAPS_CTRLFREQUENCY, Sine(4400, 441));
  // The 4400 samples hold 44 whole periods of 100 samples, so the loop seam adds no crossing of
  // its own.
  ASSERT_EQ(b->SetFrequency(22050), DS_OK);
  DWORD hz = 0;
  ASSERT_EQ(b->GetFrequency(&hz), DS_OK);
  EXPECT_EQ(hz, 22050u);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Rendered r = Render(kLead + kRate);
  // In one second 441 * 22050 / 44100 = 220.5 periods are heard.
  EXPECT_NEAR(Crossings(r.left, kLead), 220, 2);
  ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  // DSBFREQUENCY_ORIGINAL is not stored as such: reading back gives the rate of the buffer's
  // format.
  ASSERT_EQ(b->GetFrequency(&hz), DS_OK);
  EXPECT_EQ(hz, 44100u);
  EXPECT_EQ(b->SetFrequency(DSBFREQUENCY_MIN - 1), DSERR_INVALIDPARAM);
}

TEST_F(LoopbackTest, CallsNeedingAMissingControlFail) {
  IDirectSoundBuffer* plain = Make(0, Pcm(1, 22050), 1024);
  IDirectSoundBuffer* spatial = Make(DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE, Pcm(1, 22050), 1024);
  ASSERT_TRUE(plain && spatial);
  for (IDirectSoundBuffer* b : {plain, spatial}) {
    EXPECT_EQ(b->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(b->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(b->SetFrequency(11025), DSERR_CONTROLUNAVAIL);
    // The pointer starts out non-null to show that a failed query sets it to null.
    void* notify = reinterpret_cast<void*>(1);
    EXPECT_EQ(b->QueryInterface(IID_IDirectSoundNotify, &notify), E_NOINTERFACE);
    EXPECT_EQ(notify, nullptr);
  }
  void* p = nullptr;
  EXPECT_EQ(plain->QueryInterface(IID_IDirectSound3DBuffer, &p), E_NOINTERFACE);
  ASSERT_EQ(spatial->QueryInterface(IID_IDirectSound3DBuffer, &p), S_OK);
  // The successful query added a reference, which would keep the object alive past TearDown.
  static_cast<IDirectSound3DBuffer*>(p)->Release();
}

TEST_F(LoopbackTest, CreationRefusesWhatDirectSoundRefuses) {
  // The first six rows are refused and the last two accepted. DSERR_BADFORMAT answers a sample
  // format that is not supported; DSERR_INVALIDPARAM answers a bad combination or size, such as a
  // block align of 4 where mono 16-bit has 2.
  struct Case {
    const char* what;
    DWORD flags;
    WAVEFORMATEX format;
    DWORD bytes;
    HRESULT expected;
  } cases[] = {
      {"stereo 3D", DSBCAPS_CTRL3D, Pcm(2, 22050), 1024, DSERR_INVALIDPARAM},
      {"3D with pan", DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, Pcm(1, 22050), 1024, DSERR_INVALIDPARAM},
      {"24 bits", 0, Pcm(1, 22050, 24), 1024, DSERR_BADFORMAT},
      {"not PCM", 0, {2, 1, 22050, 44100, 2, 16, 0}, 1024, DSERR_BADFORMAT},
      {"inconsistent block align", 0, {WAVE_FORMAT_PCM, 1, 22050, 44100, 4, 16, 0}, 1024, DSERR_INVALIDPARAM},
      {"too small", 0, Pcm(1, 22050), 2, DSERR_INVALIDPARAM},
      {"stereo 2D", DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, Pcm(2, 22050), 1024, DS_OK},
      {"8-bit mono 3D", DSBCAPS_CTRL3D, Pcm(1, 11025, 8), 1024, DS_OK},
  };
  for (const Case& c : cases) {
    HRESULT hr = 0;
    // Buffers that do get created go to `buffers`, so the loop has nothing to release.
    Make(c.flags, c.format, c.bytes, &hr);
    EXPECT_EQ(hr, c.expected) << c.what;
  }
}

TEST_F(LoopbackTest, LockAtTheEndComesBackInTwoPieces) {
  IDirectSoundBuffer* b = Make(0, Pcm(1, 22050), 100);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // From offset 96 of 100 only 4 bytes fit; the other 6 continue at the start of the buffer.
  ASSERT_EQ(b->Lock(96, 10, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 6u);
  // The second piece starts at byte 0 of the same memory, so the pointers lie 96 bytes apart.
  EXPECT_EQ(static_cast<char*>(p1) - static_cast<char*>(p2), 96);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  // DSBLOCK_ENTIREBUFFER overrides the length of 0. Nothing wraps, so there is no second piece.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(p2, nullptr);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  // The offset has to lie inside the buffer and the length may not exceed its size; both are
  // missed by one here.
  EXPECT_EQ(b->Lock(100, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 101, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
}

TEST_F(LoopbackTest, StopKeepsTheCursorAndAPlayedOutBufferStopsAtZero) {
  // The event resets itself when a wait succeeds, so each of the two waits below needs a signal of
  // its own.
  HANDLE stopped = win32::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  IDirectSoundBuffer* b = MakeMono(DSBCAPS_CTRLPOSITIONNOTIFY, Constant(22050, 8000));
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), S_OK);
  // This position is signalled by an explicit Stop and also when the buffer plays out.
  DSBPOSITIONNOTIFY atStop{DSBPN_OFFSETSTOP, stopped};
  ASSERT_EQ(notify->SetNotificationPositions(1, &atStop), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DSERR_INVALIDCALL);  // only while stopped
  Render(4096);
  ASSERT_EQ(b->Stop(), DS_OK);
  EXPECT_EQ(win32::WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
  DWORD play = 0, status = 0;
  // The cursor counts bytes: between 8192 for the 4096 frames heard and 12288 with the 2048 frames
  // of lead.
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  // At least what was heard, at most that plus the mix's lead (16-bit mono).
  EXPECT_GE(play, 2u * 4096);
  EXPECT_LE(play, 2u * (4096 + kLead));
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
  Render(4096);
  DWORD still = 0;
  b->GetCurrentPosition(&still, nullptr);
  // Rendering on after Stop must not move the cursor.
  EXPECT_EQ(still, play);
  // Resumed, it plays out its half second and stops at 0.
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // At least 4096 of the 22050 frames are already played, so half a second is more than enough for
  // the rest.
  Render(kRate / 2);
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
  b->GetCurrentPosition(&play, nullptr);
  // Playing out rewinds the cursor, whereas Stop kept it for the resumed Play.
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(win32::WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
  notify->Release();
  win32::CloseHandle(stopped);
}

TEST_F(LoopbackTest, DuplicatesShareTheOriginalsData) {
  IDirectSoundBuffer* original = Make(DSBCAPS_CTRLVOLUME, Pcm(1, kRate), 882);
  IDirectSoundBuffer* copy = nullptr;
  ASSERT_EQ(original->SetVolume(-2000), DS_OK);
  ASSERT_EQ(ds->DuplicateSoundBuffer(original, &copy), DS_OK);
  buffers.push_back(copy);
  LONG volume = 0;
  ASSERT_EQ(copy->GetVolume(&volume), DS_OK);
  // The duplicate starts with the volume the original had at that moment.
  EXPECT_EQ(volume, -2000);
  // From here on the volumes are separate; the original stays at -2000.
  ASSERT_EQ(copy->SetVolume(0), DS_OK);
  Fill(original, 0, Constant(441, 12000));  // written after duplicating
  ASSERT_EQ(copy->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Rendered r = Render(kLead + 512);
  // 12000 / 32768 is about 0.366. A volume shared with the original would give a tenth of that,
  // and a private copy of the data would not contain these samples.
  EXPECT_NEAR(r.left.back(), 12000 / 32768.0f, 1e-5);
}

TEST_F(LoopbackTest, NotifiedRingStreamsWithoutGaps) {
  // Four chunks of 1000 frames; each chunk is refilled when the cursor has
  // left it, with the continuation of a counting signal.
  constexpr DWORD kChunk = 1000, kChunks = 4;
  HANDLE event = win32::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  IDirectSoundBuffer* ring =
      Make(DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME, Pcm(1, kRate),
           kChunk * kChunks * 2);
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(ring->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), S_OK);
  std::vector<DSBPOSITIONNOTIFY> positions;
  // Each position is the last byte of a chunk: 1999, 3999, 5999 and 7999. The end of the final
  // chunk, 8000, would already be outside the buffer.
  for (DWORD k = 0; k < kChunks; ++k) positions.push_back({(k + 1) * kChunk * 2 - 1, event});
  ASSERT_EQ(notify->SetNotificationPositions(kChunks, positions.data()), DS_OK);
  notify->Release();

  std::int16_t next = 1;
  auto chunk = [&] {
    std::vector<std::int16_t> c(kChunk);
    for (auto& v : c) {
      v = next;
      // The counter runs from 1 to 30000 and starts again at 1. It never produces 0, so a zero in
      // the output can only be silence.
      next = static_cast<std::int16_t>(next % 30000 + 1);
    }
    return c;
  };
  // The whole ring is filled before playing; from then on a chunk is rewritten only after a
  // signal.
  for (DWORD k = 0; k < kChunks; ++k) Fill(ring, k * kChunk * 2, chunk());
  ASSERT_EQ(ring->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DWORD writeChunk = 0;
  std::vector<float> heard;
  for (int pass = 0; pass < 120; ++pass) {
    Rendered r = Render(256);
    heard.insert(heard.end(), r.left.begin(), r.left.end());
    // A successful wait clears the event, so the loop ends once no signal is left. Each signal
    // refills one chunk, in ring order starting with the one played first.
    while (win32::WaitForSingleObject(event, 0) == WAIT_OBJECT_0) {
      Fill(ring, writeChunk * kChunk * 2, chunk());
      writeChunk = (writeChunk + 1) % kChunks;
    }
  }
  // 30720 frames heard: after the lead the counter runs on, sample by sample.
  std::size_t first = 0;
  while (first < heard.size() && heard[first] == 0.0f) ++first;
  // Everything before the first non-zero sample is the silence ahead of the ring; if nothing else
  // came out, the ring was never heard.
  ASSERT_LT(first, heard.size());
  int expected = 1;
  for (std::size_t i = first; i < heard.size(); ++i) {
    // Exact equality works because the volume is full, the rates match and dividing by 32768 loses
    // nothing in a float. A late refill would replay old samples and break the count.
    ASSERT_EQ(heard[i], expected / 32768.0f) << "frame " << i;
    expected = expected % 30000 + 1;
  }
  // More than 24000 frames, six turns of the ring, must have been heard, so the run depends on
  // refilled chunks and not just on the first filling.
  EXPECT_GT(heard.size() - first, 6u * kChunk * kChunks);
  win32::CloseHandle(event);
}

// A looping mono 3D buffer with the given placement; the listener stays at
// the origin with the game's distance factor (millimetres).
class Spatial : public LoopbackTest {
 protected:
  // Creates a buffer, places it and starts it looping. The returned interface is owned by
  // `spatial`, while the sound buffer itself is the last entry of `buffers`, which is how tests
  // stop it.
  IDirectSound3DBuffer* Place(DWORD flags, const std::vector<std::int16_t>& samples, D3DVECTOR at,
                              D3DVECTOR velocity = {0, 0, 0}, float minDistance = 1000,
                              float maxDistance = 1e9f) {
    IDirectSoundBuffer* b = MakeMono(DSBCAPS_CTRL3D | flags, samples);
    IDirectSound3DBuffer* b3 = nullptr;
    EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), S_OK);
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    // All parameters are read first and written back with four of them changed, so the rest keep
    // their values. The size must be set before the call.
    EXPECT_EQ(b3->GetAllParameters(&p), DS_OK);
    p.vPosition = at;
    p.vVelocity = velocity;
    p.flMinDistance = minDistance;
    p.flMaxDistance = maxDistance;
    EXPECT_EQ(b3->SetAllParameters(&p, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    spatial.push_back(b3);
    return b3;
  }
  void SetUp() override {
    LoopbackTest::SetUp();
    // One unit is now 0.001 m: a position of 2000 is 2 m, and the default minimum distance of 1000
    // is 1 m.
    ASSERT_EQ(Listener()->SetDistanceFactor(0.001f, DS3D_IMMEDIATE), DS_OK);
  }
  void TearDown() override {
    // The 3D interfaces go first, because the base class then checks that the last reference
    // closed the output.
    for (auto* b : spatial) b->Release();
    LoopbackTest::TearDown();
  }
  std::vector<IDirectSound3DBuffer*> spatial;
};

TEST_F(Spatial, ASourceToTheListenersRightIsLouderOnTheRight) {
  // The up vector stays +y, so the facing direction alone decides which side is right. Each
  // direction is tried with a source on either side.
  struct Case {
    const char* what;
    D3DVECTOR front;
    D3DVECTOR source;
    bool right;
  } cases[] = {
      {"facing +z, source at +x", {0, 0, 1}, {2000, 0, 0}, true},
      {"facing +z, source at -x", {0, 0, 1}, {-2000, 0, 0}, false},
      // Left-handed: turned to face +x, the right hand points to -z.
      {"facing +x, source at -z", {1, 0, 0}, {0, 0, -2000}, true},
      {"facing +x, source at +z", {1, 0, 0}, {0, 0, 2000}, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Listener()->SetOrientation(c.front.x, c.front.y, c.front.z, 0, 1, 0, DS3D_IMMEDIATE), DS_OK);
    IDirectSound3DBuffer* b = Place(0, Sine(4410, 441), c.source);
    Rendered r = Render(kLead + 8192);
    float left = r.LeftRms(kLead), right = r.RightRms(kLead);
    // A minimum level keeps the comparison of the two sides from resting on near silence.
    EXPECT_GT(left + right, 0.01f) << c.what;
    if (c.right) {
      EXPECT_GT(right, 1.5f * left) << c.what;
    } else {
      EXPECT_GT(left, 1.5f * right) << c.what;
    }
    (void)b;
    // Stopped so that the next case hears only its own source.
    buffers.back()->Stop();
  }
}

TEST_F(Spatial, AnApproachingSourceSoundsHigher) {
  // 10 m ahead, closing at a tenth of the speed of sound: 441 Hz x 1 / 0.9.
  Place(0, Sine(4410, 441), {0, 0, 10000}, {0, 0, -34330});
  // The speed of 34330 mm/s is 34.33 m/s, and 441 / 0.9 gives 490 Hz.
  Rendered r = Render(kLead + kRate);
  EXPECT_NEAR(Crossings(r.left, kLead), 490, 4);
  ASSERT_EQ(Listener()->SetDopplerFactor(0.0f, DS3D_IMMEDIATE), DS_OK);
  // The velocity is still set; with a Doppler factor of 0 it no longer affects the pitch. The lead
  // is skipped again to get past sound made with the old factor.
  r = Render(kLead + kRate);
  EXPECT_NEAR(Crossings(r.left, kLead), 441, 4);
}

TEST_F(Spatial, BeyondItsMaximumDistanceAMutingBufferIsSilent) {
  Place(DSBCAPS_MUTE3DATMAXDISTANCE, Sine(4410, 441), {0, 0, 100000}, {0, 0, 0}, 1000, 50000);
  Rendered r = Render(kLead + 4096);
  // The source is 100 m away with a maximum of 50 m, and the silence has to be exact.
  EXPECT_EQ(r.LeftRms(kLead) + r.RightRms(kLead), 0.0f);
  // Without the flag it stays at the level of its maximum distance: 1000 / 50000
  // of a sine whose RMS is 0.345, spread over two channels.
  buffers.back()->Stop();
  Place(0, Sine(4410, 441), {0, 0, 100000}, {0, 0, 0}, 1000, 50000);
  r = Render(2 * kLead + 4096);
  float level = r.LeftRms(2 * kLead);
  // The full level would be 0.345 * 0.02 = 0.0069. Each channel must lie between half of that and
  // all of it; an equal-power split would give about 0.0049.
  EXPECT_GT(level, 0.345f * 0.02f * 0.5f);
  EXPECT_LT(level, 0.345f * 0.02f);
}

TEST_F(Spatial, DeferredSettingsWaitForTheCommit) {
  IDirectSound3DBuffer* b = Place(0, Sine(4410, 441), {2000, 0, 0});
  ASSERT_EQ(b->SetPosition(-2000, 0, 0, DS3D_DEFERRED), DS_OK);
  D3DVECTOR asked{};
  ASSERT_EQ(b->GetPosition(&asked), DS_OK);
  EXPECT_EQ(asked.x, -2000.0f);  // reads give the last values set
  // The deferred move is not heard yet: the source still plays from the right.
  Rendered r = Render(kLead + 4096);
  EXPECT_GT(r.RightRms(kLead), 1.5f * r.LeftRms(kLead));
  // The listener's deferred turn and the buffer's move land together; an
  // immediate setting in between applies only itself.
  ASSERT_EQ(Listener()->SetOrientation(0, 0, -1, 0, 1, 0, DS3D_DEFERRED), DS_OK);
  // Either deferred change on its own would put the source on the left, so staying on the right
  // after an immediate listener setting, and then a buffer setting, shows that neither of them
  // slipped through.
  ASSERT_EQ(Listener()->SetRolloffFactor(1.0f, DS3D_IMMEDIATE), DS_OK);
  r = Render(kLead + 4096);
  EXPECT_GT(r.RightRms(kLead), 1.5f * r.LeftRms(kLead));
  ASSERT_EQ(b->SetMinDistance(1000, DS3D_IMMEDIATE), DS_OK);
  r = Render(kLead + 4096);
  EXPECT_GT(r.RightRms(kLead), 1.5f * r.LeftRms(kLead));
  ASSERT_EQ(Listener()->CommitDeferredSettings(), DS_OK);
  r = Render(kLead + 4096);
  // Facing -z, a source at -x is on the right.
  EXPECT_GT(r.RightRms(kLead), 1.5f * r.LeftRms(kLead));
  // With both changes applied the source is on the same side as before them. Turning back to +z
  // tells the two situations apart: only a source that really moved to -x is now on the left.
  ASSERT_EQ(Listener()->SetOrientation(0, 0, 1, 0, 1, 0, DS3D_IMMEDIATE), DS_OK);
  r = Render(kLead + 4096);
  EXPECT_GT(r.LeftRms(kLead), 1.5f * r.RightRms(kLead));
}

TEST_F(Spatial, A3DBufferPassesItsNotificationsAndStopsAtZeroAtItsEnd) {
  HANDLE half = win32::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE stopped = win32::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  IDirectSoundBuffer* b = MakeMono(DSBCAPS_CTRL3D | DSBCAPS_CTRLPOSITIONNOTIFY, Sine(4410, 441));
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), S_OK);
  // The buffer is 4410 frames or 8820 bytes long, so byte 4409 closes its first half, at frame
  // 2205.
  DSBPOSITIONNOTIFY positions[] = {{4410 - 1, half}, {DSBPN_OFFSETSTOP, stopped}};
  ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
  notify->Release();
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // 1024 frames are well short of the halfway point at frame 2205, so neither event may be
  // signalled yet.
  Render(1024);
  DWORD play = 0, status = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_GT(play, 0u);
  EXPECT_LT(play, 4410u);
  EXPECT_EQ(win32::WaitForSingleObject(half, 0), win32::WAIT_TIMEOUT);
  // 3072 frames in total: past the middle but before the end at 4410.
  Render(2048);
  EXPECT_EQ(win32::WaitForSingleObject(half, 0), WAIT_OBJECT_0);
  EXPECT_EQ(win32::WaitForSingleObject(stopped, 0), win32::WAIT_TIMEOUT);
  // Now 7168 frames have been rendered and the buffer has played out. Without the looping flag it
  // stops by itself and rewinds.
  Render(4096);
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(win32::WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
  // A duplicate plays the same data again from the start.
  IDirectSoundBuffer* copy = nullptr;
  ASSERT_EQ(ds->DuplicateSoundBuffer(b, &copy), DS_OK);
  buffers.push_back(copy);
  ASSERT_EQ(copy->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Rendered r = Render(4096);
  EXPECT_GT(r.LeftRms(1024), 0.01f);
  win32::CloseHandle(half);
  win32::CloseHandle(stopped);
}

TEST_F(Spatial, HrtfIsGrantedOrTheRequestIsDowngraded) {
  WAVEFORMATEX f = Pcm(1, 22050);
  // The description is reused for the next two buffers; only the requested algorithm changes.
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D | DSBCAPS_STATIC, 128, 0, &f, DS3DALG_HRTF_FULL};
  IDirectSoundBuffer* probe = nullptr;
  HRESULT hr = ds->CreateSoundBuffer(&desc, &probe, nullptr);
  // DS_NO_VIRTUALIZATION is a success code: the buffer exists but plays without HRTF. That is why
  // the pointer is checked separately.
  ASSERT_TRUE(hr == DS_OK || hr == DS_NO_VIRTUALIZATION) << hr;
  ASSERT_NE(probe, nullptr);
  buffers.push_back(probe);
  EXPECT_EQ(hr == DS_OK, openal::HrtfAvailable());
  // Debian's OpenAL Soft comes with its HRTF data set.
  if (std::filesystem::exists("/usr/share/openal/hrtf/default-44100.mhr")) {
    // With the data set installed a downgrade is not accepted as an answer.
    EXPECT_EQ(hr, DS_OK);
  }
  // The probe is never played: the output is left as it was.
  EXPECT_FALSE(openal::HrtfEnabled());
  DSBCAPS caps{sizeof(DSBCAPS), 0, 0, 0, 0};
  ASSERT_EQ(probe->GetCaps(&caps), DS_OK);
  EXPECT_EQ(caps.dwFlags & DSBCAPS_LOCHARDWARE, 0u);  // all of it is software
  desc.guid3DAlgorithm = DS3DALG_NO_VIRTUALIZATION;
  IDirectSoundBuffer* plain = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer(&desc, &plain, nullptr), DS_OK);
  buffers.push_back(plain);
  // An HRTF buffer that plays turns it on.
  desc.guid3DAlgorithm = DS3DALG_HRTF_LIGHT;
  IDirectSoundBuffer* light = nullptr;
  // The light request must get the same answer as the full one did.
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &light, nullptr), hr);
  buffers.push_back(light);
  ASSERT_EQ(light->Play(0, 0, 0), DS_OK);
  // A downgraded buffer plays as well, but leaves HRTF off.
  EXPECT_EQ(openal::HrtfEnabled(), hr == DS_OK);
  // Still heard to the right under HRTF, and the 2D mix keeps its exact law.
  Place(0, Sine(4410, 441), {2000, 0, 0});
  Rendered r = Render(kLead + 8192);
  // This asks only for the right side to be louder, not for the 1.5 ratio used without HRTF.
  EXPECT_GT(r.RightRms(kLead), r.LeftRms(kLead));
  buffers.back()->Stop();
  IDirectSoundBuffer* flat = MakeMono(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, Constant(441, 16384));
  ASSERT_EQ(flat->SetPan(-600), DS_OK);
  ASSERT_EQ(flat->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Three leads carry the rendering past the stopped 3D source before the last sample is read.
  r = Render(3 * kLead);
  EXPECT_NEAR(r.left.back(), 0.5f, 1e-4);
  // The expected value is about 0.2506, the same pan gain as without HRTF.
  EXPECT_NEAR(r.right.back(), 0.5f * 0.50119f, 1e-4);
}

TEST_F(LoopbackTest, A3DBufferBeyondTheDevicesSourcesIsRefusedNotSilent) {
  HRESULT hr = DS_OK;
  int made = 0;
  // The cap ends the loop if creation is never refused. No buffer is played, so the limit has to
  // apply at creation.
  while (made < 4000) {
    if (!Make(DSBCAPS_CTRL3D, Pcm(1, 22050), 128, &hr)) break;
    ++made;
  }
  EXPECT_EQ(hr, DSERR_OUTOFMEMORY);
  EXPECT_GE(made, 512);  // far more than a level loads
  // Releasing one makes room again.
  buffers.back()->Release();
  // The entry is removed because its reference is already gone; TearDown would release it a second
  // time.
  buffers.pop_back();
  EXPECT_NE(Make(DSBCAPS_CTRL3D, Pcm(1, 22050), 128, &hr), nullptr);
}

TEST_F(LoopbackTest, ALostBufferRefusesToPlayUntilRestored) {
  IDirectSoundBuffer* b = MakeMono(0, Constant(441, 9000));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // The argument sets how many Restore calls still fail: with 2, the third one succeeds.
  LoseAllBuffersForTesting(2);
  DWORD status = 0;
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  // The status holds the lost flag alone, although the buffer was playing and looping.
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  void* p1 = nullptr;
  DWORD n1 = 0;
  EXPECT_EQ(b->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Restore(), DS_OK);
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  // Restoring does not resume playback; the buffer has to be started again.
  EXPECT_EQ(status, 0u);
  // The contents did not survive: it plays silence until refilled.
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Rendered r = Render(kLead + 512);
  EXPECT_EQ(r.left.back(), 0.0f);
}

TEST_F(LoopbackTest, ThePrimaryFormatNeedsThePriorityLevel) {
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, DS3DALG_DEFAULT};
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  buffers.push_back(primary);
  WAVEFORMATEX movie = Pcm(1, 44100);
  ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
  // The same call succeeds once the level is raised, so the refusal is due to the level and not to
  // the format.
  EXPECT_EQ(primary->SetFormat(&movie), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
  ASSERT_EQ(primary->SetFormat(&movie), DS_OK);
  WAVEFORMATEX back{};
  ASSERT_EQ(primary->GetFormat(&back, sizeof back, nullptr), DS_OK);
  // The primary reports the format that was set, mono included, although the rendering here is
  // stereo.
  EXPECT_EQ(back.nSamplesPerSec, 44100u);
  EXPECT_EQ(back.nChannels, 1);
  void* p = nullptr;
  EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &p), E_NOINTERFACE);  // made without CTRL3D
  // The description worked above with a size of 0; a primary buffer may not be given one.
  desc.dwBufferBytes = 1024;
  IDirectSoundBuffer* sized = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer(&desc, &sized, nullptr), DSERR_INVALIDPARAM);
}

// On the real output (the null driver in CI) the service thread mixes while a
// notification thread refills the ring and the main thread changes it, as the
// game's speech stream runs. What matters here is that it keeps going and
// stays race-free; the loopback tests check the samples.
TEST(DeviceThreads, ARingIsRefilledFromANotificationThreadWhileItPlays) {
  ASSERT_TRUE(openal::UseDeviceOutputForTesting());
  IDirectSound8* ds = nullptr;
  if (DirectSoundCreate8(nullptr, &ds, nullptr) != DS_OK) GTEST_SKIP() << "no output device";
  ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  // 441 frames of 2 bytes are 10 ms at 44100 Hz, which makes the ring 80 ms long.
  constexpr DWORD kChunkBytes = 2 * 441, kChunks = 8;  // 10 ms chunks
  WAVEFORMATEX f = Pcm(1, kRate);
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                    DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME,
                    kChunkBytes * kChunks,
                    0,
                    &f,
                    DS3DALG_DEFAULT};
  IDirectSoundBuffer* ring = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &ring, nullptr), DS_OK);
  HANDLE event = win32::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Unlike `event`, this one stays signalled once set.
  HANDLE quit = win32::CreateEvent(nullptr, win32::TRUE, FALSE, nullptr);
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(ring->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), S_OK);
  std::vector<DSBPOSITIONNOTIFY> positions;
  for (DWORD k = 0; k < kChunks; ++k) positions.push_back({(k + 1) * kChunkBytes - 1, event});
  ASSERT_EQ(notify->SetNotificationPositions(kChunks, positions.data()), DS_OK);
  notify->Release();
  ASSERT_EQ(ring->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

  // Written by the refilling thread and read by the main loop, hence atomic.
  std::atomic<int> refills{0};
  std::thread refiller([&] {
    HANDLE both[] = {event, quit};
    DWORD next = 0;
    // The result is WAIT_OBJECT_0 plus the index of the signalled handle. `event` at index 0 keeps
    // the loop going, `quit` at index 1 ends it.
    while (win32::WaitForMultipleObjects(2, both, FALSE, win32::INFINITE) == WAIT_OBJECT_0) {
      void* p1 = nullptr;
      void* p2 = nullptr;
      DWORD n1 = 0, n2 = 0;
      // Chunks start at multiples of their size and the ring holds eight, so a lock never wraps
      // and the first piece covers it.
      if (ring->Lock(next * kChunkBytes, kChunkBytes, &p1, &n1, &p2, &n2, 0) != DS_OK) break;
      std::memset(p1, refills % 2 ? 0x10 : 0x20, n1);
      ring->Unlock(p1, n1, p2, n2);
      next = (next + 1) % kChunks;
      ++refills;
    }
  });
  // A 3D source beside it, placed and committed from the main thread.
  IDirectSoundBuffer* spatial = nullptr;
  desc = {sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D, 4410 * 2, 0, &f, DS3DALG_DEFAULT};
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &spatial, nullptr), DS_OK);
  IDirectSound3DBuffer* spatial3 = nullptr;
  ASSERT_EQ(spatial->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&spatial3)), S_OK);
  ASSERT_EQ(spatial->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // The deadline ends the loop if the output stalls, and the refill count then fails the test
  // instead of hanging it.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  DWORD lastPlay = 0;
  int moves = 0;
  for (int i = 0; refills < 20 && std::chrono::steady_clock::now() < until; ++i) {
    DWORD play = 0;
    ASSERT_EQ(ring->GetCurrentPosition(&play, nullptr), DS_OK);
    ASSERT_LT(play, kChunkBytes * kChunks);
    // Adds one whenever the cursor differs from the last reading, which shows that the ring really
    // plays.
    moves += play != lastPlay;
    lastPlay = play;
    ASSERT_EQ(ring->SetVolume(-(i % 10) * 100), DS_OK);
    ASSERT_EQ(spatial3->SetPosition(float(i % 7) * 100, 0, 1000, DS3D_DEFERRED), DS_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(refills, 20);
  EXPECT_GT(moves, 0);
  ASSERT_EQ(ring->Stop(), DS_OK);
  win32::SetEvent(quit);
  // The thread locks and unlocks the ring, so it must have finished before the ring is released.
  refiller.join();
  spatial3->Release();
  spatial->Release();
  ring->Release();
  ds->Release();
  EXPECT_FALSE(openal::OutputIsOpen());
  // The events are closed last: the ring had `event` registered for its positions and the thread
  // waited on both.
  win32::CloseHandle(event);
  win32::CloseHandle(quit);
}

}  // namespace
