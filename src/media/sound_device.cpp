// The device, the buffer sets and the stream ring. Buffers are released by
// their set, the set by its owner; the device only makes them.
#include "media/sound_device.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/crt.h"
#include "platform/win32/time.h"

using namespace dsound8;

namespace {

// A device without the focus can keep answering "lost" for a while; after
// two seconds the buffer is given up for this call.
constexpr int kRestoreAttempts = 200;
// The sleep runs on the calling thread, so playing or refilling a lost buffer can hold its caller
// for about 200 x 10 ms before the loss is reported.
constexpr DWORD kRestoreWaitMs = 10;

// CreateStream adds these to the caller's flags. Without the first the buffer offers no
// notification interface; the second makes GetCurrentPosition report the play cursor precisely,
// which the refill's arithmetic relies on.
constexpr DWORD kStreamFlags = DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2;

// 8-bit PCM is unsigned with its rest level at 128, wider PCM is signed and rests at 0. A missing
// format is treated like the signed case.
void FillSilence(void* at, DWORD bytes, const WAVEFORMATEX* format) {
  std::memset(at, format != nullptr && format->wBitsPerSample == 8 ? 128 : 0, bytes);
}

// Fields not named here stay zero, as DirectSound demands of the reserved one. A primary buffer
// has to be described with 0 bytes and a null format, which is why both are parameters.
DSBUFFERDESC Description(DWORD flags, DWORD bytes, WAVEFORMATEX* format, const GUID& algorithm) {
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = flags;
  desc.dwBufferBytes = bytes;
  desc.lpwfxFormat = format;
  desc.guid3DAlgorithm = algorithm;
  return desc;
}

}  // namespace

// ---- cSoundBuffers

cSoundBuffers::cSoundBuffers(std::vector<IDirectSoundBuffer*> made, DWORD size,
                             std::unique_ptr<cWaveReader> r)
    : buffers(std::move(made)), bufferSize(size), reader(std::move(r)) {
  // Duplicates share the sound memory of the first buffer, so this one write gives all of them the
  // wave.
  if (!buffers.empty()) FillBufferWithSound(buffers[0], false);
  RewindAll();
}

// The 3D interfaces handed out by Get3DBufferInterface carry references of their own and are not
// released here.
cSoundBuffers::~cSoundBuffers() {
  for (IDirectSoundBuffer* b : buffers)
    if (b != nullptr) b->Release();
}

// The return value 0 covers both "was not lost" and "could not be restored"; a caller that has to
// tell them apart passes result and tests it. A null buffer or an unreadable status gives 0 with
// DS_OK. After a 1 the memory holds no valid sound, so the caller must write it again before
// playing.
int cSoundBuffers::RestoreLost(IDirectSoundBuffer* buffer, HRESULT* result) {
  if (result) *result = DS_OK;
  DWORD status = 0;
  if (buffer == nullptr || FAILED(buffer->GetStatus(&status)) || (status & DSBSTATUS_BUFFERLOST) == 0)
    return 0;
  HRESULT hr = DSERR_BUFFERLOST;
  for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
    hr = buffer->Restore();
    // Only "still lost" is worth another try: success and every other error end the loop at once.
    if (hr != DSERR_BUFFERLOST) break;
    win32::Sleep(kRestoreWaitMs);
  }
  if (result) *result = hr;
  return SUCCEEDED(hr) ? 1 : 0;
}

// Locking the whole buffer from offset 0 cannot wrap, so all bytes arrive in part1 and only that
// part is written. The reader is left just behind the last byte copied, and a stream's refill goes
// on from there.
HRESULT cSoundBuffers::FillBufferWithSound(IDirectSoundBuffer* buffer, bool repeatIfLarger) {
  if (buffer == nullptr || !reader) return CO_E_NOTINITIALIZED;
  HRESULT restored = DS_OK;
  RestoreLost(buffer, &restored);
  if (FAILED(restored)) return restored;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  HRESULT hr = buffer->Lock(0, bufferSize, &part1, &bytes1, &part2, &bytes2, 0);
  if (FAILED(hr)) return hr;
  auto* at = static_cast<std::uint8_t*>(part1);
  // The reader keeps its position between calls, so without this a second fill would begin in the
  // middle or at the end of the wave.
  reader->Rewind();
  DWORD filled = 0;
  reader->Read(at, bytes1, &filled);
  // A 100-byte wave in a 250-byte buffer is read as 100, 100 and 50 bytes. Both this test and the
  // one for more == 0 stop a reader that delivers nothing from looping forever.
  if (filled > 0 && repeatIfLarger) {
    while (filled < bytes1) {
      reader->Rewind();
      DWORD more = 0;
      reader->Read(at + filled, bytes1 - filled, &more);
      if (more == 0) break;
      filled += more;
    }
  }
  if (filled < bytes1) FillSilence(at + filled, bytes1 - filled, reader->format);
  // Unlock needs the very pointers and sizes that Lock returned, so part1 and bytes1 must stay
  // unchanged above; at is the working copy.
  return buffer->Unlock(part1, bytes1, part2, bytes2);
}

// Three cases meet here: a restored buffer is filled again before it plays, one that stays lost
// returns its error, and one that was not lost plays on from its present position.
HRESULT cSoundBuffers::PlayAt(IDirectSoundBuffer* buffer, DWORD priority, DWORD flags) {
  HRESULT restored = DS_OK;
  if (RestoreLost(buffer, &restored)) {
    HRESULT hr = FillBufferWithSound(buffer, false);
    if (FAILED(hr)) return hr;
    // This moves the cursor of every buffer in the set, including duplicates that are playing.
    RewindAll();
  } else if (FAILED(restored)) {
    return restored;
  }
  // The first argument is reserved by DirectSound and must be 0.
  return buffer->Play(0, priority, flags);
}

// A free buffer is not rewound here: one halted by Stop continues where it stopped, unless
// RewindAll came in between.
HRESULT cSoundBuffers::PlayFree(DWORD priority, DWORD flags) {
  if (buffers.empty()) return CO_E_NOTINITIALIZED;
  IDirectSoundBuffer* chosen = nullptr;
  for (IDirectSoundBuffer* b : buffers) {
    DWORD status = 0;
    // A buffer whose status cannot be read does not count as free.
    if (b != nullptr && SUCCEEDED(b->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) == 0) {
      chosen = b;
      break;
    }
  }
  if (chosen == nullptr) {
    // Every buffer plays: one of them starts the wave again.
    chosen = buffers[std::size_t(crt::rand()) % buffers.size()];
    if (chosen == nullptr) return E_FAIL;
    // Play on a buffer that is already playing does not restart it, so the cursor has to be moved
    // by hand or the request would not be heard.
    chosen->SetCurrentPosition(0);
  }
  return PlayAt(chosen, priority, flags);
}

HRESULT cSoundBuffers::PlayBuffer(int index, DWORD priority, DWORD flags) {
  IDirectSoundBuffer* b = GetBuffer(index);
  if (b == nullptr) return E_FAIL;
  return PlayAt(b, priority, flags);
}

// The codes are ORed together. Failures have the sign bit set, so one failing buffer makes the
// total negative, but the mixed value need not be a real code: test it with FAILED only. RewindAll
// works the same way.
HRESULT cSoundBuffers::StopAll() {
  if (buffers.empty()) return CO_E_NOTINITIALIZED;
  HRESULT hr = DS_OK;
  for (IDirectSoundBuffer* b : buffers)
    if (b != nullptr) hr |= b->Stop();
  return hr;
}

HRESULT cSoundBuffers::StopBuffer(int index) {
  IDirectSoundBuffer* b = GetBuffer(index);
  return b == nullptr ? E_FAIL : b->Stop();
}

HRESULT cSoundBuffers::RewindAll() {
  if (buffers.empty()) return CO_E_NOTINITIALIZED;
  HRESULT hr = DS_OK;
  for (IDirectSoundBuffer* b : buffers)
    if (b != nullptr) hr |= b->SetCurrentPosition(0);
  return hr;
}

int cSoundBuffers::IsAnyPlaying() {
  for (int i = 0; i < count(); ++i)
    if (IsBufferPlaying(i)) return 1;
  return 0;
}

int cSoundBuffers::IsBufferPlaying(int index) {
  IDirectSoundBuffer* b = GetBuffer(index);
  DWORD status = 0;
  if (b == nullptr || FAILED(b->GetStatus(&status))) return 0;
  return (status & DSBSTATUS_PLAYING) != 0 ? 1 : 0;
}

// The pointer is borrowed: no reference is added, so the caller must not release it. An index
// outside 0 to count() - 1 gives null, which the methods taking an index turn into a failure or a
// 0.
IDirectSoundBuffer* cSoundBuffers::GetBuffer(int index) {
  if (index < 0 || index >= count()) return nullptr;
  return buffers[std::size_t(index)];
}

// The caller releases the interface. The query succeeds only for buffers created with
// DSBCAPS_CTRL3D.
HRESULT cSoundBuffers::Get3DBufferInterface(int index, IDirectSound3DBuffer** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  IDirectSoundBuffer* b = GetBuffer(index);
  if (b == nullptr) return E_FAIL;
  return b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(out));
}

// ---- cStreamBuffer

cStreamBuffer::cStreamBuffer(IDirectSoundBuffer* buffer, DWORD notifyCount, DWORD size,
                             std::unique_ptr<cWaveReader> r)
    : cSoundBuffers({buffer}, notifyCount * size, std::move(r)), notifySize(size) {}

cStreamBuffer::~cStreamBuffer() = default;

// Each call replaces one chunk, the one at nextWriteOffset, with the next bytes of the wave. The
// offset moves on only at the very end, so a call that returns early leaves the same chunk for the
// next event.
HRESULT cStreamBuffer::HandleWaveStreamNotification(bool loop) {
  IDirectSoundBuffer* buffer = GetBuffer(0);
  if (buffer == nullptr || !reader) return CO_E_NOTINITIALIZED;
  // A restored ring has lost all its chunks, so the whole of it is written again from the start of
  // the wave.
  if (RestoreLost(buffer)) return FillBufferWithSound(buffer, false);
  // The chunk under the play cursor has not been played: this is an event
  // left over from before a restart, and the chunk keeps its sound.
  DWORD cursor = 0;
  // With notifySize 4000 and nextWriteOffset 8000, a cursor at 9500 ends the call, while one at
  // 12010 lets the chunk be refilled. If the cursor cannot be read, the refill goes ahead.
  if (SUCCEEDED(buffer->GetCurrentPosition(&cursor, nullptr)) && cursor >= nextWriteOffset &&
      cursor < nextWriteOffset + notifySize)
    return DS_OK;

  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  HRESULT hr = buffer->Lock(nextWriteOffset, notifySize, &part1, &bytes1, &part2, &bytes2, 0);
  if (FAILED(hr)) return hr;
  // The ring is a whole number of chunks and the offset moves by whole chunks, so a lock should
  // not wrap. If it does, both parts are unlocked before giving up.
  if (part2 != nullptr) {
    buffer->Unlock(part1, bytes1, part2, bytes2);
    return E_UNEXPECTED;
  }
  auto* at = static_cast<std::uint8_t*>(part1);
  if (fillWithSilence) {
    FillSilence(at, bytes1, reader->format);
  } else {
    DWORD filled = 0;
    reader->Read(at, bytes1, &filled);
    if (filled < bytes1) {
      if (loop) {
        // The loop may run more than once when the wave is shorter than the chunk: with 300 of
        // 1000 bytes filled and a 400-byte wave, it adds 400 and then 300.
        while (filled < bytes1) {
          reader->Rewind();
          DWORD more = 0;
          reader->Read(at + filled, bytes1 - filled, &more);
          if (more == 0) break;
          filled += more;
        }
        if (filled < bytes1) FillSilence(at + filled, bytes1 - filled, reader->format);
      } else {
        FillSilence(at + filled, bytes1 - filled, reader->format);
        // From now on each chunk is pure silence and the reader is left alone, until Reset clears
        // the flag.
        fillWithSilence = true;
      }
    }
  }
  hr = buffer->Unlock(part1, bytes1, nullptr, 0);
  if (FAILED(hr)) return hr;

  DWORD play = 0;
  hr = buffer->GetCurrentPosition(&play, nullptr);
  if (FAILED(hr)) return hr;
  // The cursor may have wrapped since the last call: in a ring of 16000 bytes, going from 15000 to
  // 1000 gives 16000 - 15000 + 1000 = 2000 bytes. This holds only while less than a full turn lies
  // between two calls.
  const DWORD played =
      play >= lastPlayPosition ? play - lastPlayPosition : bufferSize - lastPlayPosition + play;
  playProgress += played;
  lastPlayPosition = play;
  // Silence is written ahead of the play cursor: the wave has been heard
  // only once the cursor has passed all of it.
  if (fillWithSilence && playProgress >= reader->GetSize()) buffer->Stop();
  // After the last chunk the offset returns to the start: (12000 + 4000) % 16000 = 0.
  nextWriteOffset = (nextWriteOffset + notifySize) % bufferSize;
  return DS_OK;
}

// The counters and the reader go back to the start, but the ring itself is rewritten here only
// after a loss. Play is left to the caller.
HRESULT cStreamBuffer::Reset() {
  IDirectSoundBuffer* buffer = GetBuffer(0);
  if (buffer == nullptr || !reader) return CO_E_NOTINITIALIZED;
  lastPlayPosition = 0;
  playProgress = 0;
  nextWriteOffset = 0;
  fillWithSilence = false;
  if (RestoreLost(buffer)) {
    HRESULT hr = FillBufferWithSound(buffer, false);
    if (FAILED(hr)) return hr;
  }
  reader->Rewind();
  return buffer->SetCurrentPosition(0);
}

// ---- cSoundDevice

HRESULT cSoundDevice::Open(HWND window, DWORD cooperativeLevel, DWORD channels, DWORD rate, DWORD bits) {
  // Opening again must first give back the device held so far.
  Close();
  HRESULT hr = EAXDirectSoundCreate8(nullptr, &device, nullptr);
  if (FAILED(hr)) {
    device = nullptr;
    return hr;
  }
  // The level comes before the format, because DirectSound lets only callers with priority or more
  // set the primary format. If either is refused the device stays open, and only the returned code
  // tells.
  hr = device->SetCooperativeLevel(window, cooperativeLevel);
  if (FAILED(hr)) return hr;
  return SetPrimaryFormat(channels, rate, bits);
}

HRESULT cSoundDevice::SetPrimaryFormat(DWORD channels, DWORD rate, DWORD bits) {
  if (device == nullptr) return CO_E_NOTINITIALIZED;
  DSBUFFERDESC desc = Description(DSBCAPS_PRIMARYBUFFER, 0, nullptr, DS3DALG_DEFAULT);
  IDirectSoundBuffer* primary = nullptr;
  HRESULT hr = device->CreateSoundBuffer(&desc, &primary, nullptr);
  if (FAILED(hr)) return hr;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(channels);
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = WORD(bits);
  // For 16-bit stereo at 22050 Hz a block is 16 / 8 * 2 = 4 bytes, and a second takes 88200.
  format.nBlockAlign = WORD(bits / 8 * channels);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  hr = primary->SetFormat(&format);
  primary->Release();
  return hr;
}

HRESULT cSoundDevice::GetListener(IDirectSound3DListener** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (device == nullptr) return CO_E_NOTINITIALIZED;
  // The listener interface belongs to the primary buffer and exists only if that was asked for
  // with 3D control.
  DSBUFFERDESC desc = Description(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr, DS3DALG_DEFAULT);
  IDirectSoundBuffer* primary = nullptr;
  HRESULT hr = device->CreateSoundBuffer(&desc, &primary, nullptr);
  if (FAILED(hr)) return hr;
  hr = primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(out));
  // The listener holds its own reference, so this handle can go.
  primary->Release();
  return hr;
}

// The callers have checked device, out and count and opened the reader. The reader is owned here,
// so an early return closes it along with its object.
HRESULT cSoundDevice::CreateBuffers(std::unique_ptr<cSoundBuffers>* out, std::unique_ptr<cWaveReader> reader,
                                    DWORD flags, const GUID& algorithm, int count) {
  const DWORD size = reader->GetSize();
  if (size == 0) return E_FAIL;
  DSBUFFERDESC desc = Description(flags, size, reader->format, algorithm);
  std::vector<IDirectSoundBuffer*> made;
  // Until the set exists nobody else owns the handles, so a failed duplicate has to release those
  // made before it.
  auto release = [&made] {
    for (IDirectSoundBuffer* b : made) b->Release();
  };
  IDirectSoundBuffer* first = nullptr;
  const HRESULT created = device->CreateSoundBuffer(&desc, &first, nullptr);
  if (FAILED(created)) return created;
  made.push_back(first);
  for (int i = 1; i < count; ++i) {
    IDirectSoundBuffer* copy = nullptr;
    HRESULT hr = device->DuplicateSoundBuffer(first, &copy);
    if (FAILED(hr)) {
      release();
      return hr;
    }
    made.push_back(copy);
  }
  auto* set = new (std::nothrow) cSoundBuffers(std::move(made), size, std::move(reader));
  // When the allocation fails the constructor arguments are not evaluated, so made still holds the
  // buffers and release() finds them.
  if (set == nullptr) {
    release();
    return E_OUTOFMEMORY;
  }
  out->reset(set);
  // The first buffer's own code is returned instead of DS_OK, because DS_NO_VIRTUALIZATION is a
  // success the caller may want to see.
  return created;
}

HRESULT cSoundDevice::CreateFromFile(std::unique_ptr<cSoundBuffers>* out, const char* path, DWORD flags,
                                     const GUID& algorithm, int count) {
  if (path == nullptr || out == nullptr || count < 1) return E_INVALIDARG;
  if (device == nullptr) return CO_E_NOTINITIALIZED;
  auto reader = std::unique_ptr<cWaveReader>(new (std::nothrow) cWaveReader);
  if (!reader) return E_OUTOFMEMORY;
  HRESULT hr = reader->Open(path, cWaveReader::kModeRead);
  if (FAILED(hr)) return hr;
  return CreateBuffers(out, std::move(reader), flags, algorithm, count);
}

HRESULT cSoundDevice::CreateFromMemory(std::unique_ptr<cSoundBuffers>* out, const std::uint8_t* data,
                                       DWORD size, WAVEFORMATEX* format, DWORD flags, const GUID& algorithm,
                                       int count) {
  if (data == nullptr || format == nullptr || out == nullptr || count < 1) return E_INVALIDARG;
  if (device == nullptr) return CO_E_NOTINITIALIZED;
  auto reader = std::unique_ptr<cWaveReader>(new (std::nothrow) cWaveReader);
  if (!reader) return E_OUTOFMEMORY;
  // Apart from the source of the bytes this follows the same path as a file.
  HRESULT hr = reader->OpenMemory(data, size, format);
  if (FAILED(hr)) return hr;
  return CreateBuffers(out, std::move(reader), flags, algorithm, count);
}

HRESULT cSoundDevice::CreateStream(std::unique_ptr<cStreamBuffer>* out, const char* path, DWORD flags,
                                   const GUID& algorithm, DWORD notifyCount, DWORD notifySize, HANDLE event) {
  if (path == nullptr || out == nullptr || notifyCount == 0 || notifySize == 0 || event == nullptr)
    return E_INVALIDARG;
  if (device == nullptr) return CO_E_NOTINITIALIZED;
  auto reader = std::unique_ptr<cWaveReader>(new (std::nothrow) cWaveReader);
  if (!reader) return E_OUTOFMEMORY;
  HRESULT hr = reader->Open(path, cWaveReader::kModeRead);
  if (FAILED(hr)) return hr;
  DSBUFFERDESC desc = Description(flags | kStreamFlags, notifyCount * notifySize, reader->format, algorithm);
  IDirectSoundBuffer* buffer = nullptr;
  const HRESULT created = device->CreateSoundBuffer(&desc, &buffer, nullptr);
  if (FAILED(created)) return created;
  IDirectSoundNotify* notify = nullptr;
  hr = buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify));
  if (FAILED(hr)) {
    buffer->Release();
    return hr;
  }
  std::vector<DSBPOSITIONNOTIFY> positions(notifyCount);
  // Each position is the last byte of a chunk: 4 chunks of 4000 give 3999, 7999, 11999 and 15999.
  // They share one event, so the waiting thread learns that a chunk ended but not which;
  // nextWriteOffset keeps track of that.
  for (DWORD k = 0; k < notifyCount; ++k) positions[k] = {(k + 1) * notifySize - 1, event};
  // Positions can be set only while the buffer is stopped, which a new one is.
  hr = notify->SetNotificationPositions(notifyCount, positions.data());
  notify->Release();
  if (FAILED(hr)) {
    buffer->Release();
    return hr;
  }
  // The stream owns the buffer from here on; the exits above and the one below release it by hand.
  auto* stream = new (std::nothrow) cStreamBuffer(buffer, notifyCount, notifySize, std::move(reader));
  if (stream == nullptr) {
    buffer->Release();
    return E_OUTOFMEMORY;
  }
  out->reset(stream);
  return created;
}

// Clearing the pointer makes a second call harmless, such as the destructor's after an explicit
// Close.
void cSoundDevice::Close() {
  if (device != nullptr) device->Release();
  device = nullptr;
}
