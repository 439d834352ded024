// Stand-in: the message overlays show nothing; a radio message is never up.
#include "missions/mission_services.h"

void ComputeOverlays(float) {}
void InitOverlays() {}
void ResetOverlays() {}
int IsOverlayActive() { return 0; }
int IsPauseMenuOpen() { return 0; }
void cBigMessage::Show(const char*, float, int) {}
void cRadioMessage::Show(std::int32_t, const E3D_material*, int) {}
void cRadioMessage::Hide(int) {}
int cRadioMessage::IsBusy() { return 0; }
int cRadioMessage::IsShown() { return 0; }
