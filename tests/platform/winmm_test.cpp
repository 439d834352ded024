// The multimedia timer, the CD drive on the music folder and the mixer.
#include "platform/winmm/winmm.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/scratch_folder.h"
#include "platform/dsound8/dsound8.h"
#include "platform/openal/output.h"
#include "platform/win32/path.h"

namespace {

using namespace winmm;
using namespace std::chrono_literals;

// --- timer --------------------------------------------------------------------

struct Ticks {
  // Guards count, which the timer thread raises while a test waits for it. The flags below are
  // atomic because they are read and written without this lock.
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  std::atomic<bool> inCallback{false};
  std::atomic<bool> afterKill{false};
  std::atomic<int> lateCalls{0};
  // Not protected, so it must be set before the timer starts; 0 means no kill from inside.
  UINT selfKillAt = 0;  // kill from inside on this call
  // Starts at a value that stands for "no result yet", which the self-kill test polls for.
  std::atomic<MMRESULT> selfKillResult{~0u};
  // Returns false after 10 s, so a dead timer fails the test instead of hanging it. The count may
  // already be past n when the waiter wakes, hence the comparison with at least.
  bool WaitFor(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return count >= n; });
  }
};

// The user argument carries the Ticks to update. The count is raised under the lock, but the kill
// and its stored result come after the lock is released, so a waiter can see the final count
// before selfKillResult is set.
void CALLBACK_Tick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* t = reinterpret_cast<Ticks*>(user);
  t->inCallback = true;
  if (t->afterKill) ++t->lateCalls;
  int n;
  {
    std::lock_guard lock(t->mutex);
    n = ++t->count;
  }
  if (t->selfKillAt && static_cast<UINT>(n) == t->selfKillAt) t->selfKillResult = timeKillEvent(id);
  t->inCallback = false;
  t->changed.notify_all();
}

TEST(Timer, PeriodicTimerTicksUntilKilledAndNeverAfter) {
  Ticks ticks;
  auto start = std::chrono::steady_clock::now();
  UINT id = timeSetEvent(4, 0, CALLBACK_Tick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(ticks.WaitFor(10));
  // Ten deadlines of 4 ms lie at least 40 ms after the start.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
  // The kill must not return while a callback runs. That is why afterKill can be set right after
  // it, and why ticks may live on the stack.
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  ticks.afterKill = true;
  EXPECT_FALSE(ticks.inCallback);
  std::this_thread::sleep_for(20ms);  // five more periods: nothing comes
  EXPECT_EQ(ticks.lateCalls, 0);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(Timer, KillWaitsForARunningCallback) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false, open = false, done = false;
  };
  // Static, so that the lambda needs no capture and still converts to a plain callback.
  static Gate gate;
  auto slow = [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    // The wait below gives this mutex up while it blocks, which lets the test lock it and open the
    // gate. Once done is set, further periodic calls return at once.
    std::unique_lock lock(gate.mutex);
    if (gate.done) return;
    gate.entered = true;
    gate.cv.notify_all();
    gate.cv.wait(lock, [] { return gate.open; });
    gate.done = true;
  };
  UINT id = timeSetEvent(1, 0, slow, 0, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  {
    std::unique_lock lock(gate.mutex);
    ASSERT_TRUE(gate.cv.wait_for(lock, 10s, [] { return gate.entered; }));
  }
  std::atomic<bool> killed{false};
  std::thread killer([&] {
    timeKillEvent(id);
    killed = true;
  });
  // Gives the killer time to get into timeKillEvent; a kill that did not wait would have set the
  // flag by then.
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(killed);  // still inside the callback
  {
    std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.cv.notify_all();
  killer.join();
  EXPECT_TRUE(killed);
  // If the kill had returned early, done could still be false here, because the callback sets it
  // as its last step.
  std::lock_guard lock(gate.mutex);
  EXPECT_TRUE(gate.done);
}

TEST(Timer, AKillFromItsOwnCallbackEndsItWithoutWaitingForItself) {
  // Nobody waits for that thread: what its callback uses outlives the test.
  static Ticks& ticks = *new Ticks;
  ticks.selfKillAt = 3;
  UINT id = timeSetEvent(2, 0, CALLBACK_Tick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
  ASSERT_TRUE(ticks.WaitFor(3));
  // The third tick is counted before its kill returns, so the result may lag behind WaitFor. Polls
  // for up to about one second.
  for (int i = 0; i < 1000 && ticks.selfKillResult == ~0u; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ticks.selfKillResult, TIMERR_NOERROR);
  // Ten periods of 2 ms, enough for a timer that survived its own kill to raise the count past 3.
  std::this_thread::sleep_for(20ms);
  std::lock_guard lock(ticks.mutex);
  EXPECT_EQ(ticks.count, 3);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(Timer, OneShotFiresOnceAndBadArgumentsAreRefused) {
  Ticks ticks;
  UINT id = timeSetEvent(2, 0, CALLBACK_Tick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_ONESHOT);
  ASSERT_TRUE(ticks.WaitFor(1));
  std::this_thread::sleep_for(10ms);
  {
    std::lock_guard lock(ticks.mutex);
    EXPECT_EQ(ticks.count, 1);
  }
  // A one-shot timer that has fired keeps its id until it is killed, so this kill succeeds.
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  // A zero period and a missing callback both give id 0, which stands for no timer.
  EXPECT_EQ(timeSetEvent(0, 0, CALLBACK_Tick, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(5, 0, nullptr, 0, TIME_PERIODIC), 0u);
}

TEST(Timer, ManualTimersRunOnlyWhenTheTestSays) {
  Ticks ticks;
  SetTimersManualForTesting(true);
  UINT id = timeSetEvent(1, 0, CALLBACK_Tick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
  // Manual mode is needed just while the timer is created. It stays manual after the switch is
  // turned back, as the sleep over five periods shows.
  SetTimersManualForTesting(false);
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(ticks.count, 0);
  EXPECT_TRUE(RunTimerForTesting(id));
  EXPECT_TRUE(RunTimerForTesting(id));
  EXPECT_EQ(ticks.count, 2);
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_FALSE(RunTimerForTesting(id));
}

// --- CD audio -----------------------------------------------------------------

constexpr int kRate = openal::kMixRate;

// The count 1 .. 30000, over and over, at sample n of the disc.
float Count(int n) { return static_cast<float>(n % 30000 + 1) / 32768.0f; }

// Interleaved stereo 16-bit frames whose left channel counts on from sample `first`.
std::vector<short> Counting(int frames, int first) {
  // Two samples per frame, left at even and right at odd positions.
  std::vector<short> s(2 * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    // Counting starts at 1 and returns to 1 after 30000, so the left channel has no zero sample
    // that could pass for silence, and the negated right channel still fits in 16 bits. Swapped
    // channels would show up as a wrong sign.
    s[2 * i] = static_cast<short>((first + i) % 30000 + 1);
    s[2 * i + 1] = static_cast<short>(-s[2 * i]);
  }
  return s;
}

void WriteWav(const std::string& path, const std::vector<short>& frames, int channels = 2, int rate = kRate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // The library wants frames, not samples, so the vector's size is divided by the channel count.
  sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size() / channels));
  sf_close(f);
}

class CdDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loopback runs at the rate of the WAV files, so played samples can be compared with the
    // written ones exactly.
    ASSERT_TRUE(openal::UseLoopbackForTesting(kRate));
    folder.MakeFolder("Music");
    // Track 2: 0.5 s; track 3: 0.3 s; track 1 is the data track.
    WriteWav(folder / "Music/Track02.wav", Counting(kRate / 2, 0));
    // Its count goes on where track 2 stops, at kRate / 2, so a gap or overlap between the tracks
    // would break the sequence. The different case in name and extension must not hide the file.
    WriteWav(folder / "Music/track03.WAV", Counting(kRate * 3 / 10, kRate / 2));
    folder.Write("Music/readme.txt", "not a track");
    ASSERT_TRUE(win32::SetCurrentDirectory(folder.Folder().c_str()));
    // The folder was filled just now, so a listing remembered from before must be dropped.
    win32::ForgetCachedFolders();
  }
  void TearDown() override {
    if (device) mciSendCommand(device, MCI_CLOSE, MCI_WAIT, 0);
    // Playback outlives the device that began it, so the drive is opened once more to stop it.
    // Where a test removed the Music folder, this open fails and the stop is skipped.
    if (Open("teardown") == 0) {
      mciSendCommand(device, MCI_STOP, MCI_WAIT, 0);
      mciSendCommand(device, MCI_CLOSE, MCI_WAIT, 0);
    }
    EXPECT_FALSE(openal::OutputIsOpen());
    openal::UseDeviceOutputForTesting();
    // Line volumes would otherwise carry over into the next test.
    ResetMixerForTesting();
    // Steps out of the folder before the member that owns it is destroyed.
    win32::SetCurrentDirectory("/");
  }

  // Opens the drive under an alias. The device id is replaced on success alone, so after a refused
  // open the earlier device is still the current one.
  MCIERROR Open(const char* alias = "cd") {
    MCI_OPEN_PARMS open{};
    // With MCI_OPEN_TYPE_ID the string pointer carries a numeric device type and is not the
    // address of a text.
    open.lpstrDeviceType = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(MCI_DEVTYPE_CD_AUDIO));
    open.lpstrElementName = "D:";
    open.lpstrAlias = alias;
    MCIERROR e = mciSendCommand(
        0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS | MCI_WAIT,
        reinterpret_cast<DWORD_PTR>(&open));
    if (e == 0) device = open.wDeviceID;
    return e;
  }
  // Track 0 means the question concerns the whole disc, so the track flag is left out. On failure
  // the result has all bits set, and the code itself goes to error if the caller passed one.
  DWORD_PTR Status(DWORD item, DWORD track = 0, MCIERROR* error = nullptr) {
    MCI_STATUS_PARMS status{};
    status.dwItem = item;
    status.dwTrack = track;
    MCIERROR e = mciSendCommand(device, MCI_STATUS, MCI_STATUS_ITEM | (track ? MCI_TRACK : 0) | MCI_WAIT,
                                reinterpret_cast<DWORD_PTR>(&status));
    if (error) *error = e;
    return e ? ~DWORD_PTR{0} : status.dwReturn;
  }
  // The time format is set first because the device reads dwFrom in its current format. There is
  // no end point, so play runs on to the end of the disc, and without MCI_WAIT the call returns
  // while the music is still to be rendered.
  MCIERROR PlayTrack(DWORD track) {
    MCI_SET_PARMS set{};
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    MCIERROR e =
        mciSendCommand(device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&set));
    if (e) return e;
    MCI_PLAY_PARMS play{};
    play.dwFrom = MCI_MAKE_TMSF(track, 0, 0, 0);
    return mciSendCommand(device, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
  }
  // Rendering is what moves the output forward: each call yields the next stretch of sound, and
  // nothing plays in between.
  static std::vector<float> RenderLeft(int frames) {
    std::vector<float> stereo(2 * static_cast<std::size_t>(frames));
    openal::RenderLoopback(stereo.data(), frames);
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) left[i] = stereo[2 * i];
    return left;
  }
  // Index of the first sample that is not silent, or the size.
  static std::size_t Onset(const std::vector<float>& s) {
    // Comparing with exactly zero works because the test signal itself holds no zero on the left.
    std::size_t i = 0;
    while (i < s.size() && s[i] == 0.0f) ++i;
    return i;
  }

  fixtures::ScratchFolder folder{"drovane-cd"};
  // 0 until an open succeeds, which TearDown takes as nothing to close.
  MCIDEVICEID device = 0;
};

TEST_F(CdDrive, TheMusicFolderIsADiscWithADataTrackFirst) {
  // A file no decoder takes, and a WAV cut short in its data, are no audio
  // tracks but still count; a gap is a data track too.
  folder.Write("Music/track05.ogg", "OggS but nothing after it");
  std::string cut = folder.Read("Music/Track02.wav").substr(0, 30);
  folder.Write("Music/track07.wav", cut);
  ASSERT_EQ(Open(), 0u);
  // The number of tracks is the highest track number, not the number of files: tracks 2, 3, 5 and
  // 7 have files, yet the disc counts seven.
  EXPECT_EQ(Status(MCI_STATUS_NUMBER_OF_TRACKS), 7u);
  for (DWORD t : {4u, 5u, 6u, 7u}) EXPECT_EQ(Status(MCI_CDA_STATUS_TYPE_TRACK, t), MCI_CDA_TRACK_OTHER) << t;
  EXPECT_EQ(Status(MCI_STATUS_LENGTH, 5), MCI_MAKE_MSF(0, 0, 0));
  std::filesystem::remove(folder.Host("Music/track05.ogg"));
  std::filesystem::remove(folder.Host("Music/track07.wav"));
  // The device stays open over this change, and the queries below must see the shorter disc.
  win32::ForgetCachedFolders();

  EXPECT_EQ(Status(MCI_STATUS_MEDIA_PRESENT), 1u);
  EXPECT_EQ(Status(MCI_STATUS_NUMBER_OF_TRACKS), 3u);
  EXPECT_EQ(Status(MCI_CDA_STATUS_TYPE_TRACK, 1), MCI_CDA_TRACK_OTHER);
  EXPECT_EQ(Status(MCI_CDA_STATUS_TYPE_TRACK, 2), MCI_CDA_TRACK_AUDIO);
  // Lengths in MSF: half a second is 37 of 75 frames.
  EXPECT_EQ(Status(MCI_STATUS_LENGTH, 2), MCI_MAKE_MSF(0, 0, 37));
  // 0.3 s is 22.5 frames of 1/75 s, rounded down to 22.
  EXPECT_EQ(Status(MCI_STATUS_LENGTH, 3), MCI_MAKE_MSF(0, 0, 22));
  MCIERROR e = 0;
  Status(MCI_STATUS_LENGTH, 4, &e);
  EXPECT_EQ(e, MCIERR_OUTOFRANGE);
  EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_STOP);

  // The successful open below overwrites device, so the first id is kept aside and put back for
  // the later calls and TearDown.
  MCIDEVICEID first = device;
  EXPECT_EQ(Open("CD"), MCIERR_DUPLICATE_ALIAS);  // aliases ignore case
  EXPECT_EQ(Open("cd2"), 0u);
  EXPECT_EQ(mciSendCommand(device, MCI_CLOSE, MCI_WAIT, 0), 0u);
  device = first;
  // A time format number the drive does not accept.
  MCI_SET_PARMS set{0, 7, 0};
  EXPECT_EQ(mciSendCommand(device, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)),
            MCIERR_BAD_TIME_FORMAT);
}

TEST_F(CdDrive, WithoutAMusicFolderThereIsNoDrive) {
  std::filesystem::remove_all(folder.Host("Music"));
  win32::ForgetCachedFolders();
  EXPECT_EQ(Open(), MCIERR_INVALID_DEVICE_NAME);
  // Nor a CD line on the mixer.
  MIXERLINE line{};
  // The mixer structures state their own size, which has to be filled in before the call.
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
  EXPECT_EQ(mixerGetLineInfo(nullptr, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MIXERR_INVALLINE);
}

TEST_F(CdDrive, PlaysTrackFilesToTheEndOfTheDiscAndAgainWhenAskedAgain) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(PlayTrack(2), 0u);
  EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_PLAY);
  // Playback goes on after the device is closed.
  ASSERT_EQ(mciSendCommand(device, MCI_CLOSE, MCI_WAIT, 0), 0u);
  // One second is rendered for 0.8 s of music, which leaves a silent tail to check.
  std::vector<float> heard = RenderLeft(kRate);
  std::size_t onset = Onset(heard);
  // Allows a short delay before the first sound; the comparisons below count from the onset.
  ASSERT_LT(onset, 4096u);
  // Track 2 then track 3 without a gap: the count runs on.
  const int total = kRate / 2 + kRate * 3 / 10;
  // Exact equality holds only while the music passes at full volume and is not resampled.
  for (int i = 0; i < total; ++i) ASSERT_EQ(heard[onset + i], Count(i)) << i;
  for (std::size_t i = onset + total; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0.0f);
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_STOP);
  // The game's loop: the last track, asked for again, plays again.
  ASSERT_EQ(PlayTrack(3), 0u);
  heard = RenderLeft(kRate / 2);
  onset = Onset(heard);
  ASSERT_LT(onset, 4096u);
  // Track 3 begins at count position kRate / 2, so this tells it apart from a restart at track 2.
  EXPECT_EQ(heard[onset], Count(kRate / 2));
  EXPECT_EQ(heard[onset + 1000], Count(kRate / 2 + 1000));
  // With an end point: track 2 from 0.2 s up to track 3's start.
  MCI_PLAY_PARMS play{0, MCI_MAKE_TMSF(2, 0, 0, 15), MCI_MAKE_TMSF(3, 0, 0, 0)};
  // The TMSF format set by PlayTrack(3) still applies, since the same device is open.
  ASSERT_EQ(mciSendCommand(device, MCI_PLAY, MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play)), 0u);
  heard = RenderLeft(kRate / 2);
  onset = Onset(heard);
  // 15 of 75 frames are 0.2 s, or kRate / 5 samples into track 2, which leaves 0.3 s to play.
  const int from = kRate / 5, played = kRate / 2 - kRate / 5;
  ASSERT_LT(onset + played, heard.size());
  EXPECT_EQ(heard[onset], Count(from));
  EXPECT_EQ(heard[onset + played - 1], Count(from + played - 1));
  // Silence right after the last sample shows that play stopped at the end point and did not run
  // into track 3.
  EXPECT_EQ(heard[onset + played], 0.0f);
}

TEST_F(CdDrive, TheCdLineVolumeIsTheMusicsGainAndReadsBack) {
  HMIXER mixer = nullptr;
  ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_MIXER), MMSYSERR_NOERROR);
  // Finds a volume control in two steps: the component type gives the line id, and that line's
  // controls give the control id. EXPECT is used because ASSERT cannot return from a lambda that
  // yields a value.
  auto line = [&](DWORD type) {
    MIXERLINE l{};
    l.cbStruct = sizeof l;
    l.dwComponentType = type;
    EXPECT_EQ(mixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(mixer), &l,
                               MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    MIXERCONTROL control{};
    MIXERLINECONTROLS controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = l.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    EXPECT_EQ(mixerGetLineControls(reinterpret_cast<HMIXEROBJ>(mixer), &controls,
                                   MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_NOERROR);
    return control.dwControlID;
  };
  // Writes or reads a control through the same structure. The value is copied back either way, so
  // after a read it holds the mixer's answer.
  auto volume = [&](DWORD control, DWORD* value, bool set) {
    MIXERCONTROLDETAILS_UNSIGNED v{*value};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = control;
    details.cChannels = 1;
    details.cbDetails = sizeof v;
    details.paDetails = &v;
    auto* object = reinterpret_cast<HMIXEROBJ>(mixer);
    MMRESULT r = set ? mixerSetControlDetails(object, &details, MIXER_OBJECTF_HMIXER)
                     : mixerGetControlDetails(object, &details, MIXER_OBJECTF_HMIXER);
    *value = v.dwValue;
    return r;
  };
  DWORD cd = line(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC);
  DWORD wave = line(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
  ASSERT_NE(cd, wave);
  DWORD value = 16384;
  ASSERT_EQ(volume(cd, &value, true), MMSYSERR_NOERROR);
  // Cleared first, so that the 16384 below can only have come from the mixer.
  value = 0;
  ASSERT_EQ(volume(cd, &value, false), MMSYSERR_NOERROR);
  EXPECT_EQ(value, 16384u);
  // One above the largest volume, 65535; it must be refused, not cut down to fit.
  value = 65536;
  EXPECT_EQ(volume(wave, &value, true), MIXERR_INVALVALUE);
  value = 0;
  ASSERT_EQ(volume(wave, &value, false), MMSYSERR_NOERROR);
  EXPECT_EQ(value, 65535u);  // untouched
  // The volume has to outlast the mixer handle, since the music is rendered after this close.
  ASSERT_EQ(mixerClose(mixer), MMSYSERR_NOERROR);

  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(PlayTrack(2), 0u);
  std::vector<float> heard = RenderLeft(kRate / 4);
  std::size_t onset = Onset(heard);
  ASSERT_LT(onset + 2000, heard.size());
  // The sample is 2000 / 32768, about 0.0610, and the gain is 16384 / 65535, about 0.25, so about
  // 0.0153 is expected.
  EXPECT_NEAR(heard[onset + 1999], Count(1999) * 16384 / 65535, 1e-6);
}

TEST_F(CdDrive, TheWaveLineVolumeScalesTheDirectSoundOutput) {
  using namespace dsound8;
  dsound8::IDirectSound8* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
  // Mono 16-bit sound takes 2 bytes per frame, so the 882-byte buffer holds the 441 samples filled
  // in below.
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, kRate, 2 * kRate, 2, 16, 0};
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0, 882, 0, &f, DS3DALG_DEFAULT};
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  void* p = nullptr;
  DWORD n = 0;
  ASSERT_EQ(b->Lock(0, 882, &p, &n, nullptr, nullptr, 0), DS_OK);
  // A constant 16384 is half of full scale, so the output level can be read from any sample once
  // the sound has started.
  std::vector<short> level(441, 16384);
  std::memcpy(p, level.data(), n);
  b->Unlock(p, n, nullptr, 0);
  // Looping keeps the short buffer sounding for the whole 8192 frames rendered.
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

  HMIXER mixer = nullptr;
  ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, 0), MMSYSERR_NOERROR);
  MIXERLINE line{};
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  ASSERT_EQ(mixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(mixer), &line,
                             MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
            MMSYSERR_NOERROR);
  MIXERCONTROL control{};
  MIXERLINECONTROLS controls{};
  controls.cbStruct = sizeof controls;
  controls.dwLineID = line.dwLineID;
  controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  controls.cControls = 1;
  controls.cbmxctrl = sizeof control;
  controls.pamxctrl = &control;
  ASSERT_EQ(mixerGetLineControls(reinterpret_cast<HMIXEROBJ>(mixer), &controls,
                                 MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
            MMSYSERR_NOERROR);
  MIXERCONTROLDETAILS_UNSIGNED value{32768};
  MIXERCONTROLDETAILS details{};
  details.cbStruct = sizeof details;
  details.dwControlID = control.dwControlID;
  details.cChannels = 1;
  details.cbDetails = sizeof value;
  details.paDetails = &value;
  ASSERT_EQ(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), &details, MIXER_OBJECTF_HMIXER),
            MMSYSERR_NOERROR);
  mixerClose(mixer);

  std::vector<float> heard = RenderLeft(8192);
  // The last sample lies well past any delay at the start. The expected level is 0.5 * 32768 /
  // 65535, just above 0.25.
  EXPECT_NEAR(heard.back(), 0.5f * 32768 / 65535, 1e-4);
  // Both objects go before TearDown, which expects the output to be closed.
  b->Release();
  ds->Release();
}

}  // namespace
