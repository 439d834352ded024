// Placeholders for the contact list and the collision passes: the world has
// no contacts yet, so each pass finds nothing to do.
#include "physics/collision_passes.h"

namespace tamotion {

void DeleteAllContacts() {}
void DeleteBodyContacts(TAMotion_BodyRecord*) {}
void MarkContactsStale(TAMotion_BodyRecord*) {}
void PruneContacts() {}
void TrackAllContacts() {}
void PruneCollinearContacts() {}
void ObjectPass(float) {}
void WorldPass(float) {}
void FrictionPass() {}
void ContactPass() {}
int BodyPenetratesWorld(TAMotion_BodyRecord*) { return 0; }

}  // namespace tamotion
