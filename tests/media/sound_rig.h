#pragma once
// The sound system on OpenAL Soft's loopback device in a scratch install
// folder: sound files written there, the in-game error dialogs recorded,
// the game clock under the test's hand, and every global of the sound layer
// back to its start state afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/report.h"
#include "core/timer.h"
#include "fixtures/scratch_folder.h"
#include "media/sound.h"
#include "media/sound_interface.h"
#include "media/speech.h"
#include "platform/openal/output.h"
#include "writers/write_wav.h"

namespace sound_test {

constexpr int kRate = openal::kMixRate;

// The game clock; while `advancePerRead` is set each reading moves it on,
// which lets the timer's counter check pass.
class ManualClock final : public cTimerClock {
 public:
  double now = 0.0;
  double advancePerRead = 0.0;
  bool QueryPerformanceFrequency(std::int64_t& f) override {
    f = 1000000;
    return true;
  }
  bool QueryPerformanceCounter(std::int64_t& c) override {
    c = std::int64_t(Read() * 1e6);
    return true;
  }
  std::uint64_t ReadTimeStampCounter() override { return std::uint64_t(Read() * 1e6); }
  std::uint32_t GetTickCount() override { return std::uint32_t(Read() * 1000.0); }

  // Installs the clock under the global timer at time 0.
  void Install() {
    SetTimerClock(this);
    SetTimerCalibration(1000000);
    advancePerRead = 0.001;
    timer.Init();
    advancePerRead = 0.0;
  }

 private:
  double Read() {
    const double t = now;
    now += advancePerRead;
    return t;
  }
};

inline std::vector<std::string>& Dialogs() {
  static std::vector<std::string> dialogs;
  return dialogs;
}

struct Rendered {
  std::vector<float> left, right;
};

class SoundRig : public ::testing::Test {
 protected:
  // The mode word the interface starts with; kSoundMode2D unless a test says otherwise.
  virtual std::int32_t Mode() const { return kSoundMode2D; }

  void SetUp() override {
    clock.Install();
    Dialogs().clear();
    static const ReportDialogs record{[](const char* text) { Dialogs().push_back(text); }, nullptr, nullptr};
    SetReportDialogs(&record);
    folder.MakeFolder("Sound");
    folder.MakeFolder("Speech");
    ASSERT_TRUE(openal::UseLoopbackForTesting(kRate));
    cSoundInterface& s = gSoundInterface;
    s.hardwareOn = 1;
    s.SoundModeFlags = Mode();
    s.soundPath = "Sound\\";
    s.speechPath = "Speech\\";
    ASSERT_EQ(s.Init(), 1);
  }

  void TearDown() override {
    cSoundInterface& s = gSoundInterface;
    s.Shutdown();
    s.hardwareOn = 0;
    s.SoundModeFlags = 0;
    s.AudioLog = 0;
    s.rolloff = 0.0f;
    s.listenerPosition = {};
    s.listenerRight = {1.0f, 0.0f, 0.0f};
    for (int i = 0; i < kSoundCategoryCount; ++i) *s.Category(i) = 100;
    s.soundPath = s.speechPath = "";
    SetSpeechNameLookup(nullptr);
    SetReportDialogs(nullptr);
    EXPECT_FALSE(openal::OutputIsOpen());
    openal::UseDeviceOutputForTesting();
    SetTimerClock(nullptr);
  }

  void Wav(const std::string& relative, const std::vector<std::int16_t>& samples, int channels = 1,
           int rate = kRate) {
    const std::vector<std::uint8_t> bytes = writers::wav_bytes(samples, channels, rate);
    folder.Write(relative, std::string(bytes.begin(), bytes.end()));
  }

  static Rendered Render(int frames) {
    std::vector<float> stereo(2 * std::size_t(frames));
    openal::RenderLoopback(stereo.data(), frames);
    Rendered r;
    for (int i = 0; i < frames; ++i) {
      r.left.push_back(stereo[2 * std::size_t(i)]);
      r.right.push_back(stereo[2 * std::size_t(i) + 1]);
    }
    return r;
  }

  static bool SawDialog(const std::string& part) {
    for (const std::string& d : Dialogs())
      if (d.find(part) != std::string::npos) return true;
    return false;
  }
  static std::string AllDialogs() {
    std::string all;
    for (const std::string& d : Dialogs()) all += d + "\n";
    return all;
  }

  ManualClock clock;
  fixtures::WorkingFolder folder{"drovane-sound"};
};

inline std::vector<std::int16_t> Constant(std::size_t n, std::int16_t v) {
  return std::vector<std::int16_t>(n, v);
}

}  // namespace sound_test
