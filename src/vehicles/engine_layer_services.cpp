// Stand-in: the level sounds' engine layers are not loaded yet, so there is
// nothing to stop or start when the view changes.
#include "vehicles/game_camera.h"

std::int32_t gEngineSoundGroup = -1;

void StopCarEngineSounds() {}
void StartPlayerEngineSounds() {}
