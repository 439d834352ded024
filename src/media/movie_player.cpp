/*
 * Plays a .vms movie by streaming it from the open file under a multimedia timer. Start checks the
 * file, loads the first picture, fills the sound ring's lead and sets the timer last. Until the
 * movie finishes, a timer pass tops up the ring, works out the current frame from the bytes played
 * (or from the pass count without sound) and, when the frame has changed, reads its chunk into one
 * of two buffers. The main thread takes the published buffer through DecodeFrame and decodes it
 * into a texture. Both threads claim buffers through the atomic handover word, and Stop ends the
 * timer before anything is freed.
 */
#include "media/movie_player.h"

#include <algorithm>
#include <cstring>

#include "core/report.h"
#include "engine/e3d_device.h"
#include "media/adpcm.h"
#include "media/media_services.h"
#include "media/sound_device.h"
#include "media/sound_interface.h"
#include "media/vision_picture.h"
#include "platform/win32/file.h"
#include "platform/winmm/winmm.h"

using namespace dsound8;

// One ring for the whole program: InitVisionSound releases the previous one first, so only one
// movie at a time can have sound.
cMovieSoundRing gMovieSound;

namespace {

bool SoundDeviceOpen() {
  return gSoundInterface.hardwareOn != 0 && gSoundInterface.device != nullptr &&
         gSoundInterface.device->device != nullptr;
}

// A wrong width and too many frames have their own messages in Start, which tests them before
// CheckVmsHeader, so they need no case here.
const char* ErrorText(VmsError e) {
  switch (e) {
    case VmsError::kTooFewFrames: return "has no frames";
    case VmsError::kFrameRate: return "has a frame rate out of range";
    case VmsError::kChunkSize:
    case VmsError::kChunkTooLarge: return "has chunks of a size out of range";
    case VmsError::kTable: return "has a frame table outside the file";
    case VmsError::kSound: return "has a sound track that cannot be played";
    default: return "is damaged";
  }
}

}  // namespace

int InitVisionSound(float fps, int rate, int bits, int channels) {
  ReleaseVisionSound();
  if (!SoundDeviceOpen()) return 0;
  cSoundDevice& device = *gSoundInterface.device;
  device.SetPrimaryFormat(DWORD(channels), DWORD(rate), DWORD(bits));
  VmsHeader h;
  h.fps = fps, h.rate = rate, h.bits = bits, h.channels = channels;
  const DWORD align = DWORD(channels * (bits / 8));
  // Rounded down to whole samples across all channels, or a chunk border would split one. At 22050
  // Hz 16-bit stereo and 12 fps, 7350 bytes become 7348. The division needs at least one channel
  // and 8 bits, which CheckVmsHeader ensures for a movie.
  const DWORD chunk = VmsChunkPcmBytes(h) / align * align;
  if (chunk == 0) return ErrorDialog("Unable to create Secondary Sound Buffer"), 0;
  WAVEFORMATEX format{WAVE_FORMAT_PCM, WORD(channels), DWORD(rate), DWORD(rate) * align, WORD(align), WORD(bits), 0};
  // The play cursor is the movie's clock in WriteSound, hence the flag for its accurate position.
  // Global focus keeps the ring audible when another window is in front.
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS,
                    chunk * kMovieRingChunks, 0, &format, {}};
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(device.device->CreateSoundBuffer(&desc, &buffer, nullptr)) || buffer == nullptr) {
    ErrorDialog("Unable to create Secondary Sound Buffer");
    return 0;
  }
  gMovieSound = {buffer, 0, chunk, chunk * kMovieRingChunks};
  return 1;
}

// Does nothing without a ring, so it can be called repeatedly. The timer must have ended first,
// because WriteSound uses this buffer without a lock.
void ReleaseVisionSound() {
  if (gMovieSound.buffer == nullptr) return;
  gMovieSound.buffer->Stop();
  if (SoundDeviceOpen()) gSoundInterface.device->SetPrimaryFormat(2, 22050, 16);
  gMovieSound.buffer->Release();
  gMovieSound = {};
}

cVisionFMV::cVisionFMV() {
  texture256.name = "VideoRender";
  texture256.width = 256;
  texture512.name = "VideoRender512";
  texture512.width = 512;
}

// The timer holds a raw pointer to this object, so it has to be stopped before the object goes
// away.
cVisionFMV::~cVisionFMV() { Stop(); }

namespace {

// Textured and alpha-blended, as CreateMat's mode 4: the screen fades the
// picture by its colour, the menu by its alpha.
constexpr std::uint32_t kVideoMaterialFlags = 0x8026;

// The material keeps a pointer to the texture's own `ref`, so the cVideoTexture must stay where it
// is while the material is in use.
void MakeMaterial(cVideoTexture& t) {
  t.material = E3D_material{};
  t.material.flags = kVideoMaterialFlags;
  t.material.stage_count = 1;
  t.material.stage_textures[0] = &t.ref;
  t.material.stage_flags[0] = 1;
  t.material.name = t.name;
}

}  // namespace

int cVisionFMV::CreateTextures() {
  allow512 = 0;
  texture256.registered = texture512.registered = false;
  // The engine's limit: the device's, lowered by the texture-size option.
  int maxWidth = gE3D.device_max_texture_size;
  // An option of 0 or less sets no limit, and an unknown device limit gives way to the option.
  // With a device limit of 2048 and an option of 256 the result is 256, and no 512 texture is
  // made.
  if (gE3D.max_texture_size > 0 && (maxWidth <= 0 || gE3D.max_texture_size < maxWidth)) maxWidth = gE3D.max_texture_size;
  if (maxWidth >= 512) {
    if (E3D_add_user_texture_dynamic(&texture512.ref, 512, 512) != 0) {
      ErrorDialog("E3D_add_user_texture_dynamic: Error 512x512");
      return 0;
    }
    texture512.registered = true;
    MakeMaterial(texture512);
    allow512 = 1;
  }
  if (E3D_add_user_texture_dynamic(&texture256.ref, 256, 256) != 0) {
    ErrorDialog("E3D_add_user_texture_dynamic: Error 256x256");
    return 0;
  }
  texture256.registered = true;
  MakeMaterial(texture256);
  return 1;
}

// Moves the file's single read position, so two threads must not call it at once: Start uses it
// before the timer exists, afterwards only the timer does. A short read counts as a failure.
bool cVisionFMV::ReadAt(std::int64_t offset, void* destination, std::size_t bytes) {
  if (win32::SetFilePointer(file, win32::LONG(offset), nullptr, win32::FILE_BEGIN) == win32::INVALID_SET_FILE_POINTER)
    return false;
  win32::DWORD read = 0;
  return win32::ReadFile(file, destination, win32::DWORD(bytes), &read, nullptr) && read == bytes;
}

int cVisionFMV::Start(const char* name, int flags) {
  if (!stopped.load()) {
    ErrorDialog("cVisionFMV::Start:: Video %s not stopped", name);
    return 0;
  }
  playFlags = flags;
  fileName = name ? name : "";
  if (!SoundDeviceOpen()) playFlags &= ~kMovieSound;
  file = win32::CreateFile(fileName.c_str(), win32::GENERIC_READ, win32::FILE_SHARE_READ, nullptr,
                           win32::OPEN_EXISTING, 0, nullptr);
  if (file == win32::INVALID_HANDLE_VALUE) {
    ErrorDialog("CreateFile:: Error opening Video %s", fileName.c_str());
    return 0;
  }
  std::uint8_t bytes[kVmsHeaderSize];
  win32::DWORD read = 0;
  if (!win32::ReadFile(file, bytes, sizeof bytes, &read, nullptr) || !ParseVmsHeader({bytes, read}, &header)) {
    ErrorDialog("ReadFile:: Error reading Header of Video %s", fileName.c_str());
    return Release(), 0;
  }
  if (header.width == 256) current = &texture256;
  else if (header.width == 512) current = allow512 ? &texture512 : nullptr;
  else {
    ErrorDialog("ReadFile:: Video must be either 256 or 512 width (%s)", fileName.c_str());
    return Release(), 0;
  }
  if (header.frameCount >= kVmsMaxFrames) {
    ErrorDialog("ReadFile:: Video %s has to many frames %ld)", fileName.c_str(), long(header.frameCount));
    return Release(), 0;
  }
  if (const VmsError e = CheckVmsHeader(header); e != VmsError::kNone) {
    ErrorDialog("ReadFile:: Video %s %s", fileName.c_str(), ErrorText(e));
    return Release(), 0;
  }
  // CheckVmsHeader has limited the count to 2 to 49999, so the table is at most 199996 bytes.
  std::vector<std::uint8_t> table(std::size_t(header.frameCount) * kVmsOffsetSize);
  if (!ReadAt(kVmsTableOffset, table.data(), table.size())) {
    ErrorDialog("ReadFile:: Error reading Frames of Video %s", fileName.c_str());
    return Release(), 0;
  }
  offsets = ParseVmsOffsets(table, header.frameCount);
  if (const VmsError e = CheckVmsOffsets(header, offsets, win32::GetFileSize(file, nullptr)); e != VmsError::kNone) {
    ErrorDialog("ReadFile:: Video %s %s", fileName.c_str(), ErrorText(e));
    return Release(), 0;
  }
  // The largest chunk with the slack the bit reader may look past the picture's end.
  for (auto& b : buffers) b.assign(std::size_t(header.largestChunk) + 16, 0);
  audio.assign(std::size_t(header.audioBytes), 0);
  handover.store(0);
  bufferFrame[0] = bufferFrame[1] = -1;
  decodedFrame = -1;
  // frameIndex survives Stop, which lets a movie resume where it was. The clamp keeps the index
  // valid when the file opened now has fewer chunks.
  const int start = (playFlags & kMovieContinue) ? std::clamp(frameIndex.load(), 0, Chunks() - 1) : 0;
  frameIndex.store(start);
  firstFrame = start;
  finished.store(0);
  readFailed = false;
  shownFrame = -1;
  timerPasses.store(0);
  soundChunks.store(0);
  playedBytes = 0;
  lastPlay = 0;
  // Stop returns at once while `stopped` is set, so the error paths above call Release themselves;
  // from here on Stop does the cleanup.
  stopped.store(0);

  _init_vision(kVisionModeFast | kVisionModeRgb565);
  withSound = false;
  if ((playFlags & kMovieSound) && header.hasSound) {
    _init_audio_decoder();
    if (!InitVisionSound(header.fps, header.rate, header.bits, header.channels)) {
      ErrorDialog("InitVisionSound:: Error %s", fileName.c_str());
      return 0;
    }
    withSound = true;
    pcm.assign(std::size_t(header.samplesPerChunk) * std::size_t(header.channels), 0);
    ringChunk.assign(gMovieSound.chunkSize, 0);
  } else {
    playFlags &= ~kMovieSound;
  }
  // The first picture is ready at once, and the ring holds its lead before it plays.
  LoadPicture(start);
  if (withSound) {
    WriteSound();
    gMovieSound.buffer->SetCurrentPosition(0);
    if (gMovieSound.buffer->Play(0, 0, DSBPLAY_LOOPING) == DSERR_BUFFERLOST && SUCCEEDED(gMovieSound.buffer->Restore()))
      gMovieSound.buffer->Play(0, 0, DSBPLAY_LOOPING);
  }
  // Set last, because the callback runs on another thread and uses the file, the buffers and the
  // ring prepared above.
  timerId = winmm::timeSetEvent(winmm::UINT(VmsTimerPeriod(header.fps)), 0, TimerCallback,
                                reinterpret_cast<winmm::DWORD_PTR>(this), winmm::TIME_PERIODIC);
  return 1;
}

void cVisionFMV::TimerCallback(winmm::UINT, winmm::UINT, winmm::DWORD_PTR user, winmm::DWORD_PTR, winmm::DWORD_PTR) {
  reinterpret_cast<cVisionFMV*>(user)->TimerProcedure();
}

// Reads a chunk into the buffer that is neither published nor being decoded, then publishes it in
// place of the older one. Handover stores buffer numbers plus one, so 0 means none. With buffer 0
// held and buffer 1 published nothing is free; the call returns true but leaves shownFrame alone,
// so the next timer pass tries again.
bool cVisionFMV::LoadPicture(int frame) {
  if (readFailed) return false;
  const std::uint32_t state = handover.load(std::memory_order_acquire);
  const int published = int(state & kPublishedMask) - 1, held = int(state >> kHeldShift) - 1;
  int fill = -1;
  for (int b = 0; b < 2 && fill < 0; ++b)
    if (b != published && b != held) fill = b;
  if (fill < 0) return true;  // the main thread is behind: this picture is dropped
  const std::size_t bytes = std::size_t(offsets[std::size_t(frame) + 1] - offsets[std::size_t(frame)]);
  if (!ReadAt(offsets[std::size_t(frame)], buffers[fill].data(), bytes)) {
    readFailed = true;
    return false;
  }
  bufferFrame[fill] = frame;
  bufferBytes[fill] = bytes;
  // The main thread only ever takes the published buffer, never `fill`, so
  // only the published bits can have changed since the load above.
  std::uint32_t expected = handover.load(std::memory_order_relaxed);
  // Only the published bits are replaced and the held bits carried over. The release order makes
  // the buffer's contents visible to the thread that takes it.
  while (!handover.compare_exchange_weak(expected, (expected & ~kPublishedMask) | std::uint32_t(fill + 1),
                                         std::memory_order_release, std::memory_order_relaxed)) {
  }
  shownFrame = frame;
  return true;
}

void cVisionFMV::WriteSound() {
  IDirectSoundBuffer* ring = gMovieSound.buffer;
  const DWORD chunk = gMovieSound.chunkSize;
  DWORD play = 0;
  if (FAILED(ring->GetCurrentPosition(&play, nullptr))) play = lastPlay;
  // Adds the cursor's advance since the last call, across the ring's end too: in a ring of 8000
  // bytes, going from 7000 to 1000 gives (1000 + 8000 - 7000) % 8000 = 2000. This holds only if
  // less than a full lap passes between calls, as a whole lap counts as 0.
  playedBytes += (play + gMovieSound.ringSize - lastPlay) % gMovieSound.ringSize;
  lastPlay = play;
  const std::int64_t heard = std::int64_t(playedBytes / chunk);
  std::int64_t written = soundChunks.load();
  // A stalled timer let the cursor pass what was written: skip to the cursor.
  if (written < heard) written = heard;
  const int channels = header.channels;
  for (; written < heard + kMovieLeadChunks; ++written) {
    // Silence is the default: it goes into the ring after the movie's last chunk or a failed read,
    // so old sound is not repeated there.
    std::fill(ringChunk.begin(), ringChunk.end(), 0);
    std::int64_t movieChunk = firstFrame + written;
    // With 10 chunks, a start at frame 8 and 5 chunks written, 13 % 10 continues with chunk 3.
    if (playFlags & kMovieLoop) movieChunk %= Chunks();
    if (movieChunk < Chunks() && !readFailed) {
      if (!ReadAt(offsets[std::size_t(movieChunk)], audio.data(), audio.size())) {
        readFailed = true;
      } else {
        // Never more samples than the ring's chunk holds, whatever the header says.
        const int n = std::min(header.samplesPerChunk, int(ringChunk.size() / (2 * std::size_t(channels))));
        DecompressAudio(audio, pcm, channels, n);
        std::memcpy(ringChunk.data(), pcm.data(), std::size_t(n) * 2 * std::size_t(channels));
      }
    }
    void *part1 = nullptr, *part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    // DirectSound hands back a second part when the locked range runs past the ring's end.
    HRESULT r = ring->Lock(gMovieSound.writeOffset, chunk, &part1, &bytes1, &part2, &bytes2, 0);
    if (r == DSERR_BUFFERLOST && SUCCEEDED(ring->Restore()))
      r = ring->Lock(gMovieSound.writeOffset, chunk, &part1, &bytes1, &part2, &bytes2, 0);
    if (SUCCEEDED(r)) {
      const DWORD first = std::min<DWORD>(bytes1, chunk), second = std::min<DWORD>(bytes2, chunk - first);
      if (part1) std::memcpy(part1, ringChunk.data(), first);
      if (part2) std::memcpy(part2, ringChunk.data() + first, second);
      ring->Unlock(part1, bytes1, part2, bytes2);
    }
    gMovieSound.writeOffset = (gMovieSound.writeOffset + chunk) % gMovieSound.ringSize;
  }
  soundChunks.store(int(written));
}

void cVisionFMV::TimerProcedure() {
  timerPasses.fetch_add(1);
  if (finished.load()) return;
  const int chunks = Chunks();
  std::int64_t position;  // chunks since the start of playing
  if (withSound) {
    // Must come before the position is read, since it brings playedBytes up to date. Pictures thus
    // follow the sound actually played, and a late timer skips frames instead of drifting.
    WriteSound();
    position = std::int64_t(playedBytes / gMovieSound.chunkSize);
  } else {
    // Without sound each pass counts as one frame, so the timer's period alone sets the speed.
    position = timerPasses.load();
  }
  std::int64_t frame = firstFrame + position;
  const bool loop = (playFlags & kMovieLoop) != 0;
  if (!loop && frame >= chunks) {
    // The last picture has been shown for its time (and, with sound, heard).
    if (shownFrame == chunks - 1 || readFailed) finished.store(1);
    frame = chunks - 1;
  }
  if (loop) frame %= chunks;
  frameIndex.store(int(frame));
  if (frame != shownFrame) LoadPicture(int(frame));
}

// Returns the decoded frame's number, or -1 when no new picture waits. It must run on the thread
// that calls Stop, because `stopped` is tested only once and Stop frees the buffers.
int cVisionFMV::DecodeFrameInto(void* destination, std::size_t bytes, int rowPixels) {
  if (stopped.load()) return -1;
  std::uint32_t state = handover.load(std::memory_order_relaxed);
  int taken;
  do {
    taken = int(state & kPublishedMask) - 1;
    if (taken < 0) return -1;
  } while (!handover.compare_exchange_weak(state, std::uint32_t(taken + 1) << kHeldShift, std::memory_order_acquire,
                                           std::memory_order_relaxed));
  // Cannot go below zero, as CheckVmsOffsets refuses chunks smaller than the sound block.
  const std::size_t size = bufferBytes[taken] - std::size_t(header.audioBytes);
  if (destination != nullptr)
    VisionDecode(buffers[taken].data() + header.audioBytes, size, destination, bytes, rowPixels);
  const int frame = bufferFrame[taken];
  // Clears only the held bits, so a picture published during decoding is kept. The frame number is
  // read before this, because the timer may refill the buffer straight afterwards.
  handover.fetch_and(kPublishedMask, std::memory_order_release);
  return frame;
}

// Returns 0 only when the texture cannot be locked; the picture then stays published and the next
// call can take it. Having nothing new to show counts as success.
int cVisionFMV::DecodeFrame() {
  if (stopped.load() || !PictureReady()) return 1;
  if (current == nullptr) {
    DecodeFrameInto(nullptr, 0, 0);  // a movie too wide for the device: sound only
    return 1;
  }
  E3D_locked_texture locked;
  if (E3D_lock_texture_surface(&current->ref, &locked) != 0) return 0;
  // The pitch is in bytes and a pixel has 16 bits, so a pitch of 1024 is 512 pixels.
  const int rowPixels = locked.pitch / 2;
  const int frame = DecodeFrameInto(locked.bits, std::size_t(locked.pitch) * std::size_t(locked.height), rowPixels);
  if (frame >= 0) decodedFrame = frame;
  E3D_unlock_texture_surface(&current->ref);
  return 1;
}

// Call it only when no timer is running, as the timer reads the file and these buffers. Swapping
// with an empty vector gives the memory back, which clear() would not.
void cVisionFMV::Release() {
  if (file != win32::INVALID_HANDLE_VALUE) win32::CloseHandle(file);
  file = win32::INVALID_HANDLE_VALUE;
  for (auto& b : buffers) std::vector<std::uint8_t>().swap(b);
  std::vector<std::int32_t>().swap(offsets);
  handover.store(0);
}

void cVisionFMV::Stop() {
  if (stopped.load()) return;
  // The timer goes first: timeKillEvent returns once its procedure has ended.
  if (timerId != 0) winmm::timeKillEvent(timerId);
  timerId = 0;
  stopped.store(1);
  // Follows the timer's end, because a pass still running would write into the released ring.
  if (withSound) ReleaseVisionSound();
  withSound = false;
  Release();
}
