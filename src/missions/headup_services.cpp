// Stand-in: the HUD draws nothing.
#include "world/game.h"

void cGame::DrawHeadup(float) {}
void cGame::DrawMapBlip(int, int, const cVector&, float, float, std::uint32_t, float, int, int) {}
