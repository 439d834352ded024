// MCI CD audio on the music folder: the disc's table of tracks read from the
// track files, the drive's one player streaming them through OpenAL, and the
// opened devices with their aliases and time formats.
#include "platform/winmm/mci.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <sndfile.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/openal/output.h"
#include "platform/win32/drive.h"

namespace winmm {
namespace {

// Two-digit file names allow no number above this.
constexpr int kMaxTracks = 99;
constexpr int kCdFramesPerSecond = 75;
// Sample frames in one OpenAL buffer. At 44100 Hz a chunk lasts about 93 ms and the four queued
// ones about 372 ms, so Pump has to run more often than that or the sound breaks off.
constexpr int kChunkFrames = 4096;
constexpr int kQueuedChunks = 4;

// One numbered slot of the disc. Slots with audio false keep their number but have length 0, and
// CdFrames() tests audio before it divides by rate.
struct Track {
  std::string path;  // empty for the data track and for numbers without a file
  std::int64_t frames = 0;
  int rate = 44100;
  int channels = 2;
  bool audio = false;
  // Length in whole seconds and CD frames (1/75 s), as the drive reports it.
  std::int64_t CdFrames() const { return audio ? frames * kCdFramesPerSecond / rate : 0; }
};

// Times on the disc are sums of the track lengths, each already rounded down to CD frames, so
// every conversion below must go through StartCdFrames to agree on where a track begins.
struct Disc {
  std::string folder;
  std::vector<Track> tracks;  // tracks[0] is track 1
  std::int64_t StartCdFrames(int track) const {
    // Accepts track numbers up to the track count plus one; that last value adds up all tracks,
    // which is how LengthCdFrames gets the whole disc.
    std::int64_t start = 0;
    for (int t = 1; t < track; ++t) start += tracks[t - 1].CdFrames();
    return start;
  }
  std::int64_t LengthCdFrames() const { return StartCdFrames(static_cast<int>(tracks.size()) + 1); }
};

// "track02.ogg" -> 2; 0 for any other name.
int TrackNumberOf(const std::string& name) {
  // Eight characters at least, so that indexes 5 to 7 below exist. The prefix ignores case.
  if (name.size() < 8 || strncasecmp(name.c_str(), "track", 5) != 0) return 0;
  if (!std::isdigit(static_cast<unsigned char>(name[5])) ||
      !std::isdigit(static_cast<unsigned char>(name[6]))) {
    return 0;
  }
  // The dot must follow the two digits directly, which drops "track100.ogg", and something must
  // follow the dot, which drops "track02.". The extension itself is free; ScanDisc lets libsndfile
  // decide whether the file is audio.
  if (name[7] != '.' || name.size() == 8) return 0;
  return (name[5] - '0') * 10 + (name[6] - '0');
}

// Builds the track table in two passes: first one file for a number, then the header of each
// chosen file. A folder that can't be opened yields no files and so a disc with track 1 alone,
// without audio.
Disc ScanDisc(const std::string& folder) {
  Disc disc;
  disc.folder = folder;
  std::map<int, std::string> files;  // the first name in order wins a number
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    int number = TrackNumberOf(name);
    // Number 1 is left out on purpose of the table's layout: track 1 stays the data track, and
    // audio begins at 2.
    if (number < 2 || number > kMaxTracks || !entry.is_regular_file(error)) continue;
    auto it = files.find(number);
    // Directory order is unspecified, so the smallest name is picked to get the same disc on every
    // scan: "track02.flac" wins over "track02.ogg".
    if (it == files.end() || name < std::filesystem::path(it->second).filename().string()) {
      files[number] = entry.path().string();
    }
  }
  // The highest number sets the count, gaps included. With track02 and track05 the disc has 5
  // tracks, of which 1, 3 and 4 have no audio.
  int count = files.empty() ? 1 : files.rbegin()->first;
  disc.tracks.resize(count);
  for (auto& [number, path] : files) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) continue;  // unreadable: not an audio track
    sf_close(file);
    // Files without a usable length, rate or channel count keep the slot's defaults; a zero rate
    // would otherwise end up as a divisor in CdFrames().
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels <= 0) continue;
    Track& t = disc.tracks[number - 1];
    t.path = path;
    t.frames = info.frames;
    t.rate = info.samplerate;
    t.channels = info.channels;
    t.audio = true;
  }
  return disc;
}

// A point of the disc: a track and a sample frame inside it.
struct Place {
  // Counted from 1. The track count plus one, with frame 0, stands for the end of the disc.
  int track = 1;
  std::int64_t frame = 0;
};

// What one queued OpenAL buffer holds, so that a playback offset can be turned back into a place
// on the disc.
struct Segment {
  int track;
  std::int64_t firstFrame;
  int frames;
};

// The drive's player. The command lock (held for every MCI command) orders
// the commands; the state lock is shared with the output's service.
struct Player {
  // Taken before the state lock, never after it. The service takes only the state lock.
  std::mutex commandMutex;
  std::mutex mutex;
  // Replaced only by CurrentDisc, under both locks. A command holding the command lock may
  // therefore read it without the state lock.
  Disc disc;
  bool playing = false;
  bool paused = false;
  Place position;  // where play resumes when stopped
  Place decode;    // the next frame to decode
  Place end;       // where play ends (exclusive); track count + 1 for the disc's end
  SNDFILE* file = nullptr;
  // Track that `file` belongs to; 0 while no file is open.
  int fileTrack = 0;
  // Mirrors the source's buffer queue in the same order, oldest first; both must be pushed and
  // popped together.
  std::deque<Segment> queued;
  // Sample rate of the queued buffers; 0 when the queue is empty, which lets a track of any rate
  // in.
  int queueRate = 0;
  // Nothing is left to decode. Play still goes on until the queued buffers have been heard.
  bool decodeDone = false;
  // OpenAL, while the output is held.
  bool outputHeld = false;
  // These handles change only under the command lock; `source` also needs the state lock, and 0
  // there tells Pump to do nothing.
  int serviceId = 0;
  ALuint source = 0;
  std::vector<ALuint> allBuffers;
  std::vector<ALuint> freeBuffers;
  std::vector<float> chunk;
  std::vector<float> fileChunk;
};

Player& P() {
  static Player* player = new Player;  // may play on while statics are torn down
  return *player;
}

void CloseFileLocked(Player& p) {
  if (p.file) sf_close(p.file);
  p.file = nullptr;
  p.fileTrack = 0;
}

// Orders by track first, then by frame. Equal places are not before each other, which is what
// makes Player::end exclusive.
bool Before(const Place& a, const Place& b) {
  return a.track < b.track || (a.track == b.track && a.frame < b.frame);
}

// Moves the decoder to the next audio track at or after `place`; false at the end.
bool SeekAudioLocked(Player& p, Place place) {
  int count = static_cast<int>(p.disc.tracks.size());
  while (place.track <= count) {
    const Track& t = p.disc.tracks[place.track - 1];
    if (t.audio && place.frame < t.frames && Before(place, p.end)) {
      // The open file is kept when the target lies in the same track, and only the seek below is
      // done.
      if (p.fileTrack != place.track) {
        CloseFileLocked(p);
        SF_INFO info{};
        p.file = sf_open(t.path.c_str(), SFM_READ, &info);
        // A file that was readable during the scan but no longer opens is skipped like a data
        // track.
        if (!p.file) {
          ++place.track;
          place.frame = 0;
          continue;
        }
        p.fileTrack = place.track;
      }
      // On success decode and the file's read position agree; DecodeLocked relies on this and
      // reads on without seeking.
      if (sf_seek(p.file, place.frame, SEEK_SET) < 0) return false;
      p.decode = place;
      return true;
    }
    ++place.track;
    place.frame = 0;
    if (!Before(place, p.end)) break;
  }
  return false;
}

// Fills free buffers until none is left, the end is reached or the sample rate changes. Reading is
// sequential within a track; SeekAudioLocked is called only when the file for the decode place
// isn't open.
void DecodeLocked(Player& p) {
  while (!p.decodeDone && !p.freeBuffers.empty()) {
    if (!p.file || p.fileTrack != p.decode.track) {
      if (!SeekAudioLocked(p, p.decode)) {
        p.decodeDone = true;
        break;
      }
    }
    const Track& t = p.disc.tracks[p.decode.track - 1];
    // A track of another rate waits until the queue has played out.
    if (p.queueRate != 0 && p.queueRate != t.rate && !p.queued.empty()) break;
    std::int64_t limit = t.frames;
    // Only the track that holds the end place is cut short; the tracks before it play to their
    // last frame.
    if (p.end.track == p.decode.track) limit = std::min(limit, p.end.frame);
    int want = static_cast<int>(std::min<std::int64_t>(kChunkFrames, limit - p.decode.frame));
    sf_count_t got = 0;
    if (want > 0) {
      p.fileChunk.resize(static_cast<std::size_t>(want) * t.channels);
      got = sf_readf_float(p.file, p.fileChunk.data(), want);
    }
    // Reached at the end of the track, at the end place and when the file yields fewer frames than
    // its header promised. Stepping to the next track with no file open sends the next round
    // through SeekAudioLocked, which skips tracks without audio and checks the end.
    if (got <= 0) {
      Place next{p.decode.track + 1, 0};
      CloseFileLocked(p);
      p.decode = next;
      continue;
    }
    p.chunk.resize(static_cast<std::size_t>(got) * 2);
    for (sf_count_t i = 0; i < got; ++i) {
      const float* in = &p.fileChunk[static_cast<std::size_t>(i) * t.channels];
      p.chunk[2 * i] = in[0];
      // Buffers are stereo whatever the file has: mono goes to both sides, and of more than two
      // channels the first two are kept.
      p.chunk[2 * i + 1] = t.channels > 1 ? in[1] : in[0];
    }
    ALuint buffer = p.freeBuffers.back();
    p.freeBuffers.pop_back();
    alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, p.chunk.data(),
                 static_cast<ALsizei>(p.chunk.size() * sizeof(float)), t.rate);
    alSourceQueueBuffers(p.source, 1, &buffer);
    p.queued.push_back({p.decode.track, p.decode.frame, static_cast<int>(got)});
    p.queueRate = t.rate;
    p.decode.frame += got;
  }
}

// Unqueues what has played and moves the play position along.
void ReclaimLocked(Player& p) {
  // Moves position to the end of the last chunk played, so that it is right when the queue runs
  // empty and CurrentPlaceLocked falls back on it.
  ALint processed = 0;
  alGetSourcei(p.source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0 && !p.queued.empty()) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(p.source, 1, &buffer);
    const Segment& s = p.queued.front();
    p.position = {s.track, s.firstFrame + s.frames};
    p.queued.pop_front();
    p.freeBuffers.push_back(buffer);
  }
  if (p.queued.empty()) p.queueRate = 0;
}

// The output's service, and the only place where the source is started: Play just sets the state
// and leaves the sound to the next call here. It takes the state lock itself, so callers must not
// hold it.
void Pump() {
  Player& p = P();
  std::lock_guard lock(p.mutex);
  if (!p.source) return;
  alSourcef(p.source, AL_GAIN, openal::LineGain(openal::Line::kCd));
  if (!p.playing) return;
  // Played buffers must leave the queue before new ones are added: they supply the free buffers,
  // and a stopped source that is started again begins at the head of its queue, so old chunks
  // would be heard twice.
  ReclaimLocked(p);
  DecodeLocked(p);
  ALint state = 0;
  alGetSourcei(p.source, AL_SOURCE_STATE, &state);
  if (p.queued.empty()) {
    if (p.decodeDone) {
      // Play ended by itself. The source and the output stay held until a stop, pause or seek
      // command calls DropOutput.
      p.playing = false;
      CloseFileLocked(p);
    }
    return;
  }
  // Covers both the first start after Play and a restart after the queue ran dry.
  if (state != AL_PLAYING) alSourcePlay(p.source);
}

// Forgets what is queued: the next chunks come from a new place.
void FlushLocked(Player& p) {
  // Stopping marks all queued buffers as processed; OpenAL refuses to unqueue the others.
  alSourceStop(p.source);
  ALint queued = 0;
  alGetSourcei(p.source, AL_BUFFERS_QUEUED, &queued);
  std::vector<ALuint> back(static_cast<std::size_t>(queued));
  if (queued > 0) alSourceUnqueueBuffers(p.source, queued, back.data());
  p.freeBuffers.insert(p.freeBuffers.end(), back.begin(), back.end());
  p.queued.clear();
  p.queueRate = 0;
  CloseFileLocked(p);
}

// Holds the output while the player has something to play; command lock held.
bool HoldOutput(Player& p) {
  if (p.outputHeld) return true;
  if (!openal::AcquireOutput()) return false;
  {
    std::lock_guard lock(p.mutex);
    alGenSources(1, &p.source);
    // Relative to the listener and without rolloff, so that neither the listener's position nor
    // distance changes the level of the music.
    alSourcei(p.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(p.source, AL_ROLLOFF_FACTOR, 0);
    alSourcei(p.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    p.allBuffers.resize(kQueuedChunks);
    alGenBuffers(kQueuedChunks, p.allBuffers.data());
    p.freeBuffers = p.allBuffers;
  }
  p.outputHeld = true;
  p.serviceId = openal::AddService(Pump);  // without the state lock: the service takes it
  return true;
}

// Stops the sound and gives the output back; command lock held.
void DropOutput(Player& p) {
  {
    std::lock_guard lock(p.mutex);
    // Done even when no output is held, and before the service is removed, so that a Pump call in
    // between leaves the queue alone.
    p.playing = false;
    CloseFileLocked(p);
  }
  if (!p.outputHeld) return;
  openal::RemoveService(p.serviceId);  // without the state lock: the service takes it
  {
    std::lock_guard lock(p.mutex);
    alSourceStop(p.source);
    // Detaches the buffers first; OpenAL doesn't delete a buffer that is still attached to a
    // source.
    alSourcei(p.source, AL_BUFFER, 0);
    alDeleteSources(1, &p.source);
    p.source = 0;
    p.queued.clear();
    p.queueRate = 0;
    p.freeBuffers.clear();
    alDeleteBuffers(static_cast<ALsizei>(p.allBuffers.size()), p.allBuffers.data());
    p.allBuffers.clear();
  }
  p.serviceId = 0;
  p.outputHeld = false;
  openal::ReleaseOutput();
}

// --- opened devices -----------------------------------------------------------

struct Device {
  // Empty for a device opened without an alias.
  std::string alias;
  DWORD timeFormat = MCI_FORMAT_MSF;
};
// Guarded by the command lock. Devices differ only in alias and time format; they all drive the
// one player, and closing them doesn't stop it.
std::map<MCIDEVICEID, Device>& Devices() {
  static auto* devices = new std::map<MCIDEVICEID, Device>;
  return *devices;
}
MCIDEVICEID gNextDevice = 1;

// The place where play is now (or would resume); state lock held.
Place CurrentPlaceLocked(Player& p) {
  // With nothing queued there is no offset to ask for, and position already holds the place.
  if (!p.playing || p.queued.empty()) return p.position;
  const Segment& s = p.queued.front();
  ALint offset = 0;
  alGetSourcei(p.source, AL_SAMPLE_OFFSET, &offset);
  // The offset counts from the head of the source's queue, including played buffers not yet
  // reclaimed, so it can run past the first segment; it is held at that segment's end until Pump
  // reclaims it.
  return {s.track, s.firstFrame + std::min<std::int64_t>(offset, s.frames)};
}

std::int64_t CdFramesOf(const Disc& disc, const Place& place) {
  // The place behind the last track has no entry in the table and must not be looked up.
  if (place.track > static_cast<int>(disc.tracks.size())) return disc.LengthCdFrames();
  const Track& t = disc.tracks[place.track - 1];
  std::int64_t inside = t.audio ? place.frame * kCdFramesPerSecond / t.rate : 0;
  return disc.StartCdFrames(place.track) + inside;
}

// Example: 10000 CD frames are 2 minutes (4500 each), 13 seconds (133 % 60) and 25 frames, since
// 133 * 75 = 9975.
DWORD Msf(std::int64_t cdFrames) {
  return MCI_MAKE_MSF(static_cast<DWORD>(cdFrames / (60 * kCdFramesPerSecond)),
                      static_cast<DWORD>(cdFrames / kCdFramesPerSecond % 60),
                      static_cast<DWORD>(cdFrames % kCdFramesPerSecond));
}
// Rounds down, so a round trip can lose a frame: CD frame 1 reads as 13 ms, and Decode turns 13 ms
// into CD frame 0.
DWORD Milliseconds(std::int64_t cdFrames) { return static_cast<DWORD>(cdFrames * 1000 / kCdFramesPerSecond); }

DWORD Encode(const Disc& disc, DWORD format, const Place& place) {
  std::int64_t absolute = CdFramesOf(disc, place);
  switch (format) {
    case MCI_FORMAT_MILLISECONDS:
      return Milliseconds(absolute);
    case MCI_FORMAT_TMSF: {
      // The end of the disc is reported as the last track at its full length, because no track
      // with the next number exists.
      int track = std::min(place.track, static_cast<int>(disc.tracks.size()));
      DWORD msf = Msf(absolute - disc.StartCdFrames(track));
      return MCI_MAKE_TMSF(static_cast<DWORD>(track), MCI_MSF_MINUTE(msf), MCI_MSF_SECOND(msf),
                           MCI_MSF_FRAME(msf));
    }
    default:
      return Msf(absolute);
  }
}

// A position given in the device's time format; false when off the disc.
bool Decode(const Disc& disc, DWORD format, DWORD value, Place* place) {
  // Writes `place` only on success, so callers can preset a default. The end of the disc itself is
  // accepted, one CD frame more is not.
  const int count = static_cast<int>(disc.tracks.size());
  std::int64_t absolute = 0;
  if (format == MCI_FORMAT_TMSF) {
    int track = static_cast<int>(MCI_TMSF_TRACK(value));
    if (track < 1 || track > count) return false;
    std::int64_t inside =
        (MCI_TMSF_MINUTE(value) * 60 + MCI_TMSF_SECOND(value)) * kCdFramesPerSecond + MCI_TMSF_FRAME(value);
    const Track& t = disc.tracks[track - 1];
    // The end of the track still counts as inside it. For a track without audio only 0:00:00
    // passes. Example: track 2 at 0:02:10 is 160 CD frames, which at 44100 Hz gives sample frame
    // 94080.
    if (inside > t.CdFrames()) return false;
    *place = {track, t.audio ? std::min(t.frames, inside * t.rate / kCdFramesPerSecond) : 0};
    return true;
  }
  if (format == MCI_FORMAT_MILLISECONDS) {
    absolute = static_cast<std::int64_t>(value) * kCdFramesPerSecond / 1000;
  } else {
    absolute =
        (MCI_MSF_MINUTE(value) * 60 + MCI_MSF_SECOND(value)) * kCdFramesPerSecond + MCI_MSF_FRAME(value);
  }
  if (absolute > disc.LengthCdFrames()) return false;
  for (int t = 1; t <= count; ++t) {
    std::int64_t start = disc.StartCdFrames(t);
    const Track& track = disc.tracks[t - 1];
    // Tracks of length 0 can't match, so a position on their start falls to the next audio track:
    // with a data track 1, position 0 gives track 2, frame 0.
    if (absolute < start + track.CdFrames()) {
      *place = {t, (absolute - start) * track.rate / kCdFramesPerSecond};
      return true;
    }
  }
  *place = {count + 1, 0};
  return true;
}

bool IsCdType(DWORD flags, const char* type) {
  // With MCI_OPEN_TYPE_ID the pointer carries a number and must not be read as a string.
  if (flags & MCI_OPEN_TYPE_ID) return reinterpret_cast<std::uintptr_t>(type) == MCI_DEVTYPE_CD_AUDIO;
  return type && strcasecmp(type, "cdaudio") == 0;
}

// "D:", "d:\" or "D" name the CD drive.
bool IsCdElement(const char* element) {
  if (!element) return false;
  std::string e(element);
  if (e.empty() || std::toupper(static_cast<unsigned char>(e[0])) != win32::kCdDriveLetter) return false;
  // Only the bare drive is accepted; a path such as "D:\music" is refused.
  return e.size() == 1 ||
         (e[1] == ':' && (e.size() == 2 || (e.size() == 3 && (e[2] == '\\' || e[2] == '/'))));
}

MCIERROR Open(DWORD flags, MCI_OPEN_PARMS* params) {
  if (!params) return MCIERR_MISSING_PARAMETER;
  if (!(flags & (MCI_OPEN_TYPE | MCI_OPEN_ELEMENT))) return MCIERR_MISSING_PARAMETER;
  if ((flags & MCI_OPEN_TYPE) && !IsCdType(flags, params->lpstrDeviceType)) return MCIERR_INVALID_DEVICE_NAME;
  if ((flags & MCI_OPEN_ELEMENT) && !IsCdElement(params->lpstrElementName)) return MCIERR_INVALID_DEVICE_NAME;
  if (win32::MusicFolder().empty()) return MCIERR_INVALID_DEVICE_NAME;  // no CD drive
  std::string alias;
  if (flags & MCI_OPEN_ALIAS) {
    if (!params->lpstrAlias || !*params->lpstrAlias) return MCIERR_MISSING_PARAMETER;
    alias = params->lpstrAlias;
    for (const auto& [id, device] : Devices()) {
      if (strcasecmp(device.alias.c_str(), alias.c_str()) == 0) return MCIERR_DUPLICATE_ALIAS;
    }
  }
  MCIDEVICEID id = gNextDevice++;
  // Skips 0 and the id that means all devices, since neither may name a single device.
  if (gNextDevice == 0 || gNextDevice == MCI_ALL_DEVICE_ID) gNextDevice = 1;
  Devices()[id] = Device{alias, MCI_FORMAT_MSF};
  params->wDeviceID = id;
  return 0;
}

// The disc as it is now; command lock held. A changed folder is a new disc.
const Disc& CurrentDisc(Player& p) {
  std::string folder = win32::MusicFolder();
  std::lock_guard lock(p.mutex);
  // While stopped, every status, play and seek command scans the folder again and so sees changed
  // files. During play the table is kept, because decoding and the queued segments refer to its
  // track numbers.
  if (!p.playing || p.disc.folder != folder) p.disc = ScanDisc(folder);
  return p.disc;
}

MCIERROR Status(Device& device, DWORD flags, MCI_STATUS_PARMS* params) {
  if (!params || !(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
  Player& p = P();
  const Disc& disc = CurrentDisc(p);
  const int count = static_cast<int>(disc.tracks.size());
  auto trackArg = [&](int* track) -> bool {
    if (!(flags & MCI_TRACK)) return false;
    *track = static_cast<int>(params->dwTrack);
    return true;
  };
  int track = 0;
  switch (params->dwItem) {
    case MCI_STATUS_NUMBER_OF_TRACKS:
      params->dwReturn = static_cast<DWORD_PTR>(count);
      return 0;
    case MCI_STATUS_LENGTH: {
      std::int64_t frames = disc.LengthCdFrames();
      if (trackArg(&track)) {
        if (track < 1 || track > count) return MCIERR_OUTOFRANGE;
        frames = disc.tracks[track - 1].CdFrames();
      }
      // A length has no track number, so a device set to TMSF gets it as MSF.
      params->dwReturn = device.timeFormat == MCI_FORMAT_MILLISECONDS ? Milliseconds(frames) : Msf(frames);
      return 0;
    }
    case MCI_STATUS_POSITION: {
      Place place;
      if (flags & MCI_STATUS_START) {
        place = {1, 0};
      } else if (trackArg(&track)) {
        if (track < 1 || track > count) return MCIERR_OUTOFRANGE;
        // Encode gives the track's start as a disc position, or in TMSF as the track number with
        // time 0.
        place = {track, 0};
      } else {
        std::lock_guard lock(p.mutex);
        place = CurrentPlaceLocked(p);
      }
      params->dwReturn = Encode(disc, device.timeFormat, place);
      return 0;
    }
    case MCI_STATUS_MODE: {
      std::lock_guard lock(p.mutex);
      params->dwReturn = p.playing ? MCI_MODE_PLAY : (p.paused ? MCI_MODE_PAUSE : MCI_MODE_STOP);
      return 0;
    }
    case MCI_STATUS_MEDIA_PRESENT:
    case MCI_STATUS_READY:
      params->dwReturn = 1;
      return 0;
    case MCI_STATUS_TIME_FORMAT:
      params->dwReturn = device.timeFormat;
      return 0;
    case MCI_STATUS_CURRENT_TRACK: {
      std::lock_guard lock(p.mutex);
      // The place can be the end of the disc, one past the last track.
      params->dwReturn = static_cast<DWORD_PTR>(std::min(CurrentPlaceLocked(p).track, count));
      return 0;
    }
    case MCI_CDA_STATUS_TYPE_TRACK:
      if (!trackArg(&track)) return MCIERR_MISSING_PARAMETER;
      if (track < 1 || track > count) return MCIERR_OUTOFRANGE;
      params->dwReturn = disc.tracks[track - 1].audio ? MCI_CDA_TRACK_AUDIO : MCI_CDA_TRACK_OTHER;
      return 0;
    default:
      return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

// Without MCI_FROM play starts at the current place, which is how a paused drive resumes; without
// MCI_TO it runs to the end of the disc, whatever end an earlier play had.
MCIERROR Play(Device& device, DWORD flags, MCI_PLAY_PARMS* params) {
  if ((flags & (MCI_FROM | MCI_TO)) && !params) return MCIERR_MISSING_PARAMETER;
  Player& p = P();
  const Disc& disc = CurrentDisc(p);
  const int count = static_cast<int>(disc.tracks.size());
  Place from;
  {
    std::lock_guard lock(p.mutex);
    from = CurrentPlaceLocked(p);
  }
  Place to{count + 1, 0};
  if ((flags & MCI_FROM) && !Decode(disc, device.timeFormat, params->dwFrom, &from)) return MCIERR_OUTOFRANGE;
  if ((flags & MCI_TO) && !Decode(disc, device.timeFormat, params->dwTo, &to)) return MCIERR_OUTOFRANGE;
  // All arguments are checked before the player is touched, so a refused command leaves running
  // music alone. Equal places pass and play nothing.
  if (Before(to, from)) return MCIERR_OUTOFRANGE;
  if (!HoldOutput(p)) return MCIERR_HARDWARE;
  // Held to the end, so that Pump can't run between the flush and the new places.
  std::lock_guard lock(p.mutex);
  FlushLocked(p);
  p.end = to;
  p.position = from;
  p.decode = from;
  p.decodeDone = false;
  p.paused = false;
  // False when no audio lies between the two places, for instance on a disc with only the data
  // track; the command still succeeds.
  p.playing = SeekAudioLocked(p, from);
  if (!p.playing) p.decodeDone = true;
  return 0;
}

// Pause and stop both give up the output and keep the place; they differ only in the mode that
// Status reports afterwards.
MCIERROR Stop(bool pause) {
  Player& p = P();
  Place at;
  {
    std::lock_guard lock(p.mutex);
    at = CurrentPlaceLocked(p);
    bool wasPlaying = p.playing;
    // Must be read before DropOutput clears playing. A pause with nothing playing reports the mode
    // as stopped.
    p.paused = pause && wasPlaying;
  }
  DropOutput(p);
  std::lock_guard lock(p.mutex);
  // Written last, because Pump or the teardown may have run since the place was read, and the
  // place inside the chunk would be lost.
  p.position = at;
  return 0;
}

MCIERROR Seek(Device& device, DWORD flags, MCI_SEEK_PARMS* params) {
  Player& p = P();
  const Disc& disc = CurrentDisc(p);
  Place to{1, 0};
  if (flags & MCI_TO) {
    if (!params) return MCIERR_MISSING_PARAMETER;
    if (!Decode(disc, device.timeFormat, params->dwTo, &to)) return MCIERR_OUTOFRANGE;
  }
  // Only after the target is known to be valid, so a refused seek doesn't interrupt play. The next
  // Play without MCI_FROM starts at the target.
  DropOutput(p);
  std::lock_guard lock(p.mutex);
  p.paused = false;
  p.position = to;
  return 0;
}

}  // namespace

MCIERROR mciSendCommand(MCIDEVICEID id, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  Player& p = P();
  std::lock_guard command(p.commandMutex);
  const DWORD f = static_cast<DWORD>(flags);
  // Handled before the lookup, since there is no device yet; the same goes for closing all
  // devices, whose id is not in the map.
  if (message == MCI_OPEN) return Open(f, reinterpret_cast<MCI_OPEN_PARMS*>(parameters));
  if (message == MCI_CLOSE && id == MCI_ALL_DEVICE_ID) {
    Devices().clear();  // the player plays on
    return 0;
  }
  auto it = Devices().find(id);
  if (it == Devices().end()) return MCIERR_INVALID_DEVICE_ID;
  // Stays valid through the command: the command lock keeps other threads from changing the map.
  Device& device = it->second;
  switch (message) {
    case MCI_CLOSE:
      Devices().erase(it);
      return 0;
    case MCI_SET: {
      auto* params = reinterpret_cast<MCI_SET_PARMS*>(parameters);
      if (f & MCI_SET_TIME_FORMAT) {
        if (!params) return MCIERR_MISSING_PARAMETER;
        DWORD format = params->dwTimeFormat;
        if (format != MCI_FORMAT_MILLISECONDS && format != MCI_FORMAT_MSF && format != MCI_FORMAT_TMSF) {
          return MCIERR_BAD_TIME_FORMAT;
        }
        device.timeFormat = format;
      }
      return 0;
    }
    case MCI_STATUS:
      return Status(device, f, reinterpret_cast<MCI_STATUS_PARMS*>(parameters));
    case MCI_PLAY:
      return Play(device, f, reinterpret_cast<MCI_PLAY_PARMS*>(parameters));
    case MCI_STOP:
      return Stop(false);
    case MCI_PAUSE:
      return Stop(true);
    case MCI_SEEK:
      return Seek(device, f, reinterpret_cast<MCI_SEEK_PARMS*>(parameters));
    default:
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

// Returns 0 for an unknown code, yet still writes a text with its number. snprintf cuts long
// messages to `size` and ends them with a null character.
BOOL mciGetErrorString(MCIERROR error, char* text, UINT size) {
  if (!text || size == 0) return 0;
  const char* message = nullptr;
  switch (error) {
    case 0:
      message = "The specified command was carried out.";
      break;
    case MCIERR_INVALID_DEVICE_ID:
      message = "Invalid device ID.";
      break;
    case MCIERR_UNRECOGNIZED_COMMAND:
      message = "The driver cannot recognize the specified command.";
      break;
    case MCIERR_HARDWARE:
      message = "There is a problem with your media device.";
      break;
    case MCIERR_INVALID_DEVICE_NAME:
      message = "The specified device is not open or is not recognized.";
      break;
    case MCIERR_MISSING_PARAMETER:
      message = "The specified command requires a parameter.";
      break;
    case MCIERR_UNSUPPORTED_FUNCTION:
      message = "The device cannot carry out the specified command.";
      break;
    case MCIERR_DEVICE_NOT_READY:
      message = "The device is not ready.";
      break;
    case MCIERR_OUTOFRANGE:
      message = "The specified parameter is out of range.";
      break;
    case MCIERR_FLAGS_NOT_COMPATIBLE:
      message = "The specified parameters cannot be used together.";
      break;
    case MCIERR_DUPLICATE_ALIAS:
      message = "The specified alias is already in use.";
      break;
    case MCIERR_BAD_TIME_FORMAT:
      message = "The specified time format is invalid.";
      break;
    default:
      break;
  }
  if (!message) {
    std::snprintf(text, size, "Unknown MCI error %u.", error);
    return 0;
  }
  std::snprintf(text, size, "%s", message);
  return 1;
}

}  // namespace winmm
