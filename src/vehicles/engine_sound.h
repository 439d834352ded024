#pragma once
// The player's engine as eight looping layers whose pitch follows the engine
// rev, load, ride height, speed and yaw. ComputeEngineSound is the whole rule
// and touches no sound; ApplyEngineSound hands its result to the layers.
#include <cstdint>

class cSound;

enum EngineLayer : int {
  kTurbineLeft,
  kTurbineRight,
  kFanLeft,
  kFanRight,
  kJetResoLeft,
  kJetResoRight,
  kRoaringLeft,
  kRoaringRight,
  kEngineLayerCount,
};

struct EngineSoundInput {
  float speed = 0;       // mm/s
  float rev = -125.0f;   // engine rev of the player car
  float load = 0;        // engine load
  float rideHeight = -6000.0f;
  float yawRate = 0;     // angular velocity y, rad/s
  float damage = 0;
  float random = 0;      // uniform in [0, 1]; read only above 10000 damage
  float cameraDistance = 0;
  std::int32_t quality = 2;  // sound quality; the right copies need 2 or more
};

// Smoothed speed and the volume counter, carried from frame to frame.
struct EngineSoundState {
  float smoothedSpeed = 0;
  std::int32_t volumeCounter = 0;
};

struct EngineSoundOutput {
  std::uint32_t frequency[kEngineLayerCount] = {};
  std::uint32_t drivenLayers = 0;  // bit per layer whose frequency is set
  std::uint32_t volumeLayers = 0;  // bit per layer whose volume factor is set
  float volume = 0;
  bool sputtering = false;  // the engine cut out this frame
};

EngineSoundOutput ComputeEngineSound(const EngineSoundInput& in, EngineSoundState& state);
// Sets buffer 0 of each driven layer; null layers (a group not loaded) are skipped.
void ApplyEngineSound(const EngineSoundOutput& out, cSound* const (&layers)[kEngineLayerCount]);

// The player's carried values; the car's Init puts them back to zero.
extern EngineSoundState gPlayerEngineSound;
// The loaded layers of the player's engine-sound group; null while none is loaded.
extern cSound* gPlayerEngineLayers[kEngineLayerCount];
