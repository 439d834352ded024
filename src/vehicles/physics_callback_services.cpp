// Stand-in: the physics callbacks ignore their events; queries find no triangles.
#include "vehicles/vehicle_services.h"

void OnBodyMoved(const TAMotion_MoveEvent*) {}
void OnBodyUnlocked(const TAMotion_FragmentEvent*) {}
void OnBodyBroken(const TAMotion_FragmentEvent*) {}
void QueryWorldTriangles(TAMotion_WorldQuery*) {}
void OnObjectContact(const TAMotion_ContactEvent*) {}
void OnWorldContact(const TAMotion_ContactEvent*) {}
void OnContactImpulse(cList<TAMotion_Impulse>*) {}
