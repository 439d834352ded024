#pragma once
// Speech by number: the text tables give each number its WAV file name. A
// speech is either preloaded into one of 128 slots (short, frequent phrases
// played from memory) or streamed from its file through one ring buffer that
// the notification thread keeps filled. One speech streams at a time;
// starting another cuts it off.
//
// Threads: the notification thread refills the ring; the main thread opens,
// plays, stops and replaces it. Both go through the stream's lock, so the
// ring is never released or rewound under a refill.
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/sound.h"
#include "platform/dsound8/dsound8_types.h"

class cStreamBuffer;

constexpr int kMaxPreloadedSpeech = 128;
constexpr int kSpeechListSize = 10;
constexpr int kStreamChunks = 16;
constexpr float kStreamSeconds = 3.0f;

class cStreamingSound {
 public:
  cStreamingSound();
  ~cStreamingSound();

  // The speech folder's file of that name; 1 when its ring is ready.
  int Open(const char* fileName, std::int32_t* category);
  // From the file's start; 1 when it plays.
  int Play();
  void Stop();
  void Release();
  int IsPlaying();

  std::int32_t* category = nullptr;
  std::unique_ptr<cStreamBuffer> stream;
  dsound8::HANDLE event = nullptr;      // the ring's notifications (auto-reset)
  dsound8::HANDLE quitEvent = nullptr;  // ends the notification thread
  dsound8::HANDLE thread = nullptr;
  dsound8::DWORD threadId = 0;
  char name[32] = {};
  int loop = 0;  // streamed speech plays once
  std::mutex lock;
};
extern cStreamingSound gStreamingSound;

struct PreloadedSpeech {
  cSound sound;
  std::int32_t number = -1;
};
extern PreloadedSpeech gPreloadedSpeech[kMaxPreloadedSpeech];
extern std::int32_t gPreloadedSpeechCount;
// The speech now in the stream, -1 for none.
extern std::int32_t gStreamedSpeechNumber;

// Random variants of a speech: up to ten numbers.
struct SpeechList {
  std::int32_t numbers[kSpeechListSize];
  std::int32_t count;
};

// The speech file name of a number (without folder and extension), or null;
// installed from above by the owner of the text tables. Without it no number
// has a file.
using SpeechNameLookup = const char* (*)(std::int32_t number);
void SetSpeechNameLookup(SpeechNameLookup lookup);

// 1 when preloaded already or the number has no file; 0 after an error box.
int PreLoadSpeech(std::int32_t number, float volumeFactor);
// min(n, source count) different numbers of source in random order into
// chosen, each preloaded with the factor 0.94; 0 when one fails.
int PreLoadSpeechVariants(const SpeechList& source, SpeechList& chosen, int n);
// 1 when played or handed to the stream.
int PlaySpeech(std::int32_t number);
void StopAllSpeech();
void StopSpeech(std::int32_t number);
int IsAnySpeechPlaying();
int IsSpeechPlaying(std::int32_t number);

// The notification thread's procedure.
dsound8::DWORD NotificationProc(void* parameter);

// Used by the sound interface: the thread and its events (1 when running),
// its end (waits for it), the ring's release and the slots' reset when every
// sound is released.
int StartNotificationThread();
void StopNotificationThread();
void ReleaseStreamBuffer();
void ForgetPreloadedSpeech();
