/*
 * Defines the global game object and the globals beside it, and derives screen size, projection
 * and 2D scale from a window's client rectangle.
 */
#include "world/game.h"

#include "base/config.h"
#include "base/overlay_2d.h"
#include "engine/e3d.h"

cGame Game;

char gSavegameExtension[8] = "sav";
char gLastSelectedPlayer[32] = "-";
char gLastMPName[32] = "-";
cGrowArray<PathEntry> gTextureFolders;
cMatrix gCameraMatrix = gIdentityMatrix;
cVector gCameraPosition = gZeroVector;

cGame::cGame() = default;

cGame::~cGame() {
  hullFolders.Free();
  levelScenes.Free();
  objectTypeFolders.Free();
}

void cGame::SetViewport(const win32::RECT& client, float aspect) {
  gScreenWidth = client.right - client.left;
  gScreenHeight = client.bottom - client.top;
  // A width of 800 with aspect 0.75 gives 600.
  g2DAspectWidth = static_cast<float>(gScreenWidth) * aspect;
  E3D_set_view(0, 0, gScreenWidth, gScreenHeight, aspect, gConfig.ViewingDistance);
  g2DStuff.UpdateScale();
}
