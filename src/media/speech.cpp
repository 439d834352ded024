/*
 * Turns a speech number into sound along one of two paths. PlaySpeech looks the number up, plays a
 * preloaded slot if one holds it, and otherwise opens the file into the shared ring, sets its
 * volume and starts it. From then on the notification thread refills the ring whenever its event
 * fires, taking the same lock as the main thread's calls. The streamed number and the preloaded
 * slots carry no lock and belong to the main thread.
 */
#include "media/speech.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/crt.h"
#include "core/report.h"
#include "core/utils.h"
#include "media/sound_device.h"
#include "media/sound_interface.h"
#include "platform/dsound8/dsound8.h"
#include "platform/win32/handle.h"
#include "platform/win32/thread.h"

using namespace dsound8;

cStreamingSound gStreamingSound;
PreloadedSpeech gPreloadedSpeech[kMaxPreloadedSpeech];
std::int32_t gPreloadedSpeechCount = 0;
// Stays set when a speech runs out by itself, so a match means "last streamed", not "still
// sounding".
std::int32_t gStreamedSpeechNumber = -1;

namespace {

constexpr float kVariantVolume = 0.94f;

SpeechNameLookup gSpeechNames = nullptr;

// A refill that failed on the notification thread; the main thread reports
// it, since the in-game dialogs belong to the main thread.
std::atomic<bool> gNotificationFailed{false};

// The exchange clears the flag as it reads it, so one failed refill gives one dialog however often
// this is polled.
void ReportNotificationFailure() {
  if (gNotificationFailed.exchange(false)) ErrorDialog("NotificationProc: HandleWaveStreamNotification");
}

// An empty name counts as no name, so callers need to test for null alone.
const char* SpeechName(std::int32_t number) {
  const char* name = gSpeechNames != nullptr ? gSpeechNames(number) : nullptr;
  return name != nullptr && name[0] != '\0' ? name : nullptr;
}

PreloadedSpeech* FindPreloaded(std::int32_t number) {
  for (int i = 0; i < gPreloadedSpeechCount; ++i)
    if (gPreloadedSpeech[i].number == number) return &gPreloadedSpeech[i];
  return nullptr;
}

// Maps percent linearly onto DirectSound's hundredths of a decibel: 100 gives 0, 50 gives -5000, 0
// gives -10000. The clamp keeps settings outside 0..100 within the range SetVolume accepts.
LONG SpeechVolume() {
  float g = float(gSoundInterface.SpeechSound) * 0.01f;
  g = g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
  return LONG(std::lround(g * 10000.0f - 10000.0f));
}

}  // namespace

void SetSpeechNameLookup(SpeechNameLookup lookup) { gSpeechNames = lookup; }

// ---- cStreamingSound

cStreamingSound::cStreamingSound() = default;
// Defined here because unique_ptr needs the complete cStreamBuffer to delete it, and the header
// only declares that class.
cStreamingSound::~cStreamingSound() = default;

int cStreamingSound::IsPlaying() {
  std::lock_guard<std::mutex> guard(lock);
  return stream ? stream->IsAnyPlaying() : 0;
}

int cStreamingSound::Open(const char* fileName, std::int32_t* streamCategory) {
  // Silences the previous speech first. Stop takes the lock itself and the mutex is not recursive,
  // so this must stay outside any guard.
  Stop();
  char path[kPathSize];
  const int length = crt::snprintf(path, sizeof path, "%s%s.wav", gSoundInterface.speechPath, fileName);
  // Cut to 31 characters, and strncpy adds no terminator when it cuts. The path above uses the
  // full name.
  std::strncpy(name, fileName, sizeof name - 1);
  name[sizeof name - 1] = '\0';
  WAVEFORMATEX format{};
  {
    cWaveReader wave;
    if (length < 0 || length >= int(sizeof path) || FAILED(wave.Open(path, cWaveReader::kModeRead))) {
      ErrorDialog("Could'nt open Wavefile %s", path);
      return 0;
    }
    if (wave.GetSize() == 0) {
      ErrorDialog("Could'nt get size of Wavefile %s", path);
      return 0;
    }
    format = *wave.format;
  }
  category = streamCategory;
  // One sixteenth of three seconds of sound, rounded down to whole sample frames. For 22050 Hz, 16
  // bit stereo: 4 * 22050 * 3 / 16 = 16537, less the remainder 1, gives 16536 bytes.
  DWORD chunk = DWORD(format.nBlockAlign) * format.nSamplesPerSec * 3 / kStreamChunks;
  chunk -= chunk % format.nBlockAlign;
  // The ring gets a volume control of its own, so the speech volume acts on
  // the streamed speech as on the preloaded.
  DWORD flags = DSBCAPS_CTRLVOLUME;
  flags |= (gSoundInterface.SoundModeFlags & kSoundSoftwareMixing) ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC;
  std::unique_ptr<cStreamBuffer> made;
  HRESULT hr = gSoundInterface.device ? gSoundInterface.device->CreateStream(
                                            &made, path, flags, DS3DALG_DEFAULT, kStreamChunks, chunk, event)
                                      : CO_E_NOTINITIALIZED;
  {
    // The old ring is destroyed by this assignment, so it happens under the lock, where no refill
    // can be using it.
    std::lock_guard<std::mutex> guard(lock);
    stream = std::move(made);
  }
  if (FAILED(hr)) {
    if (hr == DSERR_BADFORMAT || hr == E_INVALIDARG)
      ErrorDialog("Could'nt open Wavefile Badformat or Invalid Arg %s", name);
    else
      ErrorDialog("Could'nt open Wavefile %s", name);
    return 0;
  }
  return 1;
}

// Holds the lock from stop to start, so a late notification cannot refill between the rewind and
// the first fill.
int cStreamingSound::Play() {
  std::lock_guard<std::mutex> guard(lock);
  if (!stream) return 0;
  stream->StopAll();
  stream->RewindAll();
  if (FAILED(stream->Reset())) {
    ErrorDialog("cStreamingSound::Play ->  Reset Error ");
    return 0;
  }
  if (FAILED(stream->FillBufferWithSound(stream->GetBuffer(0), false))) {
    ErrorDialog("cStreamingSound::Play -> FillBufferWithSound Error");
    return 0;
  }
  // Looping because the buffer is a ring: without it the sound would end after one pass, about
  // three seconds.
  if (FAILED(stream->PlayBuffer(0, 0, DSBPLAY_LOOPING))) {
    ErrorDialog("cStreamingSound::Play -> Play Error");
    return 0;
  }
  return 1;
}

// Keeps the ring for a later Play; Release is what frees it.
void cStreamingSound::Stop() {
  std::lock_guard<std::mutex> guard(lock);
  if (!stream) return;
  stream->StopAll();
  stream->Reset();
}

void cStreamingSound::Release() {
  std::lock_guard<std::mutex> guard(lock);
  stream.reset();
}

DWORD NotificationProc(void* parameter) {
  auto* s = static_cast<cStreamingSound*>(parameter);
  const win32::HANDLE events[2] = {s->event, s->quitEvent};
  for (;;) {
    const DWORD woke = win32::WaitForMultipleObjects(2, events, win32::FALSE, win32::INFINITE);
    // Anything but the ring's event ends the thread, a failed wait included. If both events are
    // set the ring's index wins, and the manual-reset quit event is still set at the next wait.
    if (woke != win32::WAIT_OBJECT_0) return 0;
    std::lock_guard<std::mutex> guard(s->lock);
    // A notification may still be pending after Release has emptied the stream.
    if (!s->stream) continue;
    if (FAILED(s->stream->HandleWaveStreamNotification(s->loop != 0))) {
      gNotificationFailed = true;
      return 1;
    }
  }
}

int StartNotificationThread() {
  cStreamingSound& s = gStreamingSound;
  if (s.thread != nullptr) return 1;
  s.event = win32::CreateEvent(nullptr, win32::FALSE, win32::FALSE, nullptr);
  s.quitEvent = win32::CreateEvent(nullptr, win32::TRUE, win32::FALSE, nullptr);
  if (s.event != nullptr && s.quitEvent != nullptr)
    s.thread = win32::CreateThread(nullptr, 0, NotificationProc, &s, 0, &s.threadId);
  // Also reached when an event could not be created; the stop call then closes whichever handles
  // exist.
  if (s.thread == nullptr) {
    StopNotificationThread();
    return 0;
  }
  return 1;
}

// The caller must not hold the stream's lock: the thread may need it to finish its refill, and the
// wait has no time limit. The events are closed after the thread has ended, since it waits on
// them.
void StopNotificationThread() {
  cStreamingSound& s = gStreamingSound;
  if (s.thread != nullptr) {
    win32::SetEvent(s.quitEvent);
    win32::WaitForSingleObject(s.thread, win32::INFINITE);
    win32::CloseHandle(s.thread);
  }
  if (s.event != nullptr) win32::CloseHandle(s.event);
  if (s.quitEvent != nullptr) win32::CloseHandle(s.quitEvent);
  s.thread = s.event = s.quitEvent = nullptr;
  s.threadId = 0;
}

void ReleaseStreamBuffer() {
  gStreamingSound.Release();
  gStreamedSpeechNumber = -1;
}

// Resets the bookkeeping alone; the slots' cSound objects are not touched.
void ForgetPreloadedSpeech() {
  for (int i = 0; i < gPreloadedSpeechCount; ++i) gPreloadedSpeech[i].number = -1;
  gPreloadedSpeechCount = 0;
}

// ---- speech by number

int PreLoadSpeech(std::int32_t number, float volumeFactor) {
  if (!gSoundInterface.EffectsActive()) return 1;
  if (FindPreloaded(number) != nullptr) return 1;
  const char* file = SpeechName(number);
  if (file == nullptr) return 1;
  if (gPreloadedSpeechCount >= kMaxPreloadedSpeech) {
    ErrorDialog("PreLoadSpeech::to many Preload Speeches Sound %s maximum is %ld", file, kMaxPreloadedSpeech);
    return 0;
  }
  PreloadedSpeech& slot = gPreloadedSpeech[gPreloadedSpeechCount];
  // Preloaded speech comes from the speech folder of the language, as the streamed does.
  if (!gSoundInterface.LoadSoundFileFrom(gSoundInterface.speechPath, file, &slot.sound, 1,
                                         &gSoundInterface.SpeechSound, kSoundLoadVolume)) {
    ErrorDialog("PreLoadSpeech::Init Couldnt load Sound %s", file);
    return 0;
  }
  // The slot counts as taken only from here, so a failed load leaves it for the next call.
  slot.number = number;
  ++gPreloadedSpeechCount;
  slot.sound.SetVolumeFactor(0, volumeFactor);
  return 1;
}

// `chosen` must not be the same list as `source`, whose count is read after this reset. With 4
// numbers in source and n = 6, all 4 are taken.
int PreLoadSpeechVariants(const SpeechList& source, SpeechList& chosen, int n) {
  chosen.count = 0;
  const int available = source.count < kSpeechListSize ? source.count : kSpeechListSize;
  const int take = n < available ? n : available;
  if (take <= 0) return 1;
  const cGrowArray<std::int32_t>& order = ShufflePermutation(0, available - 1);
  int result = 1;
  for (int i = 0; i < take && i < order.count; ++i) {
    const std::int32_t number = source.numbers[order.data[i]];
    chosen.numbers[chosen.count++] = number;
    // A failed load does not end the loop, and its number stays in `chosen`.
    if (!PreLoadSpeech(number, kVariantVolume)) result = 0;
  }
  return result;
}

int PlaySpeech(std::int32_t number) {
  if (!gSoundInterface.EffectsActive()) return 1;
  ReportNotificationFailure();
  const char* file = SpeechName(number);
  if (file == nullptr || gSoundInterface.SpeechSound <= 0) return 0;
  if (PreloadedSpeech* slot = FindPreloaded(number)) {
    slot->sound.Play(0, 0);
    return 1;
  }
  cStreamingSound& s = gStreamingSound;
  s.Stop();
  // Cleared before Open, so a failed start leaves no number behind.
  gStreamedSpeechNumber = -1;
  if (!s.Open(file, &gSoundInterface.SpeechSound)) return 0;
  {
    // The volume is set before Play so the first samples already have it. The guard's scope must
    // close before Play, which takes the same lock.
    std::lock_guard<std::mutex> guard(s.lock);
    if (IDirectSoundBuffer* b = s.stream->GetBuffer(0)) b->SetVolume(SpeechVolume());
  }
  if (!s.Play()) return 0;
  gStreamedSpeechNumber = number;
  return 1;
}

void StopAllSpeech() {
  if (!gSoundInterface.EffectsActive()) return;
  gStreamingSound.Stop();
  gStreamedSpeechNumber = -1;
  for (int i = 0; i < gPreloadedSpeechCount; ++i) gPreloadedSpeech[i].sound.Stop(0);
}

void StopSpeech(std::int32_t number) {
  if (!gSoundInterface.EffectsActive()) return;
  // -1 stands for no streamed speech, so a caller passing -1 must not match it.
  if (number == gStreamedSpeechNumber && number != -1) {
    gStreamingSound.Stop();
    gStreamedSpeechNumber = -1;
    return;
  }
  if (PreloadedSpeech* slot = FindPreloaded(number)) slot->sound.Stop(0);
}

int IsAnySpeechPlaying() {
  if (!gSoundInterface.EffectsActive()) return 0;
  ReportNotificationFailure();
  if (gStreamingSound.IsPlaying()) return 1;
  for (int i = 0; i < gPreloadedSpeechCount; ++i)
    if (gPreloadedSpeech[i].sound.IsPlaying(0)) return 1;
  return 0;
}

int IsSpeechPlaying(std::int32_t number) {
  if (!gSoundInterface.EffectsActive()) return 0;
  ReportNotificationFailure();
  if (number == gStreamedSpeechNumber && number != -1) return gStreamingSound.IsPlaying();
  if (PreloadedSpeech* slot = FindPreloaded(number)) return slot->sound.IsPlaying(0);
  return 0;
}
