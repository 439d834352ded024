#pragma once
// The physics engine's interface: plain functions on integer body handles.
// Outside the engine positions are millimetres and linear velocities mm/s;
// angular velocities are rad/s; forces, torques and masses pass unconverted.
#include <cstdint>
#include <span>
#include <vector>

#include "physics/tamath.h"

using TAMotion_body = int32_t;
inline constexpr TAMotion_body TAMOTION_NO_BODY = -1234;

// Body flag bits.
enum : uint32_t {
  TAMOTION_ACTIVE = 0x1,
  TAMOTION_GRAVITY = 0x2,
  TAMOTION_COL_OBJECT = 0x4,
  TAMOTION_COL_OBJECT2 = 0x8,
  TAMOTION_COL_OBJECT3 = 0x10,
  TAMOTION_COL_WORLD = 0x20,
  TAMOTION_COL_WORLD2 = 0x40,
  TAMOTION_COL_WORLD3 = 0x80,
  TAMOTION_DEACTIVATE = 0x100,
  TAMOTION_PERMANENT = 0x200,
  TAMOTION_RIGID = 0x400,
  TAMOTION_COLLINEAR_PRUNING = 0x800,
  TAMOTION_SKID_SUPPRESSION = 0x1000,
  TAMOTION_CONTACT_MARKED = 0x2000,
  TAMOTION_SKIP_ONCE = 0x8000,
  TAMOTION_BREAKABLE = 0x10000,
  TAMOTION_GROUP = 0x20000,
  TAMOTION_SINGLE_OBJECT = 0x40000,
  TAMOTION_GROUP_OBJECT = 0x80000,
  TAMOTION_FRAGMENT = 0x100000,
  TAMOTION_PENETRATING = 0x200000,
  TAMOTION_EXCLUDED = 0x400000,
  TAMOTION_EXPIRED = 0x800000,
};
inline constexpr uint32_t TAMOTION_COLLISION_BITS = 0xFC;  // 0x4 to 0x80

struct E3D_triangle;

// Callback records; their pointers point into engine memory valid during the call.
struct TAMotion_MoveEvent {
  void* user;
  const float* matrix;  // 12 floats: rotation, then position in mm
};

struct TAMotion_FragmentEvent {
  int32_t body;
  int32_t kind;  // 0x40000 single object, 0x80000 group object, 0 for unlock and expiry
  void* user;
  int32_t broken;
  int32_t expired;
};

struct TAMotion_WorldQuery {
  void* user;
  const cVector* centre;  // mm
  float radius;           // m
  float speed;            // m/s
  int32_t triangle_count;             // out
  const E3D_triangle* triangles;      // out, world millimetres
};

struct TAMotion_ContactEvent {
  void* user_a;
  void* user_b;  // null for the level
  float distance;
  const cVector* point_a;  // mm
  const cVector* point_b;  // mm
  const cVector* relative_velocity;  // m/s
  const cVector* tangential_velocity;
  const cVector* normal;  // from B towards A
};

struct TAMotion_Impulse {
  void* user;
  float value;
};

// What the contact passes refused or worked around, counted since the last
// TAMotion_Init or TAMotion_ResetPhysics. None of these stops a step.
struct TAMotion_StepReport {
  int32_t contacts_refused;     // the contact list held 98 contacts
  int32_t negative_diagonal;    // a contact whose own impulse would speed its approach
  int32_t pivot_limit;          // a contact given up after 1000 pivots
  int32_t no_limiting_contact;  // a contact nothing could drive (both bodies immovable)
  int32_t singular_sets;        // dependent contacts (duplicates) solved with regularisation
  int32_t unfinished_walks;     // closest-feature walks cut off at 101 evaluations (taken as touching)
  int32_t non_finite_states;    // integrations that would have left a body not finite (undone, body stopped)
  const char* matrix_text;      // the last matrix message, or ""
  const char* pivot_text;       // the last pivoting message, or ""
};
void TAMotion_GetStepReport(TAMotion_StepReport& out);

// Each callback receives the address of its record; the impulse callback gets
// the address of a std::vector<TAMotion_Impulse>, valid during the call only.
// Per step the game hears of each live contact once through the contact
// callbacks (with the velocities before that step's impulses, however many
// solver iterations run) and receives one impulse list when there were contacts.
using TAMotion_callback = void (*)(void* record);

// World.
void TAMotion_Init(const char* base_folder, const char* hull_folder, float sector_size, float extent_x,
                   float extent_z);
void TAMotion_AddHullPath(const char* folder);
void TAMotion_ResetPhysics();
int TAMotion_Simulate(float dt, int report);
void TAMotion_SetHeightRange(float low, float high);

// Creating bodies.
TAMotion_body TAMotion_CreateBody(void* user, const cMatrix& matrix, const char* hull, TAMotion_body group);
TAMotion_body TAMotion_CreateGroup(std::span<void* const> users, std::span<const cMatrix> matrices,
                                   std::span<const char* const> hulls, std::vector<int32_t>& handles);
TAMotion_body TAMotion_CreateSingleObject(void* user, const cMatrix& matrix, const char* hull,
                                          const char* template_hull);
TAMotion_body TAMotion_CreateGroupObject(std::span<void* const> users, std::span<const cMatrix> matrices,
                                         std::span<const char* const> hulls);
TAMotion_body TAMotion_CloneFragment(TAMotion_body single_object, void* user, const cMatrix& matrix,
                                     const cVector& velocity);
TAMotion_body TAMotion_CreateFragment(TAMotion_body unused, void* user, const cMatrix& matrix, const char* hull,
                                      const cVector& velocity);

// Reading state.
void TAMotion_GetMatrix(TAMotion_body h, cMatrix& out);
void TAMotion_GetPosition(TAMotion_body h, cVector& out);
void TAMotion_GetVelocity(TAMotion_body h, cVector& out);
float TAMotion_GetSpeed(TAMotion_body h);
void TAMotion_GetAngularVelocity(TAMotion_body h, cVector& out);
void TAMotion_GetRotation(TAMotion_body h, cMatrix& out);
uint32_t TAMotion_TestFlags(TAMotion_body h, uint32_t mask);
float TAMotion_GetMass(TAMotion_body h);
float TAMotion_ScaleByMass(TAMotion_body h, float x);
void TAMotion_InverseInertiaTimes(cVector& out, TAMotion_body h, const cVector& v);
int TAMotion_TouchesWorld(TAMotion_body h);
// Empties the list and appends the user of every body touching the level.
void TAMotion_ListWorldContacts(std::vector<void*>& list);

// Changing state.
void TAMotion_SetMatrix(TAMotion_body h, const cMatrix& matrix);
void TAMotion_SetPosition(TAMotion_body h, const cVector& position);
void TAMotion_SetVelocity(TAMotion_body h, const cVector& velocity);
void TAMotion_SetAngularVelocity(TAMotion_body h, const cVector& w);
void TAMotion_StopBody(TAMotion_body h);
void TAMotion_StopLinear(TAMotion_body h);
void TAMotion_StopAngular(TAMotion_body h);
void TAMotion_SetFlags(TAMotion_body h, uint32_t bits);
void TAMotion_ClearFlags(TAMotion_body h, uint32_t bits);
void TAMotion_SetLinearDamping(TAMotion_body h, float value);
void TAMotion_SetAngularDamping(TAMotion_body h, float value);
void TAMotion_SetMass(TAMotion_body h, float value);
void TAMotion_SetRestitution(TAMotion_body h, float value);
void TAMotion_SetFriction(TAMotion_body h, float value);
void TAMotion_ScaleInertia(TAMotion_body h, float factor);

// Forces, accumulated until the next step consumes them.
void TAMotion_AddForce(TAMotion_body h, const cVector& force);
void TAMotion_AddLocalForce(TAMotion_body h, const cVector& force);
void TAMotion_AddForceAtLocalPoint(TAMotion_body h, const cVector& point, const cVector& force);
void TAMotion_AddLocalForceAtLocalPoint(TAMotion_body h, const cVector& point, const cVector& force);
void TAMotion_AddTorque(TAMotion_body h, const cVector& torque);
void TAMotion_AddLocalTorque(TAMotion_body h, const cVector& torque);

// Callbacks; a null pointer installs one that does nothing.
void TAMotion_SetMoveCallback(TAMotion_callback cb);
void TAMotion_SetFragmentCallback(TAMotion_callback cb);
void TAMotion_SetUnlockCallback(TAMotion_callback cb);
void TAMotion_SetWorldQueryCallback(TAMotion_callback cb);
void TAMotion_SetWorldContactCallback(TAMotion_callback cb);
void TAMotion_SetObjectContactCallback(TAMotion_callback cb);
void TAMotion_SetImpulseCallback(TAMotion_callback cb);

// Sector grid.
void TAMotion_GetSectorCounts(int32_t& nx, int32_t& nz);
void TAMotion_GetBodySector(TAMotion_body h, int32_t& x, int32_t& z);
void TAMotion_GetSectorAt(const cVector& point, int32_t& x, int32_t& z);
void TAMotion_GetFocusSector(int32_t n, int32_t& x, int32_t& z);
void TAMotion_GetFocusCentre(int32_t& x, int32_t& z);
void TAMotion_SetFocusBody(TAMotion_body h);
void TAMotion_SetFocusPoint(const cVector& point);
