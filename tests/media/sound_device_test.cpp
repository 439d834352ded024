// The buffer sets and the stream ring of the device layer: what they write
// into their buffers, which buffer a play takes, and lost buffers.
#include "media/sound_device.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/handle.h"
#include "platform/win32/thread.h"
#include "sound_rig.h"

namespace {

using namespace sound_test;
using namespace dsound8;

// The buffer's bytes as 16-bit samples.
std::vector<std::int16_t> Contents(IDirectSoundBuffer* b, DWORD bytes) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  std::vector<std::int16_t> out(bytes / 2);
  EXPECT_EQ(b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
  std::memcpy(out.data(), p1, n1);
  b->Unlock(p1, n1, p2, n2);
  return out;
}

std::vector<std::int16_t> Counting(int n) {
  std::vector<std::int16_t> counting;
  for (int i = 0; i < n; ++i) counting.push_back(std::int16_t(i + 1));
  return counting;
}

class Device : public SoundRig {
 protected:
  cSoundDevice& device() { return *gSoundInterface.device; }
};

TEST_F(Device, AWaveShorterThanTheRingIsFollowedBySilenceOrByItselfAgain) {
  Wav("Speech/short.wav", Counting(1000));
  win32::HANDLE event = win32::CreateEvent(nullptr, win32::FALSE, win32::FALSE, nullptr);
  std::unique_ptr<cStreamBuffer> ring;
  // 4 chunks of 600 bytes: 1200 samples, the wave holds 1000.
  ASSERT_EQ(device().CreateStream(&ring, "Speech\\short.wav", DSBCAPS_STATIC, DS3DALG_DEFAULT, 4, 600, event),
            DS_OK);
  std::vector<std::int16_t> s = Contents(ring->GetBuffer(0), 2400);
  EXPECT_EQ(s[999], 1000);
  EXPECT_EQ(s[1000], 0);
  EXPECT_EQ(s[1199], 0);
  ASSERT_EQ(ring->FillBufferWithSound(ring->GetBuffer(0), true), DS_OK);
  s = Contents(ring->GetBuffer(0), 2400);
  EXPECT_EQ(s[1000], 1);
  EXPECT_EQ(s[1199], 200);

  // Refilling the first chunk with loop: the wave runs on from where the fill left it.
  ring->Reset();
  ring->FillBufferWithSound(ring->GetBuffer(0), false);
  ring->GetBuffer(0)->SetCurrentPosition(700);  // the cursor has left the first chunk
  ASSERT_EQ(ring->HandleWaveStreamNotification(true), DS_OK);
  s = Contents(ring->GetBuffer(0), 2400);
  EXPECT_EQ(s[0], 1);  // the file ended inside the first fill: the loop starts it again
  EXPECT_EQ(ring->nextWriteOffset, 600u);
  EXPECT_FALSE(ring->fillWithSilence);
  win32::CloseHandle(event);
}

TEST_F(Device, PlayFreeTakesAnIdleBufferAndWhenAllPlayRestartsOne) {
  Wav("Sound/long.wav", Counting(20000));
  std::unique_ptr<cSoundBuffers> set;
  ASSERT_EQ(device().CreateFromFile(&set, "Sound\\long.wav", DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC,
                                    DS3DALG_DEFAULT, 3),
            DS_OK);
  ASSERT_EQ(set->count(), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(set->PlayFree(0, 0), DS_OK);
    EXPECT_EQ(set->IsBufferPlaying(i), 1) << i;
  }
  Render(4096);
  DWORD before[3];
  for (int i = 0; i < 3; ++i) set->GetBuffer(i)->GetCurrentPosition(&before[i], nullptr);
  ASSERT_EQ(set->PlayFree(0, 0), DS_OK);
  // Exactly one of them starts the wave again; all keep playing.
  int restarted = 0;
  for (int i = 0; i < 3; ++i) {
    DWORD now = 0;
    set->GetBuffer(i)->GetCurrentPosition(&now, nullptr);
    ASSERT_GT(before[i], 0u);
    restarted += now == 0 ? 1 : 0;
    EXPECT_EQ(set->IsBufferPlaying(i), 1) << i;
  }
  EXPECT_EQ(restarted, 1);
  EXPECT_EQ(set->PlayBuffer(3, 0, 0), E_FAIL);
  EXPECT_EQ(set->GetBuffer(-1), nullptr);
  EXPECT_EQ(set->StopAll(), DS_OK);
  EXPECT_EQ(set->IsAnyPlaying(), 0);
}

TEST_F(Device, ALostBufferIsRestoredAndRefilledBeforeItPlays) {
  Wav("Sound/beep.wav", Counting(2000));
  std::unique_ptr<cSoundBuffers> set;
  ASSERT_EQ(device().CreateFromFile(&set, "Sound\\beep.wav", DSBCAPS_STATIC, DS3DALG_DEFAULT, 2), DS_OK);
  LoseAllBuffersForTesting(3);
  ASSERT_EQ(set->PlayBuffer(1, 0, 0), DS_OK);
  EXPECT_EQ(set->IsBufferPlaying(1), 1);
  // The data came back with the refill (the duplicates share it).
  EXPECT_EQ(Contents(set->GetBuffer(1), 4000)[1999], 2000);
}

TEST_F(Device, AWaveOfNoBytesMakesNoBuffers) {
  Wav("Sound/empty.wav", {});
  std::unique_ptr<cSoundBuffers> set;
  EXPECT_EQ(device().CreateFromFile(&set, "Sound\\empty.wav", DSBCAPS_STATIC, DS3DALG_DEFAULT, 2), E_FAIL);
  EXPECT_FALSE(set);
  EXPECT_EQ(device().CreateFromFile(&set, nullptr, DSBCAPS_STATIC, DS3DALG_DEFAULT, 2), E_INVALIDARG);
  EXPECT_EQ(device().CreateFromFile(&set, "Sound\\empty.wav", DSBCAPS_STATIC, DS3DALG_DEFAULT, 0),
            E_INVALIDARG);
  cSoundDevice closed;
  EXPECT_EQ(closed.CreateFromFile(&set, "Sound\\empty.wav", DSBCAPS_STATIC, DS3DALG_DEFAULT, 1),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(closed.SetPrimaryFormat(2, 22050, 16), CO_E_NOTINITIALIZED);
}

}  // namespace
