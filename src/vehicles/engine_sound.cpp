/*
 * Turns one frame of car and camera values into pitches and volumes for the engine layers, then
 * passes them to the loaded sounds. The computing half changes only the state passed to it, so it
 * must run once per frame: each call advances both the speed smoothing and the volume counter. The
 * applying half obeys two bit masks, so a layer without a bit keeps what it had.
 */
#include "vehicles/engine_sound.h"

#include <algorithm>
#include <cmath>

#include "media/sound.h"

EngineSoundState gPlayerEngineSound;
cSound* gPlayerEngineLayers[kEngineLayerCount] = {};

namespace {

constexpr float kRevScale = 0.000016666667f;  // 1/60000

std::uint32_t Hertz(float value) {
  // A pitch below zero would wrap as an unsigned rate; silence it at 0 instead.
  if (!(value > 0.0f)) return 0;
  return static_cast<std::uint32_t>(std::lround(value));
}

constexpr std::uint32_t Bit(int layer) { return 1u << layer; }

}  // namespace

EngineSoundOutput ComputeEngineSound(const EngineSoundInput& in, EngineSoundState& state) {
  EngineSoundOutput out;
  const bool both = in.quality >= 2;
  // Averages the scaled speed with the previous result: at a steady 55500 mm/s the value goes from
  // 0 to 0.5, 0.75 and on toward 1.
  state.smoothedSpeed = (in.speed * 0.000018018018f + state.smoothedSpeed) * 0.5f;
  const float m = state.smoothedSpeed;

  float f = 1.0f;
  if (in.damage > 10000.0f) {
    const float x = (in.damage - 10000.0f) * 0.0001f;
    // Damage makes the engine cut out at random: at 20000, x is 1, so random must reach 0.8, about
    // one frame in five.
    if (in.random * (x + 4.0f) - 4.0f >= 0.0f) f = 0.0f;
  }
  out.sputtering = f == 0.0f;

  const float h = in.rideHeight;
  const float fanLeft = f * in.load * 0.5f + 11050.0f;
  const float jet = std::max(m * 2000.0f + in.rev * kRevScale * f * 4000.0f + h + 7050.0f, 100.0f);
  const float roar = f * m * 3000.0f + h + 11000.0f;
  out.frequency[kTurbineLeft] = Hertz(f * in.rev * 0.25f + 21050.0f - in.yawRate * 5000.0f);
  out.frequency[kTurbineRight] = Hertz(f * in.rev * 0.25f + in.yawRate * 5000.0f + 20050.0f);
  out.frequency[kFanLeft] = Hertz(fanLeft);
  out.frequency[kFanRight] = Hertz(fanLeft + 1000.0f);
  out.frequency[kJetResoLeft] = Hertz(jet);
  out.frequency[kJetResoRight] = Hertz(jet + 1000.0f);
  out.frequency[kRoaringLeft] = Hertz(roar);
  out.frequency[kRoaringRight] = Hertz(roar + 1000.0f);
  for (int layer = 0; layer < kEngineLayerCount; layer += 2) {
    out.drivenLayers |= Bit(layer);
    if (both) out.drivenLayers |= Bit(layer + 1);
  }

  const float a = in.cameraDistance < 15000.0f ? 0.0f : -(in.cameraDistance - 15000.0f) * 0.00001f;
  // Volumes take turns over eight calls: counts 0 to 6 serve one group each, and count 7 sets none
  // and starts over.
  const std::int32_t c = state.volumeCounter;
  state.volumeCounter = c + 1;
  switch (c) {
    case 0:
      out.volumeLayers = Bit(kTurbineLeft) | (both ? Bit(kTurbineRight) : 0);
      out.volume = in.rev * kRevScale * 0.1f + a + 0.92f;
      break;
    case 1:
    case 2:
      out.volumeLayers = c == 1 ? Bit(kFanLeft) : (both ? Bit(kFanRight) : 0);
      out.volume = in.load * 0.00004f * 0.1f + a + 0.92f;
      break;
    case 3:
    case 4:
      out.volumeLayers = c == 3 ? Bit(kJetResoLeft) : (both ? Bit(kJetResoRight) : 0);
      out.volume = m * 0.1f + a + 0.95f;
      break;
    case 5:
    case 6:
      out.volumeLayers = c == 5 ? Bit(kRoaringLeft) : (both ? Bit(kRoaringRight) : 0);
      out.volume = std::min(m, in.rev * kRevScale) * 0.1f + a + 0.9f;
      break;
    default:
      state.volumeCounter = 0;
      break;
  }
  // Below quality 2 the turns of the right copies select no layer.
  if (out.volumeLayers == 0) out.volume = 0;
  return out;
}

void ApplyEngineSound(const EngineSoundOutput& out, cSound* const (&layers)[kEngineLayerCount]) {
  for (int layer = 0; layer < kEngineLayerCount; ++layer) {
    cSound* sound = layers[layer];
    if (sound == nullptr) continue;
    if (out.drivenLayers & Bit(layer)) sound->SetFrequency(0, out.frequency[layer]);
    if (out.volumeLayers & Bit(layer)) sound->SetVolumeFactor(0, out.volume);
  }
}
