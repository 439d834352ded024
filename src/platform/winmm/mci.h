#pragma once
// MCI with the one device the game opens: CD audio. The stand-in's drive is
// win32's CD drive (drive.h): its disc is the install folder's music folder,
// whose files track02 ... track99 (any extension libsndfile reads: .ogg,
// .wav, .flac ...; any letter case) are the audio tracks; track 1 is the data
// track, and a missing number in between is a data track too. Tracks play
// through OpenAL, one after another to the end of the disc or to MCI_TO.
// The player belongs to the drive, not to an opened device: playback goes on
// after MCI_CLOSE, and every opened device sees the same player.
#include "platform/winmm/winmm_types.h"

namespace winmm {

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

constexpr MCIDEVICEID MCI_ALL_DEVICE_ID = 0xFFFFFFFFu;

// Commands.
constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_PAUSE = 0x0809;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;

// Flags of every command.
constexpr DWORD MCI_NOTIFY = 0x1;
constexpr DWORD MCI_WAIT = 0x2;
constexpr DWORD MCI_FROM = 0x4;
constexpr DWORD MCI_TO = 0x8;
constexpr DWORD MCI_TRACK = 0x10;

constexpr DWORD MCI_OPEN_SHAREABLE = 0x100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x200;
constexpr DWORD MCI_OPEN_ALIAS = 0x400;
constexpr DWORD MCI_OPEN_ELEMENT_ID = 0x800;
constexpr DWORD MCI_OPEN_TYPE_ID = 0x1000;
constexpr DWORD MCI_OPEN_TYPE = 0x2000;

constexpr DWORD MCI_STATUS_ITEM = 0x100;
constexpr DWORD MCI_STATUS_START = 0x200;

constexpr DWORD MCI_SET_DOOR_OPEN = 0x100;
constexpr DWORD MCI_SET_DOOR_CLOSED = 0x200;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x400;

// Status items.
constexpr DWORD MCI_STATUS_LENGTH = 0x1;
constexpr DWORD MCI_STATUS_POSITION = 0x2;
constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 0x3;
constexpr DWORD MCI_STATUS_MODE = 0x4;
constexpr DWORD MCI_STATUS_MEDIA_PRESENT = 0x5;
constexpr DWORD MCI_STATUS_TIME_FORMAT = 0x6;
constexpr DWORD MCI_STATUS_READY = 0x7;
constexpr DWORD MCI_STATUS_CURRENT_TRACK = 0x8;
constexpr DWORD MCI_CDA_STATUS_TYPE_TRACK = 0x4001;

constexpr DWORD MCI_CDA_TRACK_AUDIO = 1088;
constexpr DWORD MCI_CDA_TRACK_OTHER = 1089;

constexpr DWORD MCI_MODE_NOT_READY = 524;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_SEEK = 528;
constexpr DWORD MCI_MODE_PAUSE = 529;
constexpr DWORD MCI_MODE_OPEN = 530;

// Time formats: positions in milliseconds of the disc, minute/second/frame of
// the disc (75 frames a second), or track/minute/second/frame of a track.
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_MSF = 2;
constexpr DWORD MCI_FORMAT_TMSF = 10;

constexpr DWORD MCI_DEVTYPE_CD_AUDIO = 516;

// Errors.
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr MCIERROR MCIERR_HARDWARE = 262;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = 276;
constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = 284;
constexpr MCIERROR MCIERR_DUPLICATE_ALIAS = 289;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;

constexpr DWORD MCI_MAKE_TMSF(DWORD t, DWORD m, DWORD s, DWORD f) {
  return (t & 0xFF) | ((m & 0xFF) << 8) | ((s & 0xFF) << 16) | ((f & 0xFF) << 24);
}
constexpr DWORD MCI_MAKE_MSF(DWORD m, DWORD s, DWORD f) {
  return (m & 0xFF) | ((s & 0xFF) << 8) | ((f & 0xFF) << 16);
}
constexpr DWORD MCI_TMSF_TRACK(DWORD v) { return v & 0xFF; }
constexpr DWORD MCI_TMSF_MINUTE(DWORD v) { return (v >> 8) & 0xFF; }
constexpr DWORD MCI_TMSF_SECOND(DWORD v) { return (v >> 16) & 0xFF; }
constexpr DWORD MCI_TMSF_FRAME(DWORD v) { return (v >> 24) & 0xFF; }
constexpr DWORD MCI_MSF_MINUTE(DWORD v) { return v & 0xFF; }
constexpr DWORD MCI_MSF_SECOND(DWORD v) { return (v >> 8) & 0xFF; }
constexpr DWORD MCI_MSF_FRAME(DWORD v) { return (v >> 16) & 0xFF; }

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};

// With MCI_OPEN_TYPE_ID, lpstrDeviceType carries the type number
// (reinterpret_cast<const char*>(MCI_DEVTYPE_CD_AUDIO)); with MCI_OPEN_TYPE,
// the name "cdaudio". The element is the drive, "D:".
struct MCI_OPEN_PARMS {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;  // out
  const char* lpstrDeviceType;
  const char* lpstrElementName;
  const char* lpstrAlias;
};

struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  DWORD_PTR dwReturn;  // out
  DWORD dwItem;
  DWORD dwTrack;
};

struct MCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};

struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};

struct MCI_SEEK_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTo;
};

// 0 on success, else an MCIERR_ value. MCI_NOTIFY is accepted and sends nothing.
MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
BOOL mciGetErrorString(MCIERROR error, char* text, UINT size);

}  // namespace winmm
