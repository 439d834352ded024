#pragma once
// The one OpenAL Soft device and context of the process, shared by the sound
// stand-ins (dsound8's mixer and 3D sources, winmm's CD player). It opens with
// the first AcquireOutput and closes with the last ReleaseOutput. While open,
// a service thread runs every registered service about every 5 ms, so each
// can keep its source queues filled and fire its notifications.
//
// Tests render through OpenAL Soft's loopback device instead: nothing runs
// on its own, and RenderLoopback runs the services between small blocks, so
// what a test hears depends only on what it did.
#include <functional>

namespace openal {

// The rate of the stand-ins' own mixing (and of the loopback device by default).
constexpr int kMixRate = 44100;

// False when no device can be opened (nothing to release then).
bool AcquireOutput();
void ReleaseOutput();
bool OutputIsOpen();

// Services run on the service thread (or inside RenderLoopback), one at a
// time, never concurrently with each other. RemoveService returns once the
// service is not running and never will again; never call it from a service.
int AddService(std::function<void()> service);
void RemoveService(int id);

// HRTF rendering is device-wide. HrtfAvailable: the device has an HRTF data
// set to turn it on with. RequestHrtf turns it on; true when it is on.
bool HrtfAvailable();
bool RequestHrtf();
bool HrtfEnabled();

// The mixer lines of the winmm stand-in as gains 0..1: kWaveLine scales the
// DirectSound output, kCdLine the CD player. Never the system mixer.
enum class Line { kWave, kCd };
void SetLineGain(Line line, float gain);
float LineGain(Line line);

// Makes the next opening of the output a loopback device rendering float
// stereo at `rate`; false while the output is open. UseDeviceOutput returns
// to the real device (also only while closed).
bool UseLoopbackForTesting(int rate = kMixRate);
bool UseDeviceOutputForTesting();
bool IsLoopback();
// Renders `frames` frames of interleaved stereo float (left, right) from the
// loopback device; silence when the output is closed or not a loopback.
void RenderLoopback(float* stereo, int frames);

}  // namespace openal
