/*
 * Holds the single global game object with the screen, camera and texture folder state, and frees
 * the game's three lists on destruction.
 */
#include "shell/game.h"


std::int32_t gGameState = kGameStateIdle;
cGame Game;

std::int32_t gScreenWidth = 0;
std::int32_t gScreenHeight = 0;
float g2DAspectWidth = 0.0f;
char gSavegameExtension[8] = "sav";
cGrowArray<PathEntry> gTextureFolders;
cMatrix gCameraMatrix = gIdentityMatrix;
cVector gCameraPosition = gZeroVector;

cGame::cGame() = default;

cGame::~cGame() {
  hullFolders.Free();
  levelScenes.Free();
  objectTypeFolders.Free();
}
