// Stand-in: the HUD draws nothing.
#include "world/game.h"

void cGame::DrawHeadup(float) {}
