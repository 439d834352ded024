// Effect.ini, the emitter, particle, glow and spark tables, and what their
// update queues on the 2D layer, on a fixed clock.
#include "world/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures/scratch_folder.h"
#include "world/effects_fixture.h"
#include "world/level.h"

namespace {

// Checks effect loading and simulation by writing small Effect.ini texts, loading them into the
// global gEffects and stepping it with fixed time steps. The three texts here are the valid base
// from which tests build whole, cut or deliberately broken input. Definitions come first, because
// emitters, glows and particles refer to them; Update or UpdateSparks then advances the tables and
// queues sprites. Results are read back from those tables, from the sprite queues and from the
// message texts in boxes. Since gEffects and the queues are shared state, tests that loop clear or
// free entries between rounds.
const std::string kSmoke =
    "[PARTICLE]\r\nName=Smoke\r\nStartSpeed=2\r\nGravitation=0,1,-0.5\r\nCreationRepeat=10\r\n"
    "LifeTime=2\r\nStartSize=0.5\r\nEndSize=2\r\nStartRGB=100,110,120\r\nEndRGB=200,50,0\r\n"
    "StartAlpha=200\r\nEndAlpha=0\r\nspeed=3\r\ntheta=4\r\nspeed_dependency=0.25\r\nfadeIn=0.5\r\n"
    "Maps=smoke\r\n";
const std::string kFire =
    "[PARTICLE]\r\nName=Fire\r\nStartSpeed=1\r\nGravitation=0,0,0\r\nCreationRepeat=20\r\n"
    "LifeTime=1\r\nStartSize=1\r\nEndSize=1\r\nStartRGB=255,255,255\r\nEndRGB=255,255,255\r\n"
    "StartAlpha=255\r\nEndAlpha=255\r\nspeed=0\r\ntheta=0\r\nfadeIn=0\r\nMaps=FIRE\r\n";
const std::string kLamp =
    "[GLOW]\r\nName=Lamp\r\nMap=flare3\r\nminSize=100\r\nmaxSize=900\r\nmaxDistance=100000\r\n"
    "Color=255,200,100,180\r\n";

class Effects : public EffectsTest {
 protected:
  // Overwrites the same City/Effect.ini on each call, so a test can load many variants in turn.
  // Returns the loader's own result: 1 for accepted, 0 for refused. The folder argument keeps its
  // trailing backslash, as the test for a missing ini does with its own folder.
  int Load(const std::string& text) {
    folder.Write("City/Effect.ini", text);
    return gEffects.LoadIniFile("City\\");
  }
  // Load writes through this object but reads back by a relative path, so the two must resolve to
  // the same directory for as long as the test runs.
  fixtures::WorkingFolder folder;
};

// Speeds, sizes and gravitation are multiplied by 1000 on loading, so StartSize 0.5 becomes 500,
// while speed and speed_dependency stay as written. CreationRepeat is a rate and is stored as its
// inverse: 10 per second gives an interval of 0.1 s.
TEST_F(Effects, ReadsParticleAndGlowDefinitionsInGameUnits) {
  ASSERT_EQ(Load(kSmoke + kFire + kLamp), 1);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(gEffects.particleDefs.count, 2);
  const cParticleDef& s = gEffects.particleDefs[0];
  EXPECT_STREQ(s.name, "Smoke");
  EXPECT_FLOAT_EQ(s.startSpeed, 2000);
  EXPECT_FLOAT_EQ(s.gravitation.y, 1000);
  EXPECT_FLOAT_EQ(s.gravitation.z, -500);
  EXPECT_FLOAT_EQ(s.creationInterval, 0.1f);
  EXPECT_FLOAT_EQ(s.startSize, 500);
  EXPECT_FLOAT_EQ(s.endSize, 2000);
  // Start and end values alternate per channel: red 100 to 200, green 110 to 50, blue 120 to 0.
  // Storing them as two separate triples would fail here.
  const float colour[6] = {100, 200, 110, 50, 120, 0};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(s.colour[c], colour[c]) << c;
  EXPECT_FLOAT_EQ(s.speedDependency, 0.25f);
  EXPECT_FLOAT_EQ(s.speed, 3);
  // The ini spells this map in lower case and Fire's in upper case; both must resolve, so map
  // names are matched without regard to case. A single name fills all the map entries.
  for (int k : s.mapKinds) EXPECT_EQ(k, kZoomSmokeParticle);
  const cParticleDef& f = gEffects.particleDefs[1];
  EXPECT_EQ(f.speedDependency, 0);  // optional
  EXPECT_EQ(f.mapKinds[3], kZoomFireParticle);
  ASSERT_EQ(gEffects.glowDefs.count, 1);
  const cGlowDef& g = gEffects.glowDefs[0];
  EXPECT_EQ(g.kind, 8);  // FLARE3
  EXPECT_EQ(g.maxDistance, 100000);
  // The ini lists red, green, blue, alpha, but the packed value puts alpha on top: 180 is B4, then
  // 255, 200 and 100 are FF, C8 and 64.
  EXPECT_EQ(g.colour.argb, 0xB4FFC864u);
}

TEST_F(Effects, ALevelWithoutEffectIniHasNoEffects) {
  ASSERT_EQ(Load(kSmoke + kLamp), 1);
  ASSERT_EQ(gEffects.EffectInit("Smoke", {}, {0, 1, 0}, 0, nullptr), 0);
  // Writing an unrelated file creates the folder without an Effect.ini. That counts as a
  // successful load of nothing, so the result is 1 and no message appears until an effect is asked
  // for by name.
  folder.Write("Other/Readme.txt", "");
  EXPECT_EQ(gEffects.LoadIniFile("Other\\"), 1);
  EXPECT_EQ(gEffects.particleDefs.count, 0);
  // The emitter pointed at a definition that is gone: it went with it.
  EXPECT_EQ(gEffects.emitters[0].def, nullptr);
  EXPECT_EQ(gEffects.EffectInit("Smoke", {}, {}, 0, nullptr), -1);
  EXPECT_EQ(gEffects.GlowInit("Lamp", {}, {}), -1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Effect Smoke not found");
  EXPECT_EQ(boxes[1], "GlowInit: No Effect Lamp is defined in Effect.ini");
}

// Each case puts a valid Smoke in front of one broken entry. The load must fail with exactly one
// message, yet Smoke must remain as the only particle definition, so a refusal does not roll back
// what was already read.
TEST_F(Effects, RefusesBadEntriesKeepingWhatWasReadBefore) {
  // Both helpers take the text by value, leaving the shared constants intact. If the searched line
  // is absent, find gives npos and erase or replace throws, so a mistyped case cannot pass
  // unnoticed as an unbroken text.
  auto without = [](std::string text, const std::string& line) {
    return text.erase(text.find(line), line.size());
  };
  auto with = [](std::string text, const std::string& line, const std::string& by) {
    return text.replace(text.find(line), line.size(), by);
  };
  // Messages are compared in full, including the double space before Glow in the parsing errors.
  // The cases separate a missing or malformed key from a value that parses but is out of range.
  const struct {
    std::string broken;
    const char* message;
  } cases[] = {
      {without(kFire, "LifeTime=1\r\n"), "cEffects::LoadIniFile: Error Parsing 'LifeTime'"},
      {without(kFire, "Name=Fire\r\n"), "cEffects::LoadIniFile: Error Parsing 'Name'"},
      {without(kFire, "Gravitation=0,0,0\r\n"), "cEffects::LoadIniFile: Error Parsing 'Gravitation'"},
      {with(kFire, "Gravitation=0,0,0", "Gravitation=0,0"),
       "cEffects::LoadIniFile: Error Parsing 'Gravitation'"},
      {without(kFire, "fadeIn=0\r\n"), "cEffects::LoadIniFile: Error Parsing 'fadeIn'"},
      {with(kFire, "Maps=FIRE", "Maps=WATER"),
       "cEffects::LoadIniFile: Particle Error Parsing 'Maps' unknown Map WATER"},
      {with(kFire, "CreationRepeat=20", "CreationRepeat=0"),
       "cEffects::LoadIniFile: Particle 'Fire': CreationRepeat 0 is out of range"},
      {with(kFire, "LifeTime=1", "LifeTime=-1"),
       "cEffects::LoadIniFile: Particle 'Fire': LifeTime -1 is out of range"},
      {with(kFire, "fadeIn=0", "fadeIn=-0.5"),
       "cEffects::LoadIniFile: Particle 'Fire': fadeIn -0.5 is out of range"},
      {with(kFire, "EndSize=1", "EndSize=-2"),
       "cEffects::LoadIniFile: Particle 'Fire': EndSize -2 is out of range"},
      {with(kFire, "EndRGB=255,255,255", "EndRGB=255,256,255"),
       "cEffects::LoadIniFile: Particle 'Fire': EndRGB 256 is out of range"},
      {with(kFire, "StartAlpha=255", "StartAlpha=300"),
       "cEffects::LoadIniFile: Particle 'Fire': StartAlpha 300 is out of range"},
      {with(kFire, "Name=Fire", "Name=" + std::string(24, 'F')),
       "cEffects::LoadIniFile: Particle name 'FFFFFFFFFFFFFFFFFFFFFFFF' is longer than 23 characters"},
      {without(kLamp, "minSize=100\r\n"), "cEffects::LoadIniFile:  Glow Error Parsing 'minSize'"},
      {without(kLamp, "maxDistance=100000\r\n"), "cEffects::LoadIniFile:  Glow Error Parsing 'maxDistance'"},
      {without(kLamp, "Map=flare3\r\n"), "cEffects::LoadIniFile:  Glow Error Parsing 'Map'"},
      {with(kLamp, "Map=flare3", "Map=FLARE9"),
       "cEffects::LoadIniFile:  Glow Error Parsing 'Map' unknown Map FLARE9"},
      {with(kLamp, "Color=255,200,100,180", "Color=255,200,100"),
       "cEffects::LoadIniFile:  Glow Error Parsing 'Color'"},
      {with(kLamp, "Color=255,200,100,180", "Color=255,200,100,256"),
       "cEffects::LoadIniFile: Glow 'Lamp': Color 256 is out of range"},
      {with(kLamp, "maxDistance=100000", "maxDistance=0"),
       "cEffects::LoadIniFile: Glow 'Lamp': maxDistance 0 is out of range"},
  };
  for (const auto& c : cases) {
    boxes.clear();
    EXPECT_EQ(Load(kSmoke + c.broken), 0) << c.message;
    ASSERT_EQ(boxes.size(), 1u) << c.message;
    EXPECT_EQ(boxes[0], c.message);
    EXPECT_EQ(gEffects.particleDefs.count, 1) << c.message;
    EXPECT_STREQ(gEffects.particleDefs[0].name, "Smoke");
  }
}

// Cuts the text after each possible byte count, from nothing to the whole. A cut inside the last
// number can still leave a readable value, so either result is allowed, but a refusal needs
// exactly one message and a success none. Definitions that survive must have a positive interval,
// lifetime and maximum distance.
TEST_F(Effects, EveryTruncationOfAnEffectIniLoadsOrIsRefusedWithAMessage) {
  const std::string full = kSmoke + kFire + kLamp;
  for (std::size_t n = 0; n <= full.size(); ++n) {
    boxes.clear();
    const int result = Load(full.substr(0, n));
    // A cut file either still holds complete definitions or names what it lacks.
    ASSERT_TRUE(result == 0 || result == 1) << n;
    EXPECT_EQ(boxes.size(), result == 0 ? 1u : 0u) << n;
    for (const cParticleDef& d : gEffects.particleDefs) {
      EXPECT_GT(d.creationInterval, 0) << n;
      EXPECT_GT(d.lifetime, 0) << n;
    }
    for (const cGlowDef& g : gEffects.glowDefs) EXPECT_GT(g.maxDistance, 0) << n;
  }
}

TEST_F(Effects, AnEmitterWithALifetimeEmitsAboutFiveParticlesAndFreesItself) {
  ASSERT_EQ(Load(kSmoke), 1);  // a particle every 0.1 s, living 1.4 s or more
  // After the first particle 0.4 s remain. At the longest gap, 0.129 s, three more fit, and at the
  // shortest, 0.07 s, five more, which gives the bounds 4 and 6. The run of 0.6 s outlasts the
  // emitter but not the shortest particle life of 1.4 s, so particleCount equals the number
  // emitted.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    crt::srand(seed);
    gEffects.ClearParticles();
    ASSERT_EQ(gEffects.EffectInit("smoke", {}, {0, 1, 0}, 0.5f, nullptr), 0);
    for (int frame = 0; frame < 60; ++frame) gEffects.Update(0.01f);
    // First at 0.1 s, then every 0.07 to 0.129 s until 0.5 s.
    EXPECT_GE(gEffects.particleCount, 4) << seed;
    EXPECT_LE(gEffects.particleCount, 6) << seed;
    EXPECT_EQ(gEffects.emitters[0].def, nullptr) << seed;
  }
}

// One second spans ten creation intervals of 0.1 s, yet only one particle appears and the
// countdown is positive again. Missed intervals are dropped, not carried over as a burst into
// later frames.
TEST_F(Effects, ALongFrameEmitsOneParticleOnly) {
  ASSERT_EQ(Load(kSmoke), 1);
  ASSERT_EQ(gEffects.EffectInit("Smoke", {}, {0, 1, 0}, 0, nullptr), 0);
  gEffects.Update(1.0f);
  EXPECT_EQ(gEffects.particleCount, 1);
  EXPECT_GT(gEffects.emitters[0].countdown, 0.0f);
}

TEST_F(Effects, AFreeParticleFollowsItsEquationsFadesInAndExpires) {
  ASSERT_EQ(Load(kSmoke), 1);
  const cParticleDef& d = gEffects.particleDefs[0];
  const cEmitter emitter{&d, 0, 0, {1000, 2000, 50000}, {0, 0.5f, 0}, nullptr};
  // Seeding twice with the same value lets the test predict the random lifetime. This relies on
  // the lifetime factor being the first number AddParticle draws; another draw before it would
  // break the match. The factor runs from 0.70 to 1.29, so a nominal 2 s becomes 1.4 to 2.58 s.
  crt::srand(3);
  const float rate = 1 / (2.0f * float(70 + crt::rand() % 60) / 100);
  crt::srand(3);
  gEffects.AddParticle(d, emitter);
  ASSERT_EQ(gEffects.particleCount, 1);
  EXPECT_FLOAT_EQ(gEffects.particles[0].ageRate, rate);

  const float dt = 0.05f;
  int n = 0;
  for (; n < 5; ++n) gEffects.Update(dt);  // 0.25 s: half faded in
  const cParticle& p = gEffects.particles[0];
  // v_k = v0 + k g dt and p_n = p0 + n v0 dt + g dt^2 n (n + 1) / 2.
  const float v0 = 0.5f * 2000, tri = dt * dt * float(n * (n + 1)) / 2;
  EXPECT_NEAR(p.position.x, 1000, 1e-3);
  EXPECT_NEAR(p.position.y, 2000 + float(n) * v0 * dt + 1000 * tri, 1e-2);
  EXPECT_NEAR(p.position.z, 50000 - 500 * tri, 1e-2);
  EXPECT_NEAR(p.age, float(n) * dt * rate, 1e-5);
  ASSERT_EQ(Zooms(kZoomSmokeParticle), 5);  // one queued per frame
  // The queue is not emptied between updates, so index 4 is the sprite from the fifth and latest
  // frame, the one that matches the current state of p.
  const cZoomSprite& z = Zoom(kZoomSmokeParticle, 4);
  const float age = p.age, a = 200 - 200 * age;
  EXPECT_EQ(z.colour.Red(), int(std::nearbyint(100 + 100 * age)));
  EXPECT_EQ(z.colour.Green(), int(std::nearbyint(110 - 60 * age)));
  EXPECT_EQ(z.colour.Alpha(), int(std::nearbyint(0.5f * a)));
  EXPECT_FLOAT_EQ(z.halfWidth, 500 + 1500 * age);
  EXPECT_EQ(z.fixedSize, 0);
  EXPECT_EQ(z.keepDepth, 1);

  for (; n < 10; ++n) gEffects.Update(dt);  // 0.5 s: fully in
  const cZoomSprite& full = Zoom(kZoomSmokeParticle, 9);
  EXPECT_EQ(full.colour.Alpha(), int(std::nearbyint(200 - 200 * p.age)));

  // It dies in the frame its age reaches 1.
  const int life = int(std::ceil((1 - 1e-4f) / (rate * dt)));
  for (; n < life - 1; ++n) gEffects.Update(dt);
  EXPECT_EQ(gEffects.particleCount, 1);
  gEffects.Update(dt);
  EXPECT_EQ(gEffects.particleCount, 0);
  EXPECT_GE(float(life) * dt, 1.4f - dt);
  EXPECT_LE(float(life) * dt, 2.58f + dt);
}

TEST_F(Effects, ParticlesBeyondTheEffectViewDistanceAreNotQueued) {
  ASSERT_EQ(Load(kFire), 1);
  const cParticleDef& d = gEffects.particleDefs[0];
  // The limit is held as a squared distance, so it has to be set squared. The particles at 9000
  // and 11000 lie on either side of 10000.
  gCullDistances.effectSq = 10000.0f * 10000.0f;
  gEffects.AddParticle(d, {&d, 0, 0, {0, 0, 9000}, {}, nullptr});
  gEffects.AddParticle(d, {&d, 0, 0, {0, 0, 11000}, {}, nullptr});
  gEffects.Update(0.01f);
  ASSERT_EQ(Zooms(kZoomFireParticle), 1);
  EXPECT_EQ(Zoom(kZoomFireParticle, 0).position.z, 9000);
  EXPECT_EQ(Zoom(kZoomFireParticle, 0).colour.Alpha(), 255);  // fadeIn 0: full at once
}

// Half width is minSize + (z / maxDistance) squared x (maxSize - minSize), held at maxSize beyond
// maxDistance. At 50000 that is 100 + 0.25 x 800 = 300. The cull distance is separate: 250000 is
// still drawn at 900, while 350000 lies past 300000 and queues nothing, marked by -1.
TEST_F(Effects, AGlowGrowsWithTheSquareOfItsDistanceUpToItsMaximum) {
  ASSERT_EQ(Load(kLamp), 1);
  gCullDistances.glowSq = 300000.0f * 300000.0f;
  const struct {
    float z, half;
  } cases[] = {{0, 100}, {50000, 100 + 0.25f * 800}, {100000, 900}, {250000, 900}, {350000, -1}};
  for (const auto& c : cases) {
    EmptyQueues();
    const int slot = gEffects.GlowInit("LAMP", {0, 0, c.z}, {0, 1, 0});
    ASSERT_EQ(slot, 0);
    gEffects.Update(0.02f);
    if (c.half < 0) {
      EXPECT_EQ(Zooms(8), 0) << c.z;
    } else {
      ASSERT_EQ(Zooms(8), 1) << c.z;
      EXPECT_FLOAT_EQ(Zoom(8, 0).halfWidth, c.half) << c.z;
      EXPECT_EQ(Zoom(8, 0).colour.argb, 0xB4FFC864u);
    }
    // Freeing the glow lets the next round get slot 0 again and keeps one glow per measurement.
    gEffects.GlowFree(slot);
  }
}

TEST_F(Effects, FullTablesRefuseTheNewEntryAndKeepTheOthers) {
  ASSERT_EQ(Load(kFire + kLamp), 1);
  const cParticleDef& d = gEffects.particleDefs[0];
  for (int i = 0; i < kMaxEmitters; ++i) ASSERT_EQ(gEffects.EffectInit("Fire", {}, {}, 0, nullptr), i);
  EXPECT_EQ(gEffects.EffectInit("Fire", {}, {}, 0, nullptr), -1);
  for (int i = 0; i < kMaxGlows; ++i) ASSERT_EQ(gEffects.GlowInit("Lamp", {float(i), 0, 0}, {}), i);
  EXPECT_EQ(gEffects.GlowInit("Lamp", {}, {}), -1);
  // Five particles more than fit are added. The last slot must still hold the particle numbered
  // kMaxParticles - 1, which shows that the surplus is dropped and does not overwrite older
  // entries.
  for (int i = 0; i < kMaxParticles + 5; ++i)
    gEffects.AddParticle(d, {&d, 0, 0, {float(i), 0, 0}, {}, nullptr});
  EXPECT_EQ(gEffects.particleCount, kMaxParticles);
  EXPECT_EQ(gEffects.particles[kMaxParticles - 1].position.x, kMaxParticles - 1);
  for (int i = 0; i < kMaxSparks + 1; ++i) gEffects.AddSpark({float(i), 0, 0}, {}, 0, 1, 0);
  EXPECT_EQ(gEffects.sparks.count, kMaxSparks);
  EXPECT_EQ(gEffects.sparks[kMaxSparks - 1].position.x, kMaxSparks - 1);
  EXPECT_TRUE(boxes.empty());  // full tables are silent
  // A freed slot is handed out again first; bad slot numbers are ignored.
  gEffects.EffectFree(17);
  gEffects.GlowFree(300);
  // These are the first invalid numbers below and above the tables. If one of them released a
  // wrong slot, the next requests might not return 17 and 300.
  gEffects.EffectFree(-1), gEffects.EffectFree(kMaxEmitters), gEffects.GlowFree(kMaxGlows);
  gEffects.GlowMove(kMaxGlows, {}, {}), gEffects.EffectMove(-3, {}, {});
  EXPECT_EQ(gEffects.EffectInit("Fire", {}, {}, 0, nullptr), 17);
  EXPECT_EQ(gEffects.GlowInit("Lamp", {}, {}), 300);
}

TEST_F(Effects, NoEmitterStartsWhileTheFrontEndSelectionIsSix) {
  ASSERT_EQ(Load(kFire), 1);
  std::int32_t selection = 6;
  gEffects.frontEndSelection = &selection;
  // The name is unknown on purpose. Getting -1 without a message shows that the selection is
  // tested before the name lookup, which would otherwise report the effect as not found.
  EXPECT_EQ(gEffects.EffectInit("Unknown", {}, {}, 0, nullptr), -1);
  EXPECT_TRUE(boxes.empty());
  selection = 5;
  EXPECT_EQ(gEffects.EffectInit("Fire", {}, {}, 0, nullptr), 0);
  // gEffects is global and would keep pointing at the local variable after the test returns. Only
  // EXPECT checks follow the assignment, so none of them can return early and skip this reset.
  gEffects.frontEndSelection = nullptr;
}

TEST_F(Effects, SparksFallFadeAndExpire) {
  gEffects.AddSpark({0, 1000, 0}, {1000, 0, -2000}, -0.1f, 0.5f, 7);
  gEffects.AddSpark({0, 0, 0}, {}, 0, 0, 0);  // no life: gone without being drawn
  // 0.125 and the life of 0.5 are exact in binary, so the life reaches exactly 0 after four steps.
  // The spark is drawn with the life it has at the start of a step, at fractions 1, 0.75, 0.5 and
  // 0.25, and the fifth step removes it.
  const float dt = 0.125f;
  gEffects.UpdateSparks(dt);
  ASSERT_EQ(gEffects.sparks.count, 1);
  const cSpark& s = gEffects.sparks[0];
  // Damping once per frame, then gravity over dt: 1000 x 0.9, 0 - 4200 x 0.125.
  EXPECT_FLOAT_EQ(s.velocity.x, 900);
  EXPECT_FLOAT_EQ(s.velocity.y, -525);
  EXPECT_FLOAT_EQ(s.velocity.z, -1800);
  EXPECT_FLOAT_EQ(s.position.y, 1000 - 525 * dt);
  ASSERT_EQ(Zooms(kZoomSpark), 1);
  EXPECT_EQ(Zoom(kZoomSpark, 0).colour.argb, 0xFFFFFF32u);  // f = 1
  EXPECT_EQ(Zoom(kZoomSpark, 0).halfWidth, kSparkHalfSize);
  gEffects.UpdateSparks(dt);  // f = 0.75: green 191.25, blue 37.5 to even, alpha 300 capped
  EXPECT_EQ(Zoom(kZoomSpark, 1).colour.argb, 0xFFFFBF26u);
  gEffects.UpdateSparks(dt);
  gEffects.UpdateSparks(dt);  // life 0 now: kept, but no longer drawn
  EXPECT_EQ(gEffects.sparks.count, 1);
  gEffects.UpdateSparks(dt);
  EXPECT_EQ(Zooms(kZoomSpark), 4);
  EXPECT_EQ(gEffects.sparks.count, 0);
}

// An attached particle stores its position as an offset from the object and remembers its last
// world position. The pull back towards that position scales with speedDependency and age: at age
// 0 it is nil and the particle moves fully with the object.
TEST_F(Effects, AnAttachedParticleResistsBeingCarriedTheMoreTheOlderItIs) {
  ASSERT_EQ(Load(kSmoke), 1);  // speed dependency 0.25, gravitation (0, 1000, -500)
  const cParticleDef& d = gEffects.particleDefs[0];
  cGameCell car;
  car.SetPosition(5000, 0, 0);
  gEffects.AddParticle(d, {&d, 0, 0, {}, {0, 0, 0}, &car});
  cParticle& p = gEffects.particles[0];
  EXPECT_EQ(p.previousWorld.x, 5000);  // the object's position, not the emitter's
  p.age = 0.5f;
  // A zero rate freezes the age at 0.5, so the expected acceleration uses a round number. The
  // car's jump of 1000 then gives 0.25 x 0.5 x -1000 = -125, a velocity of -12.5 after 0.1 s and
  // an offset of -1.25.
  p.ageRate = 0;
  car.SetPosition(6000, 0, 0);
  const float dt = 0.1f;
  gEffects.Update(dt);
  // a = 0.25 x 0.5 x (previous - (offset + now)) + g = (-125, 1000, -500).
  EXPECT_NEAR(p.velocity.x, -12.5f, 1e-4);
  EXPECT_NEAR(p.velocity.y, 100, 1e-4);
  EXPECT_NEAR(p.position.x, -1.25f, 1e-4);
  EXPECT_NEAR(p.previousWorld.x, 6000 - 1.25f, 1e-3);
  ASSERT_EQ(Zooms(kZoomSmokeParticle), 1);
  EXPECT_NEAR(Zoom(kZoomSmokeParticle, 0).position.x, 6000 - 1.25f, 1e-3);
}

}  // namespace
