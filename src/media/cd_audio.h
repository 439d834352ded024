#pragma once
// CD music over MCI CD audio, and the mixer volumes of the CD and wave lines.
// The MCI device is never held open between calls: every operation opens it
// anew and closes it before returning. Playback goes on after the close.
#include <cstdint>

#include "platform/winmm/mci.h"

constexpr int kMaxCDTracks = 100;

class cCDAudio {
 public:
  void SetDrive(char letter) { drive = letter; }
  // The track count, -1 when the device cannot be opened, -2 when the number
  // of tracks cannot be read.
  int ReadTracks();
  // From the start of the track (1-based) to the end of the disc.
  void Play(int track);
  // In the menu only: plays the current track again once its length plus 2 s has passed.
  void Update();
  void Stop();

  char drive = 0;  // 0: the system's default CD audio device
  std::int16_t trackCount = 0;
  std::int16_t trackLength[kMaxCDTracks] = {};  // seconds, track 1 first
  int currentTrack = -1;
  float startTime = 0.0f;
  winmm::MCI_STATUS_PARMS status = {};
  winmm::MCI_OPEN_PARMS open = {};

  // With a letter: the drive's element "X:" under a fresh alias.
  bool OpenDevice();
  void CloseDevice();

 private:
  bool PlayFromStart(int track);
  char element_[4] = {};
  char alias_[32] = {};
};
extern cCDAudio gCDAudio;

// 1 when the drive opens as a CD audio device, holds a disc and track 2 is audio.
int IsAudioCD(char letter);

constexpr int kMixerLineCD = 1;
constexpr int kMixerLineWave = 2;
// volume -1 reads the line's volume (0..65535); another value sets it and
// answers 0; -1 on any failure. Line 1 is the CD line, any other the wave line.
int SetMixerVolume(int volume, int line);
