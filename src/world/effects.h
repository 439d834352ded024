#pragma once
// gEffects: the particle emitters, particles, glows and sparks of a level.
// Definitions come from Effect.ini; the rest of the game starts, moves and
// frees emitters and glows by slot number, and once per frame the level's
// compute step advances them and queues every visible one as a zoom sprite of
// the 2D layer. Positions and sizes are millimetres, times seconds.
//
// Every instance table is a fixed array inside the object: nothing is
// allocated per particle, and a full table refuses the new entry.
#include <cstdint>

#include "core/containers.h"
#include "core/math.h"

class cGameCell;

constexpr int kMaxGlows = 1024;
constexpr int kMaxEmitters = 64;
constexpr int kMaxParticles = 512;
constexpr int kMaxSparks = 256;
constexpr int kParticleNameSize = 24;  // at most 23 characters
constexpr int kGlowNameSize = 64;      // at most 63 characters

// Zoom kinds of the particle Maps and the spark.
constexpr std::int32_t kZoomSmokeParticle = 2;
constexpr std::int32_t kZoomFireParticle = 4;
constexpr std::int32_t kZoomSpark = 9;
constexpr float kSparkGravity = 4200.0f;  // mm/s^2
constexpr float kSparkHalfSize = 60.0f;

struct cParticleDef {
  char name[kParticleNameSize];
  float startSpeed;  // mm/s
  float speedDependency;
  cVector gravitation;     // mm/s^2
  float creationInterval;  // seconds between two particles: 1 / CreationRepeat
  float lifetime;
  float startSize, endSize;  // half sizes of the sprite
  // Start red, end red, start green, end green, start blue, end blue (0-255).
  float colour[6];
  float startAlpha, endAlpha;  // 0-255
  float speed, theta;          // read and kept; nothing uses them
  float fadeInTime;            // 0: full alpha from the start
  std::int32_t mapKinds[4];
};

struct cGlowDef {
  std::int32_t kind;  // zoom kind
  char name[kGlowNameSize];
  float minSize, maxSize, maxDistance;
  cColor colour;
};

struct cGlow {
  const cGlowDef* def;  // null: the slot is free
  cVector position;
  cVector direction;  // kept for the callers; drawing does not use it
};

struct cEmitter {
  const cParticleDef* def;  // null: the emitter is free
  float countdown;          // to the next particle
  float lifetime;           // remaining; 0 = endless
  cVector position;
  cVector direction;  // also the speed direction of its particles; not normalized
  const cGameCell* object;
};

struct cParticle {
  const cParticleDef* def;
  float age;      // fraction of the lifetime, 0 to 1
  float ageRate;  // per second
  float fadeIn;   // 0 to 1 and beyond
  float fadeInRate;
  cVector position;  // world position, or the offset from the attached object
  cVector velocity;
  cVector previousWorld;  // attached particles: the drawing position
  const cGameCell* object;
  std::int32_t kind;
};

struct cSpark {
  float lifetime;
  float remaining;
  cVector position;
  cVector velocity;
  float damping;  // applied once per frame, whatever its length
  float extra;    // the callers' further value; kept, not read
};

class cEffects {
 public:
  // Effect.ini in the level folder (with its trailing backslash): 1 on success
  // or when the file does not exist, 0 after an error dialog. Every emitter,
  // glow and particle is released first, since they point at the definitions.
  int LoadIniFile(const char* levelFolder);

  // The first free glow slot now showing the named GLOW; -1 when none is free
  // or (after a dialog) no definition has the name.
  int GlowInit(const char* name, const cVector& position, const cVector& direction);
  void GlowFree(int slot);
  void GlowMove(int slot, const cVector& position, const cVector& direction);

  // The first free emitter of the named PARTICLE; -1 when none is free, after
  // a dialog when no definition has the name, and always while the front end's
  // selection is 6. lifetime 0: endless.
  int EffectInit(const char* name, const cVector& position, const cVector& direction, float lifetime,
                 const cGameCell* object);
  // Its particles live on.
  void EffectFree(int slot);
  void EffectMove(int slot, const cVector& position, const cVector& direction);

  // Appended unless kMaxSparks live.
  void AddSpark(const cVector& position, const cVector& velocity, float damping, float lifetime, float extra);
  void AddParticle(const cParticleDef& def, const cEmitter& emitter);

  // Emitters, particles and glows; visible particles and glows are queued on
  // the 2D layer around the frame's camera position.
  void Update(float dt);
  void UpdateSparks(float dt);
  void ClearParticles();
  // Frees every emitter and glow and removes every particle and spark.
  void Reset();

  cGrowArray<cGlowDef> glowDefs;
  cGlow glows[kMaxGlows] = {};
  cGrowArray<cParticleDef> particleDefs;
  cEmitter emitters[kMaxEmitters] = {};
  cParticle particles[kMaxParticles] = {};
  std::int32_t particleCount = 0;
  cGrowArray<cSpark> sparks;
  // The front end's selection value, installed from above; null reads as 0.
  const std::int32_t* frontEndSelection = nullptr;
};

extern cEffects gEffects;

// Where an attached particle's object is now (the cell's node centre).
cVector EffectObjectPosition(const cGameCell& object);
