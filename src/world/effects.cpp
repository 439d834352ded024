// gEffects: Effect.ini, the emitter, glow and spark tables and their update.
// The reader refuses values that would divide by zero or wrap later; the
// update follows the emitters, then the particles (last to first, so removal
// moves the last one into the gap), then queues what lies within view.
#include "world/effects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/two_d_stuff.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/utils.h"
#include "world/game.h"

// LoadIniFile turns numbered text sections into definitions, EffectInit and GlowInit tie a free
// slot to one of them, and Update spawns and moves particles and queues their sprites and the
// glows. Slots and particles hold plain pointers into the definition arrays, so those must not
// grow or be freed while anything is live. A null def marks a free slot, while particles and
// sparks are packed at the front of their storage and counted. Sparks need no definition and
// advance only in UpdateSparks, a separate call. Camera position and cull distances have to be set
// for the frame before Update.
cEffects gEffects;

namespace {

constexpr std::size_t kValueSize = 128;
constexpr int kFrontEndNoEffects = 6;

int Round(float v) { return int(std::nearbyint(v)); }
std::uint8_t Channel(float v) {
  const int r = Round(v);
  return std::uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}
// Scatters an interval between 0.7 and 1.29 times its value.
float Scatter(float v) { return v * float(70 + crt::rand() % 60) / 100.0f; }

struct MapName {
  const char* name;
  std::int32_t kind;
};
// Names the Map key of a glow may give, compared without regard to case, with the zoom kind stored
// in the definition.
constexpr MapName kGlowMaps[] = {
    {"SMOKE1", 0},  {"SMOKE2", 1},  {"SMOKE3", 2}, {"SMOKE4", 3},  {"FLARE1", 6},
    {"FLARE2", 7},  {"FLARE3", 8},  {"FLARE4", 9}, {"FLARE5", 10}, {"FLARE6", 11},
    {"FLARE7", 12}, {"FLARE8", 13}, {"GLOW1", 14}, {"GLOW2", 15},  {"GLOW3", 16},
};

// Reads one definition section; every refusal has shown its dialog.
class IniReader {
 public:
  IniReader(cParseText& ini, const char* section, int index) : ini_(ini), section_(section), index_(index) {}

  // 1 found, -1 key missing, -2 no such section.
  int Text(const char* key, char (&out)[kValueSize]) {
    return ini_.ReadScriptWinStyle(section_, index_, key, 0, "", out);
  }
  // missing is a format for ErrorDialog and must take exactly one string, the key. It is shown
  // both for an absent key and for a value that does not start with a number.
  bool Float(const char* key, float& out, const char* missing) {
    char v[kValueSize];
    if (Text(key, v) != 1 || crt::sscanf(v, "%f", &out) != 1) return Fail(missing, key);
    return true;
  }
  bool Triple(const char* key, float (&out)[3]) {
    char v[kValueSize];
    // All three numbers are required: a value such as "0,-9.8" yields two and is refused.
    if (Text(key, v) != 1 || crt::sscanf(v, "%f,%f,%f", &out[0], &out[1], &out[2]) != 3)
      return Fail("cEffects::LoadIniFile: Error Parsing '%s'", key);
    return true;
  }
  // The false result lets callers report and return in one statement; cast to int, it becomes the
  // 0 that the section readers use for an error already shown.
  bool Fail(const char* format, const char* key) {
    ErrorDialog(format, key);
    return false;
  }

 private:
  cParseText& ini_;
  const char* section_;
  int index_;
};

// Hands ok back so that checks can be chained with ||, where the first failure stops the chain and
// only one dialog appears. Conditions state what must hold, so a NaN fails them too.
bool Range(bool ok, const char* section, const char* name, const char* key, double value) {
  if (!ok) ErrorDialog("cEffects::LoadIniFile: %s '%s': %s %g is out of range", section, name, key, value);
  return ok;
}

bool CopyName(char* field, std::size_t size, const char* value, const char* section) {
  // Equal length is refused as well, because the terminator needs a place: a 24-byte field takes
  // 23 characters. Cutting the name instead would leave a definition that lookups by its full name
  // could not find.
  if (std::strlen(value) >= size) {
    ErrorDialog("cEffects::LoadIniFile: %s name '%s' is longer than %d characters", section, value,
                int(size) - 1);
    return false;
  }
  std::strcpy(field, value);
  return true;
}

bool InColourRange(float v) { return v >= 0 && v <= 255; }

// 1 read, 0 error shown, -1 no such section.
int ReadParticle(cParseText& ini, int index, cParticleDef& d) {
  IniReader r(ini, "PARTICLE", index);
  char v[kValueSize];
  // Name doubles as the probe for the section itself: -2 ends the caller's loop quietly, while a
  // section without a Name is an error.
  const int found = r.Text("Name", v);
  if (found == -2) return -1;
  if (found != 1) return int(r.Fail("cEffects::LoadIniFile: Error Parsing '%s'", "Name"));
  // Clearing first gives speedDependency its value of 0, since it is the one key that may be
  // absent or unreadable without an error.
  d = {};
  if (!CopyName(d.name, sizeof d.name, v, "Particle")) return 0;
  const char* missing = "cEffects::LoadIniFile: Error Parsing '%s'";
  float gravitation[3], startRGB[3], endRGB[3], repeat = 0;
  if (!r.Float("StartSpeed", d.startSpeed, missing) || !r.Triple("Gravitation", gravitation) ||
      !r.Float("CreationRepeat", repeat, missing) || !r.Float("LifeTime", d.lifetime, missing) ||
      !r.Float("StartSize", d.startSize, missing) || !r.Float("EndSize", d.endSize, missing) ||
      !r.Triple("StartRGB", startRGB) || !r.Triple("EndRGB", endRGB) ||
      !r.Float("StartAlpha", d.startAlpha, missing) || !r.Float("EndAlpha", d.endAlpha, missing) ||
      !r.Float("speed", d.speed, missing) || !r.Float("theta", d.theta, missing))
    return 0;
  if (r.Text("speed_dependency", v) == 1) crt::sscanf(v, "%f", &d.speedDependency);
  if (!r.Float("fadeIn", d.fadeInTime, missing)) return 0;
  if (r.Text("Maps", v) != 1) return int(r.Fail(missing, "Maps"));
  std::int32_t kind = -1;
  if (crt::stricmp(v, "SMOKE") == 0) kind = kZoomSmokeParticle;
  if (crt::stricmp(v, "FIRE") == 0) kind = kZoomFireParticle;
  if (kind < 0) return int(r.Fail("cEffects::LoadIniFile: Particle Error Parsing 'Maps' unknown Map %s", v));
  // What the update divides by, and what would wrap a colour, is refused here.
  const char* n = d.name;
  if (!Range(repeat > 0, "Particle", n, "CreationRepeat", repeat) ||
      !Range(d.lifetime > 0, "Particle", n, "LifeTime", d.lifetime) ||
      !Range(d.fadeInTime >= 0, "Particle", n, "fadeIn", d.fadeInTime) ||
      !Range(d.startSize >= 0, "Particle", n, "StartSize", d.startSize) ||
      !Range(d.endSize >= 0, "Particle", n, "EndSize", d.endSize) ||
      !Range(InColourRange(d.startAlpha), "Particle", n, "StartAlpha", d.startAlpha) ||
      !Range(InColourRange(d.endAlpha), "Particle", n, "EndAlpha", d.endAlpha))
    return 0;
  for (int c = 0; c < 3; ++c)
    if (!Range(InColourRange(startRGB[c]), "Particle", n, "StartRGB", startRGB[c]) ||
        !Range(InColourRange(endRGB[c]), "Particle", n, "EndRGB", endRGB[c]))
      return 0;
  // Scaled only after the checks, so the dialogs quote the numbers as the file has them. A
  // StartSpeed of 2.5 becomes 2500 mm/s, and a CreationRepeat of 20 becomes an interval of 0.05 s.
  d.startSpeed *= 1000;
  d.gravitation = {gravitation[0] * 1000, gravitation[1] * 1000, gravitation[2] * 1000};
  d.creationInterval = 1 / repeat;
  d.startSize *= 1000;
  d.endSize *= 1000;
  // Start and end are interleaved per channel, the pairing Update blends between: c = 1 fills
  // colour[2] and colour[3] with the start and end green.
  for (int c = 0; c < 3; ++c) {
    d.colour[2 * c] = startRGB[c];
    d.colour[2 * c + 1] = endRGB[c];
  }
  // All four entries are alike, so the random pick in AddParticle gives the same sprite for every
  // definition read here.
  for (auto& k : d.mapKinds) k = kind;
  return 1;
}

// Follows ReadParticle's results: 1 read, 0 error shown, -1 no such section.
int ReadGlow(cParseText& ini, int index, cGlowDef& d) {
  IniReader r(ini, "GLOW", index);
  char v[kValueSize];
  const int found = r.Text("Name", v);
  if (found == -2) return -1;
  if (found != 1) return int(r.Fail("cEffects::LoadIniFile:  Glow Error Parsing '%s'", "Name"));
  d = {};
  if (!CopyName(d.name, sizeof d.name, v, "Glow")) return 0;
  if (r.Text("Map", v) != 1) return int(r.Fail("cEffects::LoadIniFile:  Glow Error Parsing '%s'", "Map"));
  d.kind = -1;
  for (const MapName& m : kGlowMaps)
    if (crt::stricmp(v, m.name) == 0) d.kind = m.kind;
  if (d.kind < 0) return int(r.Fail("cEffects::LoadIniFile:  Glow Error Parsing 'Map' unknown Map %s", v));
  const char* missing = "cEffects::LoadIniFile:  Glow Error Parsing '%s'";
  if (!r.Float("minSize", d.minSize, missing) || !r.Float("maxSize", d.maxSize, missing) ||
      !r.Float("maxDistance", d.maxDistance, missing))
    return 0;
  std::int32_t rgba[4] = {};
  if (r.Text("Color", v) != 1 ||
      crt::sscanf(v, "%ld,%ld,%ld,%ld", &rgba[0], &rgba[1], &rgba[2], &rgba[3]) != 4)
    return int(r.Fail(missing, "Color"));
  const char* n = d.name;
  if (!Range(d.minSize >= 0, "Glow", n, "minSize", d.minSize) ||
      !Range(d.maxSize >= 0, "Glow", n, "maxSize", d.maxSize) ||
      !Range(d.maxDistance > 0, "Glow", n, "maxDistance", d.maxDistance))
    return 0;
  // Checked while still 32 bits wide, because narrowing would turn 256 into 0 unnoticed.
  for (std::int32_t c : rgba)
    if (!Range(c >= 0 && c <= 255, "Glow", n, "Color", c)) return 0;
  d.colour.Set(std::uint8_t(rgba[0]), std::uint8_t(rgba[1]), std::uint8_t(rgba[2]), std::uint8_t(rgba[3]));
  return 1;
}

float SquaredDistance(const cVector& a, const cVector& b) { return LengthSquared(a.Minus(b)); }

}  // namespace

int cEffects::LoadIniFile(const char* levelFolder) {
  // Emitters, glows and particles point at the definitions about to go.
  Reset();
  glowDefs.Free();
  particleDefs.Free();
  char path[kPathSize];
  crt::snprintf(path, sizeof path, "%sEffect.ini", levelFolder);
  // A level without the file counts as loaded, with both definition lists empty.
  if (!cFile::FileExist(path, 1)) return 1;
  cParseText ini;
  if (!ini.ReadFile(path, -1, 1)) return 0;
  // Sections are numbered from 0 without gaps; the first missing index ends the reading, so a
  // section after a gap is not seen. A refused section returns 0 and leaves the definitions read
  // before it in the list.
  for (int i = 0;; ++i) {
    cParticleDef d;
    const int r = ReadParticle(ini, i, d);
    if (r < 0) break;
    if (r == 0) return 0;
    particleDefs.Push(d);
  }
  for (int i = 0;; ++i) {
    cGlowDef d;
    const int r = ReadGlow(ini, i, d);
    if (r < 0) break;
    if (r == 0) return 0;
    glowDefs.Push(d);
  }
  for (cEmitter& e : emitters) e.object = nullptr;
  return 1;
}

int cEffects::GlowInit(const char* name, const cVector& position, const cVector& direction) {
  for (int s = 0; s < kMaxGlows; ++s) {
    // The free slot is looked for before the name, so a full table returns -1 without a dialog
    // even for an unknown name.
    if (glows[s].def) continue;
    for (const cGlowDef& d : glowDefs)
      if (crt::stricmp(d.name, name) == 0) {
        glows[s] = {&d, position, direction};
        return s;
      }
    ErrorDialog("GlowInit: No Effect %s is defined in Effect.ini", name);
    return -1;
  }
  return -1;
}

void cEffects::GlowFree(int slot) {
  // The range test lets a caller hand back the -1 of a failed GlowInit without checking it.
  if (slot >= 0 && slot < kMaxGlows) glows[slot].def = nullptr;
}

void cEffects::GlowMove(int slot, const cVector& position, const cVector& direction) {
  if (slot < 0 || slot >= kMaxGlows) return;
  glows[slot].position = position;
  glows[slot].direction = direction;
}

int cEffects::EffectInit(const char* name, const cVector& position, const cVector& direction, float lifetime,
                         const cGameCell* object) {
  if (frontEndSelection && *frontEndSelection == kFrontEndNoEffects) return -1;
  for (int s = 0; s < kMaxEmitters; ++s) {
    if (emitters[s].def) continue;
    for (const cParticleDef& d : particleDefs)
      if (crt::stricmp(d.name, name) == 0) {
        // The countdown starts at a full interval, so the first particle does not come at once. An
        // emitter with a lifetime of 0.03 s and an interval of 0.05 s ends without emitting.
        emitters[s] = {&d, d.creationInterval, lifetime, position, direction, object};
        return s;
      }
    ErrorDialog("Effect %s not found", name);
    return -1;
  }
  return -1;
}

void cEffects::EffectFree(int slot) {
  if (slot >= 0 && slot < kMaxEmitters) emitters[slot].def = nullptr;
}

void cEffects::EffectMove(int slot, const cVector& position, const cVector& direction) {
  if (slot < 0 || slot >= kMaxEmitters) return;
  emitters[slot].position = position;
  emitters[slot].direction = direction;
}

void cEffects::AddSpark(const cVector& position, const cVector& velocity, float damping, float lifetime,
                        float extra) {
  if (sparks.count >= kMaxSparks) return;
  sparks.Push({lifetime, lifetime, position, velocity, damping, extra});
}

void cEffects::AddParticle(const cParticleDef& def, const cEmitter& emitter) {
  // With a full table the particle is dropped, and Update still restarts the emitter's countdown,
  // so missed particles are not made up later.
  if (particleCount >= kMaxParticles) return;
  cParticle& p = particles[particleCount++];
  p.def = &def;
  p.age = 0;
  // Age is kept as a fraction, so the scattered lifetime is needed only here: 2 s gives a rate of
  // 0.5 per second. The lifetime must be above zero, which ReadParticle checks.
  p.ageRate = 1 / Scatter(def.lifetime);
  crt::rand();  // drawn and not used, as the scatter of the original did
  // A zero fade-in time means full alpha at once, without dividing by it.
  p.fadeIn = def.fadeInTime > 0 ? 0 : 1;
  p.fadeInRate = def.fadeInTime > 0 ? 1 / def.fadeInTime : 0;
  p.object = emitter.object;
  // For an attached particle, position is an offset from the object and starts at zero; the
  // emitter's own position is not used.
  if (p.object) {
    p.position = {};
    p.previousWorld = EffectObjectPosition(*p.object);
  } else {
    p.position = emitter.position;
    p.previousWorld = emitter.position;
  }
  // The length of direction scales the speed: a length of 0.5 with a startSpeed of 2000 gives 1000
  // mm/s.
  p.velocity = emitter.direction.Times(def.startSpeed);
  p.kind = def.mapKinds[crt::rand() % 4];
}

void cEffects::Update(float dt) {
  for (cEmitter& e : emitters) {
    if (!e.def) continue;
    if (e.lifetime != 0) {
      e.lifetime -= dt;
      // An emitter landing exactly on 0 must be freed here, because 0 would mean endless on the
      // next call.
      if (e.lifetime <= 0) {
        e.def = nullptr;
        continue;
      }
    }
    e.countdown -= dt;
    // At most one particle per emitter and call, and the overshoot is dropped. An interval of 0.01
    // s at 0.05 s per frame therefore gives one particle a frame.
    if (e.countdown <= 0) {
      AddParticle(*e.def, e);
      e.countdown = Scatter(e.def->creationInterval);
    }
  }

  // Walking backwards means the particle moved into a gap has already been advanced in this pass;
  // walking forwards would skip it.
  for (int i = particleCount - 1; i >= 0; --i) {
    cParticle& p = particles[i];
    p.age += dt * p.ageRate;
    if (p.age >= 1) {
      p = particles[--particleCount];
      continue;
    }
    // Not clamped, as the drawing switches to the full alpha from 1 on. With a fade-in time of 0.5
    // s the rate is 2, so after 0.25 s the alpha is halved.
    p.fadeIn += dt * p.fadeInRate;
    if (p.object) {
      // The object is asked for its position on every call while the particle lives, even after
      // its emitter was freed, so it must outlive its particles.
      const cVector now = EffectObjectPosition(*p.object);
      const cVector world = p.position.Plus(now);
      // The older it is, the more it resists being carried along.
      const cVector a =
          p.previousWorld.Minus(world).Times(p.def->speedDependency * p.age).Plus(p.def->gravitation);
      // The pull is against the object's movement since the last call. If it moved 100 mm along x,
      // with speedDependency 4 and age 0.5, the pull is -100 * 2 = -200 on x, plus gravitation.
      p.velocity.Add(a.Times(dt));
      p.position.Add(p.velocity.Times(dt));
      // Stored after the move, because both the drawing below and the pull in the next call read
      // it.
      p.previousWorld = p.position.Plus(now);
    } else {
      p.velocity.Add(p.def->gravitation.Times(dt));
      p.position.Add(p.velocity.Times(dt));
    }
  }

  const cVector& camera = gCameraMatrix.t;
  for (int i = 0; i < particleCount; ++i) {
    const cParticle& p = particles[i];
    const cVector& at = p.object ? p.previousWorld : p.position;
    if (SquaredDistance(at, camera) >= gCullDistances.effectSq) continue;
    const cParticleDef& d = *p.def;
    const float a = d.startAlpha + (d.endAlpha - d.startAlpha) * p.age;
    cColor colour;
    // Each channel runs evenly from start to end with age: from 200 to 100 at age 0.25 gives 175.
    colour.Set(Channel(d.colour[0] + (d.colour[1] - d.colour[0]) * p.age),
               Channel(d.colour[2] + (d.colour[3] - d.colour[2]) * p.age),
               Channel(d.colour[4] + (d.colour[5] - d.colour[4]) * p.age),
               Channel(p.fadeIn >= 1 ? a : p.fadeIn * a));
    const float half = d.startSize + (d.endSize - d.startSize) * p.age;
    g2DStuff.AddZoomSprite(p.kind, at, half, half, colour, 0, 1);
  }

  for (const cGlow& g : glows) {
    if (!g.def) continue;
    float d = SquaredDistance(g.position, camera);
    if (d >= gCullDistances.glowSq) continue;
    // The size follows the squared distance, so it grows slowly near the camera: with sizes 100 to
    // 300 and maxDistance 1000, a glow at 500 gets 0.25 of the range, 150. Beyond maxDistance it
    // keeps maxSize until culled.
    const float maxSq = g.def->maxDistance * g.def->maxDistance;
    if (d > maxSq) d = maxSq;
    const float half = g.def->minSize + d / maxSq * (g.def->maxSize - g.def->minSize);
    g2DStuff.AddZoomSprite(g.def->kind, g.position, half, half, g.def->colour, 0, 1);
  }
}

void cEffects::UpdateSparks(float dt) {
  for (int i = 0; i < sparks.count;) {
    cSpark& s = sparks[i];
    if (s.remaining > 0) {
      // damping is added to 1, so a negative value slows the spark: -0.05 keeps 95 percent of the
      // velocity per call, about 60 percent after ten.
      const float k = 1 + s.damping;
      s.velocity = {s.velocity.x * k, s.velocity.y * k - kSparkGravity * dt, s.velocity.z * k};
      s.position.Add(s.velocity.Times(dt));
      const float f = s.remaining / s.lifetime;
      cColor colour;
      // The colour goes from yellow to red as f falls from 1 to 0. Alpha stays at 255 until f
      // drops below about 0.64, then fades out.
      colour.Set(255, Channel(255 * f), Channel(50 * f), Channel(std::fmin(400 * f, 255)));
      g2DStuff.AddZoomSprite(kZoomSpark, s.position, kSparkHalfSize, kSparkHalfSize, colour, 0, 1);
    }
    // Lowered whether drawn or not: a spark started with no life must not stay.
    s.remaining -= dt;
    if (s.remaining < 0) {
      // The last spark moves into this place and i stays, so it is still advanced in this call.
      // The order of sparks is not kept.
      s = sparks[--sparks.count];
      continue;
    }
    ++i;
  }
}

void cEffects::ClearParticles() {
  // Lowering the counts is enough, since entries beyond them are not read.
  particleCount = 0;
  sparks.count = 0;
}

void cEffects::Reset() {
  // Whole entries are cleared, not just def, so object pointers left in freed emitters go as well.
  for (cEmitter& e : emitters) e = {};
  for (cGlow& g : glows) g = {};
  ClearParticles();
}
