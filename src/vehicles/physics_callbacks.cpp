/*
 * Answers the physics engine's events: a moved body's matrix goes into its cell, level triangles
 * are collected around a body on request, and contacts, impulses and breakages become damage,
 * sounds, sparks and debris. The user pointers in the events are cast straight to game cells, so
 * bodies must be created with a cell as their user. Object contacts note their pair in
 * gContactDamage, and the impulse list that follows empties those notes, which closes the step.
 * Strength and direction of many effects come from the player's state in gPlayerCarState,
 * whichever object was hit.
 */
#include "vehicles/physics_callbacks.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/crt.h"
#include "core/timer.h"
#include "engine/collision_queries.h"
#include "media/sound.h"
#include "media/sound_interface.h"
#include "physics/tamotion.h"
#include "vehicles/car_settings.h"
#include "vehicles/player_car.h"
#include "world/effects.h"
#include "world/game.h"
#include "world/level.h"

ImpactSounds gImpactSounds;
std::int32_t gDebugDamageMultiplier = 0;
float gChasedCarDamageFactor = 1.0f;
cGameCell* gLastHitCar = nullptr;
float gLastObjectContactTime = 0.0f;
std::uint32_t* (*gEnemyObstacleWord)(cGameCell* enemy) = nullptr;
void (*gWakeMachine)(cGameCell* machine) = nullptr;
cContactDamage gContactDamage;

namespace {

// One buffer serves all queries, so a query's triangles hold only until the next query overwrites
// them.
E3D_triangle gWorldTriangles[kWorldTriangleCapacity];

float Random01() { return static_cast<float>(crt::rand()) / static_cast<float>(crt::RAND_MAX_VALUE); }
float Uniform(float lo, float hi) { return lo + (hi - lo) * Random01(); }
// The three axes are drawn independently, so the results fill a cube of side 2s and not a ball.
cVector UniformVector(float s) { return {Uniform(-s, s), Uniform(-s, s), Uniform(-s, s)}; }

bool EffectSoundsOn() { return gSoundInterface.EffectsActive(); }

cGameCell* Cell(void* user) { return static_cast<cGameCell*>(user); }
bool IsCar(const cGameCell* c) { return c != nullptr && (c->flags & kCellCar) != 0; }

void PlayRange(cSound* sound, const cVector& at, float range) {
  if (sound != nullptr) sound->PlayBufferWithRange(0, at, range);
}

void PlayHitAt(const cVector& at, float range) {
  // A fast player breaking a group gets the heavy hit, heard far.
  if (gPlayerCarState.speed > 25000.0f)
    PlayRange(gImpactSounds.hit[1], at, 10000.0f);
  else
    PlayRange(gImpactSounds.hit[0], at, range);
}

// The sparks of a car ploughing through something, thrown along the player's velocity.
void PlayerSparks(const cVector& at, int n, float spread) {
  // The factor 1 + r lies between 1 and 2, so apart from the random scatter sparks move at least
  // as fast as the player and run ahead of the car.
  for (int i = 0; i < n; ++i) {
    const float r = Random01();
    const cVector position = at.Plus(UniformVector(spread));
    const cVector velocity = gPlayerCarState.velocity.Times(1.0f + r).Plus(UniformVector(800.0f));
    gEffects.AddSpark(position, velocity, 0.005f * (1.0f + Random01()), 4.12f, -1.0f);
  }
}

// A car's nose is its local -Z, its right side local +X.
cVector ForwardAxis(const cMatrix& m) { return {-m.m[2], -m.m[5], -m.m[8]}; }
cVector RightAxis(const cMatrix& m) { return {m.m[0], m.m[3], m.m[6]}; }

}  // namespace

// Nothing is divided: u and v stay scaled by det and are compared with det instead of 1. With d
// (0, 0, -1), e1 (1, 0, 0), e2 (0, 1, 0) and t (0.25, 0.25, 5), det is 1 and u and v are 0.25, a
// hit; t (0.75, 0.75, 5) gives u + v = 1.5, a miss. The distance is never worked out, so a
// triangle behind the start of the ray counts as well.
int RayHitsTriangle(const cVector& d, const cVector& e1, const cVector& e2, const cVector& t) {
  const cVector p = CrossProduct(d, e2);
  const float det = DotProduct(e1, p);
  // One test drops both rays parallel to the triangle (det near 0) and those meeting its back (det
  // negative).
  if (det < 0.00001f) return 0;
  const float u = DotProduct(t, p);
  if (u < 0.0f || u > det) return 0;
  const cVector q = CrossProduct(t, e1);
  const float v = DotProduct(d, q);
  if (v < 0.0f || u + v > det) return 0;
  return 1;
}

// For a level racer the up and down rays slope by about 14 degrees (0.25 to 1) and the side rays
// by about 27 degrees (0.5 to 1). The factor 1000000 sets no reach; it only makes det large
// against the fixed threshold in RayHitsTriangle. Bits are only ever set here, so whoever owns the
// word has to clear it before an obstacle can be seen to be gone.
void EnemyObstacleRays(const TAMotion_WorldQuery* query, const cMatrix& enemy, std::uint32_t* flagWord) {
  if (query == nullptr || flagWord == nullptr || query->triangles == nullptr) return;
  const cVector f = ForwardAxis(enemy);
  const cVector r = RightAxis(enemy);
  const cVector origin = enemy.t.Plus(f.Times(2000.0f));
  struct Ray {
    std::uint32_t bit;
    cVector direction;
  } const rays[] = {
      {kObstacleAhead, f.Times(1000000.0f)},
      {kObstacleUp, cVector{f.x, f.y + 0.25f, f.z}.Times(1000000.0f)},
      {kObstacleDown, cVector{f.x, f.y - 0.25f, f.z}.Times(1000000.0f)},
      {kObstacleRight, f.Plus(r.Times(0.5f)).Times(1000000.0f)},
      {kObstacleLeft, f.Minus(r.Times(0.5f)).Times(1000000.0f)},
  };
  for (std::int32_t i = 0; i < query->triangle_count; ++i) {
    const E3D_triangle& tri = query->triangles[i];
    const cVector a{tri.a[0], tri.a[1], tri.a[2]};
    const cVector e1 = cVector{tri.b[0], tri.b[1], tri.b[2]}.Minus(a);
    const cVector e2 = cVector{tri.c[0], tri.c[1], tri.c[2]}.Minus(a);
    const cVector t = origin.Minus(a);
    for (const Ray& ray : rays)
      if ((*flagWord & ray.bit) == 0 && RayHitsTriangle(ray.direction, e1, e2, t)) *flagWord |= ray.bit;
  }
}

// The two factors multiply: a radius of 5 gives 5000, an enemy racer 15000, and a cell with both
// flags 45000.
float WorldQueryHalfSize(std::uint32_t cellFlags, float radiusMetres) {
  float h = radiusMetres * 1000.0f;
  if (cellFlags & kCellEnemyRacer) h *= 3.0f;
  if (cellFlags & kCellLargeQuery) h *= 3.0f;
  return h;
}

// Asking also records: an unknown pair is stored and answered with false, so the next call for it
// in the same step returns true. The order of the two cells does not matter.
bool cContactDamage::SeenThisStep(cGameCell* a, cGameCell* b) {
  for (std::int32_t i = 0; i < pairs_.count; ++i) {
    const Pair& p = pairs_.data[i];
    if ((p.a == a && p.b == b) || (p.a == b && p.b == a)) return true;
  }
  pairs_.Push({a, b});
  return false;
}

// After the swap b is a car and a is the other object, which may be a car too; a pair without a
// car leaves no trace. The touched flag is set ahead of the pair check because setting it twice
// changes nothing.
void cContactDamage::ObjectContact(cGameCell* a, cGameCell* b, float now) {
  if (a == nullptr || b == nullptr) return;
  if (!IsCar(b)) {
    if (!IsCar(a)) return;
    std::swap(a, b);
  }
  a->flags |= kCellTouchedByCar;
  // Flat damage once per pair and step, however often the solver reports it.
  if (SeenThisStep(a, b)) return;
  if (gDebugDamageMultiplier != 0) b->damage += kCarContactDamage;
  const bool chased = (a->flags & kCellChasedCar) != 0;
  // OnObjectContact renews gLastObjectContactTime after every object contact, of whatever pair, so
  // this measures the pause since the last one. Contacts at 1.0 and 1.2 cost the chased car damage
  // once at most, and steady contact holds further damage off until there is a gap of more than
  // 0.25.
  if (chased && now - gLastObjectContactTime > 0.25f) a->damage += gChasedCarDamageFactor * kCarContactDamage;
  if (chased || (a->flags & kCellEnemyRacer) != 0) gLastHitCar = a;
}

void cContactDamage::Impulses(std::span<const TAMotion_Impulse> impulses, std::uint32_t extrasMask) {
  // Emptying the list here lets the same pairs count again in the next step, even when no impulses
  // came.
  pairs_.count = 0;
  const float carFactor = (extrasMask & static_cast<std::uint32_t>(kExtraCarosserie)) ? 0.0003f : 0.0012f;
  bool haveBase = false;
  float base = 0.0f;
  for (const TAMotion_Impulse& impulse : impulses) {
    cGameCell* cell = Cell(impulse.user);
    if (cell == nullptr) continue;
    if (!IsCar(cell)) {
      cell->damage += impulse.value * 0.002f;
      continue;
    }
    if (!haveBase) {
      base = cell->damage;
      haveBase = true;
    }
    // Worked case for the first car, at 1000 damage: an impulse of 2000000 adds 2400 and is cut
    // back to 2500, while with the body extra it adds only 600 and gives 1600.
    cell->damage += impulse.value * carFactor;
    if (cell->damage > base + kImpulseDamageCap) cell->damage = base + kImpulseDamageCap;
    if (EffectSoundsOn()) {
      // The heavy hit has a fixed range; below it the range follows the impulse, so 500000 is
      // heard at a range of 50. Both play at the player's position, whichever car took the
      // impulse.
      if (impulse.value > 1000000.0f)
        PlayRange(gImpactSounds.hit[1], gPlayerCarState.position, 10000.0f);
      else if (impulse.value > 1000.0f)
        PlayRange(gImpactSounds.hit[0], gPlayerCarState.position, impulse.value * 0.0001f);
    }
  }
}

// Follows the template's next chain up to the first cell that is not a physics object and places a
// copy of each member. A hidden cell in the debris list is reused before the list is allowed to
// grow.
int AddDebris(cGameCell* broken, const cGameCell* templateCell, std::int32_t brokenBody, std::int32_t kind) {
  cGameCellList& debris = Game.level.debris;
  // Rotation and position are copied before the loop: OnBodyBroken has already hidden the broken
  // cell, so if it lies in the debris list a piece may overwrite its slot.
  const cMatrix rotation = broken->GetRotation();
  const cVector origin = broken->Position();
  const cVector templatePosition = templateCell->Position();
  cGameCell* previous = nullptr;
  int stored = 0;
  for (const cGameCell* member = templateCell; member != nullptr; member = member->next) {
    if (member->typeRecord == nullptr || member->typeRecord->behaviour != kBehaviourPhysikobject) break;
    cGameCell* slot = nullptr;
    for (std::int32_t i = 0; i < debris.cells.count; ++i)
      if (debris.cells[i].flags & kCellHidden) {
        slot = &debris.cells[i];
        break;
      }
    if (slot == nullptr) {
      if (debris.cells.count >= kDebrisCells) break;
      slot = debris.cells.PushBlank();
      if (slot == nullptr) break;
    }
    cGameCell piece = *member;
    const cVector offset = member->Position().Minus(templatePosition);
    // The member's offset from the template head is turned with the broken object, so the pieces
    // start in the same arrangement the object had.
    const cVector at = origin.Plus(rotation.TransformVector(offset.x, offset.y, offset.z));
    piece.SetRotation(rotation);
    piece.SetPosition(at.x, at.y, at.z);
    piece.flags &= ~kCellHidden;
    if (stored == 0) piece.flags |= kCellGroupHead;
    piece.flags |= kCellGroupMember;
    // The copied link still points into the template's chain; it is cut here and set again when
    // the next piece is stored.
    piece.next = nullptr;
    *slot = piece;
    if (previous != nullptr) previous->next = slot;
    previous = slot;
    ++stored;

    cVector velocity = gPlayerCarState.velocity.Times(0.0011f);
    velocity.y -= 3.0f;
    cMatrix matrix = rotation;
    matrix.t = at;
    const char* hull = member->TypeName();
    // Kind 0x40000 clones the broken body; other kinds get a new body from the hull named after
    // the member's type. A piece whose body index comes back negative is still stored and counted,
    // but gets no spin.
    slot->body = kind == 0x40000 ? TAMotion_CloneFragment(brokenBody, slot, matrix, velocity)
                                 : TAMotion_CreateFragment(brokenBody, slot, matrix, hull, velocity);
    if (slot->body >= 0) {
      // The spin grows with the player's speed: 20000 gives up to 2 either way about each axis.
      const float s = gPlayerCarState.speed * 0.0001f;
      TAMotion_SetAngularVelocity(slot->body, UniformVector(s));
    }
  }
  return stored;
}

void OnBodyMoved(const TAMotion_MoveEvent* event) {
  if (event == nullptr || event->user == nullptr || event->matrix == nullptr) return;
  const float* m = event->matrix;
  cMatrix matrix;
  // The event's matrix holds nine rotation values followed by the three of the position.
  for (int i = 0; i < 9; ++i) matrix.m[i] = m[i];
  matrix.t = {m[9], m[10], m[11]};
  Cell(event->user)->SetMatrix(matrix);
}

void OnBodyUnlocked(const TAMotion_FragmentEvent* event) {
  if (event == nullptr || event->user == nullptr || !EffectSoundsOn()) return;
  PlayRange(gImpactSounds.hitGroup, Cell(event->user)->Position(), 10000.0f);
}

void OnBodyBroken(const TAMotion_FragmentEvent* event) {
  if (event == nullptr || event->user == nullptr) return;
  cGameCell* cell = Cell(event->user);
  if (!event->broken) {
    // An expired piece is only hidden, which makes its slot available to AddDebris again.
    if (event->expired) cell->flags |= kCellHidden;
    return;
  }
  cell->flags |= kCellHidden;
  const cVector at = cell->Position();
  const bool glass = cell->typeRecord != nullptr && (cell->typeRecord->flags & kTypScheibe) != 0;
  // Glass takes precedence: a pane of kind 0x80000 makes the glass sound but neither the heavy hit
  // nor the sparks.
  const bool group = !glass && event->kind == 0x80000;
  if (EffectSoundsOn() && (glass || group)) {
    if (gImpactSounds.glassBreak != nullptr) gImpactSounds.glassBreak->PlayRandomAt(at, 10000.0f);
    if (group) PlayHitAt(at, 5000.0f);
  }
  // A group bursting apart throws sparks, heard or not.
  if (group)
    for (int i = 0; i < kMaxSparks; ++i) {
      const float r = Random01();
      const cVector position = at.Plus({Uniform(-2000.0f, 2000.0f), 0.0f, Uniform(-2000.0f, 2000.0f)});
      const cVector velocity = gPlayerCarState.velocity.Times(1.0f + r).Plus(UniformVector(800.0f));
      gEffects.AddSpark(position, velocity, 0.005f * (1.0f + r), 4.12f, -1.0f);
    }
  const char* typeName = cell->TypeName();
  if (typeName == nullptr) return;
  // The pieces come from the first-found level cell of the same type name; without one the object
  // simply disappears.
  const cGameCell* templateCell = Game.level.cells.CellByTypeName(typeName);
  if (templateCell == nullptr) return;
  AddDebris(cell, templateCell, event->body, event->kind);
}

void QueryWorldTriangles(TAMotion_WorldQuery* query) {
  if (query == nullptr || query->centre == nullptr) return;
  // Cleared before anything can fail, so a level without a scene or a box without triangles
  // answers with an empty list.
  query->triangle_count = 0;
  query->triangles = gWorldTriangles;
  cGameCell* cell = Cell(query->user);
  const std::uint32_t flags = cell != nullptr ? cell->flags : 0;
  cVector centre = *query->centre;
  const bool enemy = (flags & kCellEnemyRacer) != 0;
  // A racer's box is moved ahead along its nose by an amount that grows with speed: a speed of 50
  // puts its centre 13000 in front. The enemy flag can only be set when there is a cell, so cell
  // needs no further check.
  if (enemy) centre.Add(ForwardAxis(cell->GetRotation()).Times(query->speed * 100.0f + 8000.0f));
  const float h = WorldQueryHalfSize(flags, query->radius);
  const float c[3] = {centre.x, centre.y, centre.z};
  E3D_box_setup(c, h, kWorldTriangleCapacity, gWorldTriangles);
  if (Game.level.levelScene.allocation != nullptr && E3D_box_collect_3di(&Game.level.levelScene))
    query->triangle_count = E3D_get_triangle_count();
  if (query->triangle_count > 0 && enemy && gEnemyObstacleWord != nullptr)
    EnemyObstacleRays(query, cell->GetMatrix(), gEnemyObstacleWord(cell));
}

void OnWorldContact(const TAMotion_ContactEvent* event) {
  if (event == nullptr || event->user_a == nullptr || event->point_a == nullptr) return;
  cGameCell* a = Cell(event->user_a);
  const cVector relative = event->relative_velocity != nullptr ? *event->relative_velocity : gZeroVector;
  const cVector frame = event->tangential_velocity != nullptr ? *event->tangential_velocity : gZeroVector;
  const float s = std::sqrt(LengthSquared(relative));
  if (EffectSoundsOn()) {
    if (IsCar(a)) {
      PlayRange(gImpactSounds.scrape, *event->point_a, LengthSquared(frame) * 0.025f);
    } else if (a->typeRecord != nullptr && a->typeRecord->sound != nullptr && s > 3.0f) {
      a->typeRecord->sound->PlayRandomAt(a->Position(), 1.0f);
    }
  }
  // While the player drives, slow contacts below 5 throw no sparks; in other states they still do.
  if (gPlayerCar.state == kCarDriving && s < 5.0f) return;
  // The speed is limited before rounding, then the count to 50: 30.4 gives 30 sparks and 400 gives
  // 50.
  const int n = std::min(static_cast<int>(std::lround(std::min(s, 1000.0f))), kMaxWorldContactSparks);
  for (int i = 0; i < n; ++i) {
    const cVector position = event->point_a->Plus(UniformVector(20.0f));
    const float r = Random01();
    // Hard impacts leave sparks standing at the contact point; softer ones send them along the
    // tangential velocity.
    if (s > 20.0f)
      gEffects.AddSpark(position, gZeroVector, 0.001f + 0.004f * r, 2.12f, -1.0f);
    else
      gEffects.AddSpark(position, frame.Times(500.0f + 1000.0f * r), 0.0025f * Random01(), 2.12f, -1.0f);
  }
}

void OnObjectContact(const TAMotion_ContactEvent* event) {
  if (event == nullptr) return;
  const float now = timer.GetTime();
  cGameCell* a = Cell(event->user_a);
  cGameCell* b = Cell(event->user_b);
  // Must run before the contact time is renewed at the end, or the chased car's pause would always
  // be zero.
  gContactDamage.ObjectContact(a, b, now);
  // An AI machine part wakes up when knocked.
  for (cGameCell* c : {a, b})
    if (c != nullptr && (c->flags & kCellMachinePart) != 0) {
      if (gWakeMachine != nullptr) gWakeMachine(c);
      if (c->body >= 0) TAMotion_ClearFlags(c->body, 0x100);
    }
  // Sparks need the car as the first cell; the swap inside ObjectContact works on its own copies
  // and does not change a and b here.
  if (a != nullptr && b != nullptr && event->point_a != nullptr && IsCar(a) &&
      (IsCar(b) || (b->flags & kCellGroupObject) != 0)) {
    if (((a->flags | b->flags) & kCellChasedCar) != 0) {
      for (int i = 0; i < kMaxObjectContactSparks; ++i)
        gEffects.AddSpark(event->point_a->Plus(UniformVector(20.0f)), UniformVector(2500.0f),
                          0.001f * Random01(), 2.12f, -1.0f);
    } else {
      // A speed of 20000 gives 100 sparks, and from about 51200 on the limit of 256 applies.
      const long n = std::lround(std::min(gPlayerCarState.speed * 0.005f, 1000.0f));
      PlayerSparks(*event->point_a, static_cast<int>(std::min<long>(n, kMaxObjectContactSparks)), 20.0f);
    }
  }
  gLastObjectContactTime = now;
}

void OnContactImpulse(const std::vector<TAMotion_Impulse>* impulses) {
  if (impulses == nullptr) return;
  gContactDamage.Impulses(*impulses, static_cast<std::uint32_t>(gExtrasMask));
}
