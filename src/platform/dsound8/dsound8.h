#pragma once
// The DirectSound 8 interfaces the sound layer plays through, on OpenAL Soft.
// Objects are reference counted (Release frees them); QueryInterface hands out
// the other interfaces of the same object under the same count. Every call
// is safe from any thread.
//
// Game space is left-handed (X right, Y up, Z forward), as DirectSound's.
// Volumes are hundredths of a decibel (-10000 is silence); a pan is the
// attenuation of the opposite channel in hundredths of a decibel.
//
// Secondary buffers without DSBCAPS_CTRL3D are mixed by the stand-in itself
// (exact volume, pan and frequency, notifications at the play cursor); 3D
// buffers are OpenAL sources placed relative to the listener. A call that
// needs a control the buffer was not created with answers
// DSERR_CONTROLUNAVAIL (3D buffers have no pan; volume only when asked for).
#include "platform/dsound8/dsound8_types.h"

namespace dsound8 {

class IUnknown {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // E_NOINTERFACE (out set to null) for an interface the object lacks.
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IDirectSoundBuffer : public IUnknown {
 public:
  virtual HRESULT GetCaps(DSBCAPS* caps) = 0;  // caps->dwSize must be sizeof(DSBCAPS)
  // Byte offsets; write may be null.
  virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
  virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
  virtual HRESULT GetVolume(LONG* volume) = 0;
  virtual HRESULT GetPan(LONG* pan) = 0;
  virtual HRESULT GetFrequency(DWORD* hertz) = 0;
  virtual HRESULT GetStatus(DWORD* status) = 0;
  // A region that runs past the end comes back in two pieces (the second from
  // byte 0); bytes 0 with DSBLOCK_ENTIREBUFFER locks everything.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                       DWORD flags) = 0;
  virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
  // Plays from the current position; DSBPLAY_LOOPING loops. A buffer that
  // reaches its end without looping stops at position 0.
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  // Keeps the position: the next Play resumes there.
  virtual HRESULT Stop() = 0;
  virtual HRESULT SetCurrentPosition(DWORD play) = 0;
  // Primary buffer only (priority level or above).
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
  virtual HRESULT SetVolume(LONG volume) = 0;     // DSBCAPS_CTRLVOLUME, -10000..0
  virtual HRESULT SetPan(LONG pan) = 0;           // DSBCAPS_CTRLPAN, -10000..10000
  virtual HRESULT SetFrequency(DWORD hertz) = 0;  // DSBCAPS_CTRLFREQUENCY, 100..200000 or 0
  virtual HRESULT Restore() = 0;                  // a lost buffer comes back silent
};
using IDirectSoundBuffer8 = IDirectSoundBuffer;

// From a secondary buffer made with DSBCAPS_CTRL3D.
class IDirectSound3DBuffer : public IUnknown {
 public:
  virtual HRESULT GetAllParameters(DS3DBUFFER* params) = 0;  // the last values set, deferred or not
  virtual HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) = 0;
  virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
  virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
  virtual HRESULT GetMinDistance(float* distance) = 0;
  virtual HRESULT GetMaxDistance(float* distance) = 0;
  virtual HRESULT GetMode(DWORD* mode) = 0;
  virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
  virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
  virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
  virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;
  virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
};

// From the primary buffer made with DSBCAPS_CTRL3D.
class IDirectSound3DListener : public IUnknown {
 public:
  virtual HRESULT GetAllParameters(DS3DLISTENER* params) = 0;
  virtual HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) = 0;
  virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
  virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
  virtual HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) = 0;
  virtual HRESULT GetDistanceFactor(float* factor) = 0;
  virtual HRESULT GetRolloffFactor(float* factor) = 0;
  virtual HRESULT GetDopplerFactor(float* factor) = 0;
  virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
  virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
  virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                 DWORD apply) = 0;
  virtual HRESULT SetDistanceFactor(float factor, DWORD apply) = 0;
  virtual HRESULT SetRolloffFactor(float factor, DWORD apply) = 0;  // 0..10
  virtual HRESULT SetDopplerFactor(float factor, DWORD apply) = 0;  // 0..10
  // Applies every deferred setting of the listener and of the device's 3D
  // buffers at once.
  virtual HRESULT CommitDeferredSettings() = 0;
};

// From a secondary buffer made with DSBCAPS_CTRLPOSITIONNOTIFY.
class IDirectSoundNotify : public IUnknown {
 public:
  // Each event is set (win32::SetEvent) when the play cursor passes its
  // offset, or when the buffer stops for DSBPN_OFFSETSTOP. The buffer must
  // be stopped; count 0 clears the list.
  virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;
};

class IDirectSound8 : public IUnknown {
 public:
  // DSBCAPS_PRIMARYBUFFER gives the device's one primary buffer (no size, no
  // format). A secondary buffer of a 3D algorithm that cannot be had answers
  // DS_NO_VIRTUALIZATION (a success) and plays with the default one.
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                                    IUnknown* outer) = 0;
  virtual HRESULT GetCaps(DSCAPS* caps) = 0;  // caps->dwSize must be sizeof(DSCAPS)
  // The duplicate shares the original's data and starts stopped at 0 with
  // its volume, pan, frequency and 3D parameters.
  virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
  virtual HRESULT Compact() = 0;
};

// device null: the default output. outer must be null. DSERR_NODRIVER when no
// output device can be opened.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, IUnknown* outer);
// The EAX library's creation function: the same device (EAX property sets
// are not offered).
HRESULT EAXDirectSoundCreate8(const GUID* device, IDirectSound8** out, IUnknown* outer);

// Test hooks: marks every buffer of every device lost (status
// DSBSTATUS_BUFFERLOST; Play and Lock answer DSERR_BUFFERLOST until Restore),
// and makes the next `failures` calls of Restore answer DSERR_BUFFERLOST.
void LoseAllBuffersForTesting(int restoreFailures = 0);

}  // namespace dsound8
