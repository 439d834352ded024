#pragma once
// What the game does when the physics engine reports back: moved bodies are
// mirrored into their cells, the level's triangles are handed out, impacts
// become damage, sound and sparks, and broken objects turn into debris. All
// of it runs on the main thread inside TAMotion_Simulate.
#include <cstdint>
#include <span>

#include "core/containers.h"
#include "core/math.h"
#include "physics/tamotion.h"
#include "vehicles/vehicle_services.h"

class cGameCell;
class cSound;
class cMultiSound;
struct E3D_triangle;

// Cell flags these callbacks read or set.
constexpr std::uint32_t kCellTouchedByCar = 0x4000;
constexpr std::uint32_t kCellEnemyRacer = 0x8000;
constexpr std::uint32_t kCellLargeQuery = 0x10000;
constexpr std::uint32_t kCellMachinePart = 0x20000;
constexpr std::uint32_t kCellGroupObject = 0x80000;
constexpr std::uint32_t kCellCar = 0x100000;
constexpr std::uint32_t kCellChasedCar = 0x200000;

// Obstacle bits of an enemy racer's flag word, one per ray.
constexpr std::uint32_t kObstacleAhead = 0x10;
constexpr std::uint32_t kObstacleUp = 0x02;
constexpr std::uint32_t kObstacleDown = 0x80;
constexpr std::uint32_t kObstacleRight = 0x08;
constexpr std::uint32_t kObstacleLeft = 0x20;

constexpr int kWorldTriangleCapacity = 2000;
constexpr float kCarContactDamage = 375.0f;
constexpr float kImpulseDamageCap = 1500.0f;
constexpr int kMaxWorldContactSparks = 50;
constexpr int kMaxObjectContactSparks = 256;

// The impact sounds the level loads; a null sound stays silent.
struct ImpactSounds {
  cSound* hitGroup = nullptr;         // "hit_group0"
  cMultiSound* glassBreak = nullptr;  // "Glas_brk"
  cSound* hit[2] = {};                // "hit0", "hit1" ("pinball" in chapter 7)
  cSound* scrape = nullptr;           // "schleifen0"
};
extern ImpactSounds gImpactSounds;

// Set by the main menu's debug keys: every car contact adds a flat damage.
extern std::int32_t gDebugDamageMultiplier;
// 1.0 unless the chasing mission sets another value.
extern float gChasedCarDamageFactor;
// The chased car or enemy racer hit last; the missions read and forget it.
extern cGameCell* gLastHitCar;
extern float gLastObjectContactTime;

// The enemy AI's obstacle word of an enemy racer cell; until the enemy AI
// installs it, racers get no obstacle rays.
extern std::uint32_t* (*gEnemyObstacleWord)(cGameCell* enemy);
// Puts a knocked machine's record into its moving state; the machine AI
// installs it.
extern void (*gWakeMachine)(cGameCell* machine);

// Moller-Trumbore on raw vectors: 1 when the ray d from the point whose offset
// to the first vertex is t crosses the front face spanned by e1 and e2. There
// is no bound along the ray.
int RayHitsTriangle(const cVector& d, const cVector& e1, const cVector& e2, const cVector& t);
// Sets the bits of the rays of the enemy (at its forward axis, 2000 mm ahead)
// that hit one of the query's triangles; set bits are not tested again.
void EnemyObstacleRays(const TAMotion_WorldQuery* query, const cMatrix& enemy, std::uint32_t* flagWord);

// The half size of the box a cell's world query collects, in mm.
float WorldQueryHalfSize(std::uint32_t cellFlags, float radiusMetres);

// The contact damage of one physics step. The engine may report a contact
// pair more than once per step (once per solver iteration); a pair's flat
// car damage is taken once per step, and the step ends with the impulse list.
class cContactDamage {
 public:
  // The flat part of OnObjectContact: flags, debug and chase damage, last hit car.
  void ObjectContact(cGameCell* a, cGameCell* b, float now);
  // The impulse damage of a step; the first car of the list is the base of
  // the cap for every car of it. Ends the step.
  void Impulses(std::span<const TAMotion_Impulse> impulses, std::uint32_t extrasMask);

 private:
  struct Pair {
    cGameCell* a;
    cGameCell* b;
  };
  bool SeenThisStep(cGameCell* a, cGameCell* b);
  cGrowArray<Pair> pairs_;
};
extern cContactDamage gContactDamage;

// Copies one template group as debris at the broken cell's place into the
// level's debris list; the number of cells stored. A full list (1000, none
// hidden) stores no more.
int AddDebris(cGameCell* broken, const cGameCell* templateCell, std::int32_t brokenBody, std::int32_t kind);
