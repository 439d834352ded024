// The shared OpenAL Soft output: device and context, the service thread, the
// HRTF switch, the mixer-line gains and the loopback device of the tests.
#include "platform/openal/output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace openal {
namespace {

using namespace std::chrono_literals;
constexpr auto kServicePeriod = 5ms;
constexpr int kLoopbackBlock = 256;

// Lock order is mutex before threadMutex, as opening and closing the output take them.
// serviceMutex is taken on its own here, but a running service holds it, so whatever locks a
// service takes come after it.
struct State {
  std::mutex mutex;  // the device, the context, the reference count, the modes
  int refs = 0;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopbackWanted = false;
  bool loopback = false;
  int loopbackRate = kMixRate;
  bool hrtfWanted = false;

  LPALCLOOPBACKOPENDEVICESOFT loopbackOpen = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;
  LPALCRESETDEVICESOFT reset = nullptr;

  std::thread thread;
  std::mutex threadMutex;
  std::condition_variable threadWake;
  bool threadStop = false;

  std::mutex serviceMutex;  // held while services run
  std::map<int, std::function<void()>> services;
  int nextServiceId = 1;

  // Atomic so that a service can read a gain in the middle of a pass without taking mutex, which
  // CloseLocked's caller holds while it joins the service thread.
  std::atomic<float> waveGain{1.0f};
  std::atomic<float> cdGain{1.0f};
};

State& S() {
  static State* state = new State;  // outlives every static that may still release sound
  return *state;
}

// The lock covers the whole pass, in ascending id order. That is how RemoveService waits out a
// running service, and why a service that calls AddService or RemoveService would block on itself.
void RunServices() {
  State& s = S();
  std::lock_guard lock(s.serviceMutex);
  for (auto& [id, service] : s.services) service();
}

// threadMutex is dropped during the pass, so CloseLocked can raise threadStop meanwhile. The
// deadline moves in fixed steps: after a 2 ms pass the loop sleeps about 3 ms, after an 8 ms pass
// it goes again at once.
void ServiceLoop() {
  State& s = S();
  auto deadline = std::chrono::steady_clock::now();
  std::unique_lock lock(s.threadMutex);
  while (!s.threadStop) {
    lock.unlock();
    RunServices();
    lock.lock();
    deadline += kServicePeriod;
    auto now = std::chrono::steady_clock::now();
    if (deadline < now) deadline = now;  // late: no burst of catch-up passes
    // The predicate is tested before sleeping, so a stop raised during the pass ends the loop
    // without waiting for a notification.
    s.threadWake.wait_until(lock, deadline, [&] { return s.threadStop; });
  }
}

// Every 3D sound buffer of the game is a source of its own.
constexpr ALCint kMonoSources = 1024;
constexpr ALCint kStereoSources = 16;

// Builds key and value pairs closed by a single 0. Both context creation and the HRTF reset use
// it, so a reset repeats the source counts and the loopback format.
std::vector<ALCint> Attributes(const State& s) {
  std::vector<ALCint> attrs{ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES, kStereoSources};
  if (s.loopback) {
    attrs.insert(attrs.end(),
                 {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                  ALC_FREQUENCY, s.loopbackRate, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
    // The loopback device is told on or off explicitly, so a user's OpenAL Soft settings don't
    // decide it. A real device gets the key only when HRTF was requested and otherwise keeps its
    // own choice.
    attrs.insert(attrs.end(), {ALC_HRTF_SOFT, s.hrtfWanted ? ALC_TRUE : ALC_FALSE});
  } else if (s.hrtfWanted) {
    attrs.insert(attrs.end(), {ALC_HRTF_SOFT, ALC_TRUE});
  }
  attrs.push_back(0);
  return attrs;
}

// The caller holds s.mutex and the count is 0. The two mode fields are set first because
// Attributes reads them. Each failure leaves device and context null, so a later AcquireOutput can
// try again.
bool OpenLocked(State& s) {
  s.loopback = s.loopbackWanted;
  s.hrtfWanted = false;
  if (s.loopback) {
    s.loopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    s.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!s.loopbackOpen || !s.render) return false;
    s.device = s.loopbackOpen(nullptr);
  } else {
    s.device = alcOpenDevice(nullptr);
  }
  if (!s.device) return false;
  s.reset = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(s.device, "alcResetDeviceSOFT"));
  std::vector<ALCint> attrs = Attributes(s);
  s.context = alcCreateContext(s.device, attrs.data());
  if (!s.context || !alcMakeContextCurrent(s.context)) {
    if (s.context) alcDestroyContext(s.context);
    alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
    return false;
  }
  // Context state, so it is set at each opening. With reference distance 1 and rolloff 1, a source
  // at distance 4 plays at gain 1/4; nearer than the reference distance it gets no louder.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  if (!s.loopback) {
    std::lock_guard lock(s.threadMutex);
    // The previous CloseLocked left this true, and a new thread would leave its loop at once.
    s.threadStop = false;
    s.thread = std::thread(ServiceLoop);
  }
  return true;
}

// The caller holds s.mutex. The thread is joined before the context goes, since services may still
// be making OpenAL calls. A service that waits for s.mutex here would never let the join finish. A
// loopback output has no thread to join.
void CloseLocked(State& s) {
  if (s.thread.joinable()) {
    {
      std::lock_guard lock(s.threadMutex);
      s.threadStop = true;
    }
    s.threadWake.notify_all();
    s.thread.join();
  }
  alcMakeContextCurrent(nullptr);
  if (s.context) alcDestroyContext(s.context);
  if (s.device) alcCloseDevice(s.device);
  s.context = nullptr;
  s.device = nullptr;
  s.hrtfWanted = false;
}

// Music may still play when the program ends: the device closes before
// OpenAL Soft's own clean-up, and the service thread ends first.
void CloseAtExit() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.refs > 0) CloseLocked(s);
  // With the count at 0, a ReleaseOutput from a later static destructor returns early instead of
  // closing twice.
  s.refs = 0;
}

}  // namespace

bool AcquireOutput() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  static const bool registered = std::atexit(CloseAtExit) == 0;
  (void)registered;
  if (s.refs == 0 && !OpenLocked(s)) return false;
  ++s.refs;
  return true;
}

void ReleaseOutput() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.refs == 0) return;
  if (--s.refs == 0) CloseLocked(s);
}

bool OutputIsOpen() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.refs > 0;
}

// Waits for a running pass to end. Ids start at 1, so 0 is never handed out. Services stay
// registered when the output closes and run again after the next opening.
int AddService(std::function<void()> service) {
  State& s = S();
  std::lock_guard lock(s.serviceMutex);
  int id = s.nextServiceId++;
  s.services.emplace(id, std::move(service));
  return id;
}

void RemoveService(int id) {
  State& s = S();
  // Declared outside the lock's scope, so the function and whatever it captured are destroyed
  // after serviceMutex is released; a destructor there may itself add or remove a service.
  std::function<void()> gone;
  {
    std::lock_guard lock(s.serviceMutex);
    auto it = s.services.find(id);
    if (it == s.services.end()) return;
    gone = std::move(it->second);
    s.services.erase(it);
  }
}

bool HrtfAvailable() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.device || !alcIsExtensionPresent(s.device, "ALC_SOFT_HRTF")) return false;
  ALCint count = 0;
  alcGetIntegerv(s.device, ALC_NUM_HRTF_SPECIFIERS_SOFT, 1, &count);
  return count > 0;
}

// The device is reset at most once per opening, on the first request. The answer is read back from
// the device, because it can refuse HRTF. Closing the output clears the request.
bool RequestHrtf() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.device) return false;
  if (!s.hrtfWanted) {
    s.hrtfWanted = true;
    if (s.reset) {
      std::vector<ALCint> attrs = Attributes(s);
      s.reset(s.device, attrs.data());
    }
  }
  ALCint on = ALC_FALSE;
  alcGetIntegerv(s.device, ALC_HRTF_SOFT, 1, &on);
  return on == ALC_TRUE;
}

bool HrtfEnabled() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.device) return false;
  ALCint on = ALC_FALSE;
  alcGetIntegerv(s.device, ALC_HRTF_SOFT, 1, &on);
  return on == ALC_TRUE;
}

void SetLineGain(Line line, float gain) {
  gain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
  (line == Line::kWave ? S().waveGain : S().cdGain).store(gain);
}

float LineGain(Line line) { return (line == Line::kWave ? S().waveGain : S().cdGain).load(); }

bool UseLoopbackForTesting(int rate) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.refs > 0 || rate <= 0) return false;
  s.loopbackWanted = true;
  s.loopbackRate = rate;
  return true;
}

bool UseDeviceOutputForTesting() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.refs > 0) return false;
  s.loopbackWanted = false;
  return true;
}

// The loopback flag keeps its value after a close, so the count is checked too.
bool IsLoopback() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.refs > 0 && s.loopback;
}

// Needs room for 2 * frames floats. 600 frames render as blocks of 256, 256 and 88, with a service
// pass before each, so sound queued by a pass is heard in the block that follows.
void RenderLoopback(float* stereo, int frames) {
  State& s = S();
  while (frames > 0) {
    int block = frames < kLoopbackBlock ? frames : kLoopbackBlock;
    RunServices();
    {
      std::lock_guard lock(s.mutex);
      if (s.refs > 0 && s.loopback && s.device) {
        s.render(s.device, stereo, block);
      } else {
        std::memset(stereo, 0, sizeof(float) * 2 * block);
      }
    }
    stereo += 2 * block;
    frames -= block;
  }
}

}  // namespace openal
