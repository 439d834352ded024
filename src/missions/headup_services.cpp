// Stand-in: the HUD draws nothing.
#include "shell/game.h"

void cGame::DrawHeadup(float) {}
