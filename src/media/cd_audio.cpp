/*
 * Drives CD playback through MCI commands and reads or sets a mixer line's volume. The device
 * operations share one pattern: OpenDevice fills `open`, commands go to its device ID, and
 * CloseDevice sets that ID back to zero. ReadTracks has to run before Update can time a replay
 * properly, because Update compares the time since startTime with the lengths stored there.
 */
#include "media/cd_audio.h"

#include <cmath>
#include <cstring>

#include "base/game_state.h"
#include "core/crt.h"
#include "core/timer.h"
#include "platform/win32/time.h"
#include "platform/winmm/mixer.h"

using namespace winmm;

cCDAudio gCDAudio;

namespace {

constexpr std::int32_t kGameStateMenu = 3;
constexpr float kRestartGrace = 2.0f;

// With MCI_OPEN_TYPE_ID the device type field carries a numeric ID instead of a string pointer,
// hence the cast.
const char* CDAudioType() { return reinterpret_cast<const char*>(std::uintptr_t(MCI_DEVTYPE_CD_AUDIO)); }

// A fresh alias per opening, from the tick count, as the drive may still be
// open under the last one.
void MakeAlias(char (&alias)[32]) {
  crt::snprintf(alias, sizeof alias, "CD%lu:", int(win32::GetTickCount()));
}

}  // namespace

bool cCDAudio::OpenDevice() {
  open = {};
  open.lpstrDeviceType = CDAudioType();
  DWORD_PTR flags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID;
  if (drive != 0) {
    // Element and alias live in members, so the pointers stored in `open` stay valid after this
    // method returns.
    crt::snprintf(element_, sizeof element_, "%c:", drive);
    MakeAlias(alias_);
    open.lpstrElementName = element_;
    open.lpstrAlias = alias_;
    flags |= MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS | MCI_WAIT;
  }
  if (mciSendCommand(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open)) != 0) {
    // A zero ID means that nothing is open; CloseDevice and ReadTracks both test for it.
    open.wDeviceID = 0;
    return false;
  }
  return true;
}

void cCDAudio::CloseDevice() {
  if (open.wDeviceID != 0) mciSendCommand(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
  open.wDeviceID = 0;
}

int cCDAudio::ReadTracks() {
  trackCount = 0;
  currentTrack = -1;
  // Without a letter a failed open shows as the unreadable track count.
  if (!OpenDevice() && drive != 0) return -1;
  status = {};
  status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
  if (open.wDeviceID == 0 || mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT,
                                            reinterpret_cast<DWORD_PTR>(&status)) != 0) {
    CloseDevice();
    return -2;
  }
  // The cap keeps t - 1 inside trackLength, whatever count the driver reports.
  const DWORD count = status.dwReturn > kMaxCDTracks ? kMaxCDTracks : DWORD(status.dwReturn);
  // The lengths come in minutes and seconds of the disc's time format.
  MCI_SET_PARMS set{};
  set.dwTimeFormat = MCI_FORMAT_MSF;
  mciSendCommand(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&set));
  for (DWORD t = 1; t <= count; ++t) {
    status = {};
    status.dwItem = MCI_STATUS_LENGTH;
    status.dwTrack = t;
    std::int16_t seconds = 0;
    if (mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK | MCI_WAIT,
                       reinterpret_cast<DWORD_PTR>(&status)) == 0) {
      const DWORD msf = DWORD(status.dwReturn);
      // A track of 4 minutes 35 seconds gives 275; the frames are dropped. A length that cannot be
      // read stays 0.
      seconds = std::int16_t(MCI_MSF_MINUTE(msf) * 60 + MCI_MSF_SECOND(msf));
    }
    trackLength[t - 1] = seconds;
  }
  trackCount = std::int16_t(count);
  CloseDevice();
  return int(count);
}

bool cCDAudio::PlayFromStart(int track) {
  MCI_SET_PARMS set{};
  // In TMSF format a position can name a track, so (track, 0, 0, 0) is the start of that track.
  set.dwTimeFormat = MCI_FORMAT_TMSF;
  if (mciSendCommand(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT,
                     reinterpret_cast<DWORD_PTR>(&set)) != 0)
    return false;
  MCI_PLAY_PARMS play{};
  play.dwFrom = MCI_MAKE_TMSF(DWORD(track) & 0xFF, 0, 0, 0);
  // Without MCI_WAIT the command returns while the music plays instead of blocking until it ends.
  return mciSendCommand(open.wDeviceID, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play)) == 0;
}

void cCDAudio::Play(int track) {
  if (!OpenDevice()) return;
  const bool played = PlayFromStart(track);
  CloseDevice();
  // After a failure currentTrack and startTime keep their old values, so Update goes on timing the
  // earlier track.
  if (!played) return;
  currentTrack = track;
  startTime = timer.GetTime();
}

void cCDAudio::Update() {
  if (gGameState != kGameStateMenu) return;
  const float now = timer.GetTime();
  // Elapsed time is rounded to whole seconds: a 180 s track is due again once the rounded value
  // exceeds 182, which is from 182.5 s on. A track with no known length counts as 0 s.
  const float elapsed = std::round(now - startTime);
  const float length =
      currentTrack >= 1 && currentTrack <= trackCount ? float(trackLength[currentTrack - 1]) : 0.0f;
  if (elapsed <= length + kRestartGrace) return;
  if (OpenDevice()) {
    PlayFromStart(currentTrack);
    CloseDevice();
  }
  // Set even if the device did not open, so the next attempt waits a whole period instead of
  // coming every frame.
  startTime = now;
}

void cCDAudio::Stop() {
  if (!OpenDevice()) return;
  mciSendCommand(open.wDeviceID, MCI_STOP, MCI_WAIT, 0);
  CloseDevice();
}

int IsAudioCD(char letter) {
  // A separate object leaves the drive, track data and timing of gCDAudio untouched.
  cCDAudio probe;
  probe.SetDrive(letter);
  if (!probe.OpenDevice()) return 0;
  MCI_STATUS_PARMS s{};
  s.dwItem = MCI_STATUS_MEDIA_PRESENT;
  int answer = 0;
  if (mciSendCommand(probe.open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT,
                     reinterpret_cast<DWORD_PTR>(&s)) == 0 &&
      s.dwReturn != 0) {
    s = {};
    s.dwItem = MCI_CDA_STATUS_TYPE_TRACK;
    // On a mixed-mode disc track 1 holds data and the audio begins at track 2, so track 1 would
    // not settle the question.
    s.dwTrack = 2;
    if (mciSendCommand(probe.open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK | MCI_WAIT,
                       reinterpret_cast<DWORD_PTR>(&s)) == 0 &&
        s.dwReturn == MCI_CDA_TRACK_AUDIO)
      answer = 1;
  }
  probe.CloseDevice();
  return answer;
}

int SetMixerVolume(int volume, int line) {
  HMIXER mixer = nullptr;
  if (mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) return -1;
  // Stays -1 until the last mixer call succeeds, so a failure at any step still falls through to
  // mixerClose.
  int result = -1;
  MIXERLINE ml{};
  ml.cbStruct = sizeof ml;
  ml.dwComponentType =
      line == kMixerLineCD ? MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC : MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  MIXERCONTROL control{};
  MIXERLINECONTROLS controls{};
  controls.cbStruct = sizeof controls;
  controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  controls.cControls = 1;
  controls.cbmxctrl = sizeof control;
  controls.pamxctrl = &control;
  control.cbStruct = sizeof control;
  if (mixerGetLineInfo(mixer, &ml, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) ==
      MMSYSERR_NOERROR) {
    // Each query supplies the key for the next: component type gives the line ID, the line ID
    // gives the volume control, and the control's ID addresses its value.
    controls.dwLineID = ml.dwLineID;
    if (mixerGetLineControls(mixer, &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
        MMSYSERR_NOERROR) {
      MIXERCONTROLDETAILS_UNSIGNED value{};
      MIXERCONTROLDETAILS details{};
      details.cbStruct = sizeof details;
      details.dwControlID = control.dwControlID;
      // One channel makes the mixer treat all channels of the line as one, so a set value applies
      // to them evenly.
      details.cChannels = 1;
      details.cbDetails = sizeof value;
      details.paDetails = &value;
      if (volume == -1) {
        if (mixerGetControlDetails(mixer, &details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) ==
            MMSYSERR_NOERROR)
          result = int(value.dwValue);
      } else {
        value.dwValue = DWORD(volume);
        if (mixerSetControlDetails(mixer, &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) ==
            MMSYSERR_NOERROR)
          result = 0;
      }
    }
  }
  mixerClose(mixer);
  return result;
}
