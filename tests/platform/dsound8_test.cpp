// DirectSound on OpenAL Soft's loopback device: what a buffer does is checked
// in the samples it renders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/dsound8/dsound8.h"
#include "platform/openal/output.h"
#include "platform/win32/thread.h"

namespace {

using namespace dsound8;

constexpr int kRate = openal::kMixRate;
// The mix runs this far ahead of what the loopback renders.
constexpr int kLead = 8 * 256;

WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits = 16) {
  WORD align = static_cast<WORD>(channels * bits / 8);
  return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

struct Rendered {
  std::vector<float> left, right;
  float Rms(const std::vector<float>& s, std::size_t from) const {
    double sum = 0;
    for (std::size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
    return static_cast<float>(std::sqrt(sum / double(s.size() - from)));
  }
  float LeftRms(std::size_t from) const { return Rms(left, from); }
  float RightRms(std::size_t from) const { return Rms(right, from); }
};

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(openal::UseLoopbackForTesting(kRate));
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
  }
  void TearDown() override {
    for (auto* b : buffers) b->Release();
    if (listener) listener->Release();
    if (ds) ds->Release();
    EXPECT_FALSE(openal::OutputIsOpen());
    openal::UseDeviceOutputForTesting();
  }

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
    IDirectSoundBuffer* b = Make(flags, Pcm(1, rate), static_cast<DWORD>(samples.size() * 2));
    if (b) Fill(b, 0, samples);
    return b;
  }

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
    if (!listener) {
      DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, DS3DALG_DEFAULT};
      IDirectSoundBuffer* primary = nullptr;
      EXPECT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
      EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), S_OK);
      primary->Release();
    }
    return listener;
  }

  static Rendered Render(int frames) {
    std::vector<float> stereo(2 * static_cast<std::size_t>(frames));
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

std::vector<std::int16_t> Constant(std::size_t n, std::int16_t v) { return std::vector<std::int16_t>(n, v); }

std::vector<std::int16_t> Sine(std::size_t n, double hertz, double rate = kRate, double amplitude = 16000) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hertz * i / rate)));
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

}  // namespace
