#pragma once
// The contact list upkeep and the collision passes the step calls into.
#include <cstdint>

#include "physics/tamath.h"

struct TAMotion_BodyRecord;
struct TAMotion_TriangleTopology;

namespace tamotion {

// Contact list upkeep (contacts.cpp).
void DeleteAllContacts();
// Released bodies, SetMatrix, SetPosition: outside a pass at once, inside one
// the contacts are marked and dropped by the pass.
void DeleteBodyContacts(TAMotion_BodyRecord* b);
void MarkContactsStale(TAMotion_BodyRecord* b);  // contact flag 4
void PruneContacts();
void TrackAllContacts();
void PruneCollinearContacts();

// Collision passes (collision_passes.cpp).
int ObjectPass(float dt);
int SkipPair(const TAMotion_BodyRecord* a, const TAMotion_BodyRecord* b);
int PairTest(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b, float dt);
int WorldPass(float dt);
int WorldTestBody(TAMotion_BodyRecord* b, float dt);
// 0 nothing, 1 contact made, 2 penetrating (make 0: at the first such triangle, nothing made).
int WorldContacts(TAMotion_BodyRecord* b, float dt, int make);
// full (optional) is set when the contact limit stopped it.
int LevelPenetrationContacts(TAMotion_BodyRecord* b, const TAMotion_TriangleTopology* triangle, bool* full = nullptr);
// The level test of one body without making contacts: 1 when it penetrates.
int BodyPenetratesWorld(TAMotion_BodyRecord* b);
// 1 when no point of the triangle abc lies within reach of p (m); 0 when some
// may, and for a triangle without normal.
int TriangleBeyond(const cVector& p, const cVector& a, const cVector& b, const cVector& c, double reach);

// Response (response.cpp).
void FrictionPass();
void ContactPass();
void BreakCheck(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b, float ja, float jb);

}  // namespace tamotion
