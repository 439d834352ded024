#pragma once
// The contact and collision passes the step calls into. They work on the
// contact list, which lives with them; the step only orders them.
struct TAMotion_BodyRecord;

namespace tamotion {

// Contact list upkeep.
void DeleteAllContacts();
void DeleteBodyContacts(TAMotion_BodyRecord* b);  // SetMatrix, SetPosition, released bodies
void MarkContactsStale(TAMotion_BodyRecord* b);   // contact flag 4
void PruneContacts();
void TrackAllContacts();
void PruneCollinearContacts();
// Collision passes.
void ObjectPass(float dt);
void WorldPass(float dt);
// Response.
void FrictionPass();
void ContactPass();
// The level test of one body without making contacts: 1 when it penetrates.
int BodyPenetratesWorld(TAMotion_BodyRecord* b);

}  // namespace tamotion
