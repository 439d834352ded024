// The mixer stand-in: two source lines whose volumes are gains of this process.
#include "platform/winmm/mixer.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/openal/output.h"
#include "platform/win32/drive.h"

namespace winmm {
namespace {

// Answers the mixer calls from two fixed line descriptions and one stored volume per line. The
// query and set calls first check the mixer object, then pick a LineInfo by line id, control id,
// source index or component type and work from it; the speakers destination is filled in directly.
// Setting a volume stores the number for later reads and passes the matching gain to
// openal::SetLineGain. The music folder is looked up afresh whenever the CD line matters, so that
// line can come and go between calls. The state belongs to the process and is shared by all open
// handles.
constexpr DWORD kSpeakersLineId = 0xFFFF0000u;
constexpr DWORD kWaveLineId = 0x00000000u;
constexpr DWORD kCdLineId = 0x00000001u;
constexpr DWORD kWaveVolumeControlId = 1;
constexpr DWORD kCdVolumeControlId = 2;
constexpr DWORD kMaxVolume = 65535;

struct LineInfo {
  DWORD id;
  DWORD componentType;
  DWORD controlId;
  const char* shortName;
  const char* name;
  openal::Line gainLine;
};
constexpr LineInfo kWaveLine{
    kWaveLineId,        MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, kWaveVolumeControlId, "Wave", "Wave",
    openal::Line::kWave};
constexpr LineInfo kCdLine{kCdLineId,          MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC,
                           kCdVolumeControlId, "CD",
                           "CD Audio",         openal::Line::kCd};

// Volumes as last set, 0..65535, kept as integers so a read returns exactly what was written
// rather than a value rounded through the float gain.
std::atomic<DWORD> gWaveVolume{kMaxVolume};
std::atomic<DWORD> gCdVolume{kMaxVolume};
// Counts opens, since all of them share one token; the token is accepted while at least one open
// remains unclosed.
std::atomic<int> gOpenMixers{0};

HMIXER MixerToken() { return reinterpret_cast<HMIXER>(static_cast<std::uintptr_t>(0x4D580001)); }

bool CdLinePresent() { return !win32::MusicFolder().empty(); }

// Compares addresses, not ids: pass kWaveLine or kCdLine itself, because a copy of kCdLine would
// get the wave volume.
std::atomic<DWORD>& VolumeOf(const LineInfo& line) { return &line == &kCdLine ? gCdVolume : gWaveVolume; }

// A handle from mixerOpen, or mixer 0 by number.
bool ValidObject(HMIXEROBJ mixer, DWORD flags) {
  // With the handle flag, the token is rejected once every open has been closed. Without it the
  // pointer is read as a device number, so a handle passed without the flag fails.
  if (flags & MIXER_OBJECTF_HANDLE) return mixer == MixerToken() && gOpenMixers > 0;
  return reinterpret_cast<std::uintptr_t>(mixer) == 0;
}

const LineInfo* LineByControl(DWORD controlId) {
  if (controlId == kWaveVolumeControlId) return &kWaveLine;
  if (controlId == kCdVolumeControlId && CdLinePresent()) return &kCdLine;
  return nullptr;
}

const LineInfo* LineById(DWORD lineId) {
  if (lineId == kWaveLineId) return &kWaveLine;
  if (lineId == kCdLineId && CdLinePresent()) return &kCdLine;
  return nullptr;
}

// Sets every field except cbStruct, including the ones the caller used for the lookup, so the
// answer is the same whichever query found the line.
void FillLine(MIXERLINE* line, const LineInfo& info, DWORD sourceIndex) {
  line->dwDestination = 0;
  line->dwSource = sourceIndex;
  line->dwLineID = info.id;
  line->fdwLine = MIXERLINE_LINEF_ACTIVE | MIXERLINE_LINEF_SOURCE;
  line->dwUser = 0;
  line->dwComponentType = info.componentType;
  line->cChannels = 2;
  line->cConnections = 0;
  line->cControls = 1;
  std::snprintf(line->szShortName, sizeof line->szShortName, "%s", info.shortName);
  std::snprintf(line->szName, sizeof line->szName, "%s", info.name);
  std::memset(&line->Target, 0, sizeof line->Target);
  std::snprintf(line->Target.szPname, sizeof line->Target.szPname, "%s", "Drovane Mixer");
}

void FillControl(MIXERCONTROL* control, const LineInfo& info) {
  std::memset(control, 0, sizeof *control);
  control->cbStruct = sizeof(MIXERCONTROL);
  control->dwControlID = info.controlId;
  control->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  std::snprintf(control->szShortName, sizeof control->szShortName, "%s", "Volume");
  std::snprintf(control->szName, sizeof control->szName, "%s Volume", info.name);
  control->Bounds.s2.dwMinimum = 0;
  control->Bounds.s2.dwMaximum = kMaxVolume;
  // Both ends of the range count: 0..65535 is 65536 steps.
  control->Metrics.cSteps = kMaxVolume + 1;
}

}  // namespace

UINT mixerGetNumDevs() { return 1; }

// The output handle is cleared before the flag and device checks, so a failed open leaves null
// there rather than an old handle.
MMRESULT mixerOpen(HMIXER* mixer, UINT deviceId, DWORD_PTR, DWORD_PTR, DWORD flags) {
  if (!mixer) return MMSYSERR_INVALPARAM;
  *mixer = nullptr;
  if (flags != 0) return MMSYSERR_INVALFLAG;  // no callbacks, no opening by another object
  if (deviceId != 0) return MMSYSERR_BADDEVICEID;
  ++gOpenMixers;
  *mixer = MixerToken();
  return MMSYSERR_NOERROR;
}

// Takes one off the shared count; handles from other opens keep working until it reaches 0.
MMRESULT mixerClose(HMIXER mixer) {
  if (mixer != MixerToken() || gOpenMixers <= 0) return MMSYSERR_INVALHANDLE;
  --gOpenMixers;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, MIXERLINE* line, DWORD flags) {
  if (!ValidObject(mixer, flags)) return MMSYSERR_INVALHANDLE;
  if (!line || line->cbStruct < sizeof(MIXERLINE)) return MMSYSERR_INVALPARAM;
  const bool cd = CdLinePresent();
  switch (flags & 0xF) {
    case MIXER_GETLINEINFOF_DESTINATION:
      if (line->dwDestination != 0) return MIXERR_INVALLINE;
      line->dwSource = 0;
      line->dwLineID = kSpeakersLineId;
      line->fdwLine = MIXERLINE_LINEF_ACTIVE;
      line->dwUser = 0;
      line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
      line->cChannels = 2;
      // The connection count is the number of valid source indexes: 0 and 1 with the CD, just 0
      // without it.
      line->cConnections = cd ? 2 : 1;
      line->cControls = 0;
      std::snprintf(line->szShortName, sizeof line->szShortName, "%s", "Speakers");
      std::snprintf(line->szName, sizeof line->szName, "%s", "Speakers");
      std::memset(&line->Target, 0, sizeof line->Target);
      return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_SOURCE:
      if (line->dwDestination != 0) return MIXERR_INVALLINE;
      if (line->dwSource == 0) {
        FillLine(line, kWaveLine, 0);
      } else if (line->dwSource == 1 && cd) {
        FillLine(line, kCdLine, 1);
      } else {
        return MIXERR_INVALLINE;
      }
      return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_LINEID: {
      const LineInfo* info = LineById(line->dwLineID);
      if (!info) return MIXERR_INVALLINE;
      FillLine(line, *info, info == &kCdLine ? 1 : 0);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      if (line->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) {
        FillLine(line, kWaveLine, 0);
      } else if (line->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC && cd) {
        FillLine(line, kCdLine, 1);
      } else {
        return MIXERR_INVALLINE;
      }
      return MMSYSERR_NOERROR;
    default:
      return MMSYSERR_INVALFLAG;
  }
}

MMRESULT mixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLS* controls, DWORD flags) {
  if (!ValidObject(mixer, flags)) return MMSYSERR_INVALHANDLE;
  if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLS) || !controls->pamxctrl ||
      controls->cbmxctrl < sizeof(MIXERCONTROL)) {
    return MMSYSERR_INVALPARAM;
  }
  const LineInfo* info = nullptr;
  switch (flags & 0xF) {
    case MIXER_GETLINECONTROLSF_ALL:
      info = LineById(controls->dwLineID);
      if (!info) return MIXERR_INVALLINE;
      // Each line has exactly one control, the count FillLine reports in cControls, so a caller
      // asking for all must pass 1.
      if (controls->cControls != 1) return MMSYSERR_INVALPARAM;
      break;
    case MIXER_GETLINECONTROLSF_ONEBYID:
      // The line is an output here. dwControlID shares storage with dwControlType, so the query
      // type decides what the number means.
      info = LineByControl(controls->dwControlID);
      if (!info) return MIXERR_INVALCONTROL;
      controls->dwLineID = info->id;
      break;
    case MIXER_GETLINECONTROLSF_ONEBYTYPE:
      info = LineById(controls->dwLineID);
      if (!info) return MIXERR_INVALLINE;
      if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME) return MIXERR_INVALCONTROL;
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  FillControl(controls->pamxctrl, *info);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  if (!ValidObject(mixer, flags)) return MMSYSERR_INVALHANDLE;
  if ((flags & 0xF) != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  // cbDetails is checked against the size of one value, so the caller must give paDetails room for
  // cChannels of them.
  if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || !details->paDetails ||
      details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED) || details->cChannels == 0 ||
      details->cChannels > 2) {
    return MMSYSERR_INVALPARAM;
  }
  const LineInfo* info = LineByControl(details->dwControlID);
  if (!info) return MIXERR_INVALCONTROL;
  auto* values = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails);
  // A line has one volume, so after a set of 20000 and 50000 both channels read 50000.
  for (DWORD c = 0; c < details->cChannels; ++c) values[c].dwValue = VolumeOf(*info).load();
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  if (!ValidObject(mixer, flags)) return MMSYSERR_INVALHANDLE;
  if ((flags & 0xF) != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || !details->paDetails ||
      details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED) || details->cChannels == 0 ||
      details->cChannels > 2) {
    return MMSYSERR_INVALPARAM;
  }
  const LineInfo* info = LineByControl(details->dwControlID);
  if (!info) return MIXERR_INVALCONTROL;
  // One value for the line: with two channels the louder one counts.
  auto* values = static_cast<const MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails);
  DWORD value = values[0].dwValue;
  if (details->cChannels == 2 && values[1].dwValue > value) value = values[1].dwValue;
  // Checked after the channels are merged and before anything is stored, so a refused value leaves
  // both the volume and the gain as they were.
  if (value > kMaxVolume) return MIXERR_INVALVALUE;
  VolumeOf(*info) = value;
  // The cast comes first, since integer division would give 0 for everything below 65535. A value
  // of 50000 becomes about 0.763, and 65535 gives exactly 1.
  openal::SetLineGain(info->gainLine, static_cast<float>(value) / kMaxVolume);
  return MMSYSERR_NOERROR;
}

// Resets the gains along with the stored volumes so the two agree, the CD's even when its line is
// absent. The open count is left alone.
void ResetMixerForTesting() {
  gWaveVolume = kMaxVolume;
  gCdVolume = kMaxVolume;
  openal::SetLineGain(openal::Line::kWave, 1.0f);
  openal::SetLineGain(openal::Line::kCd, 1.0f);
}

}  // namespace winmm
