// Stand-in: the message overlays show nothing.
#include "missions/mission_services.h"

void ComputeOverlays(float) {}
void InitOverlays() {}
void ResetOverlays() {}
void cBigMessage::Show(const char*, float, int) {}
