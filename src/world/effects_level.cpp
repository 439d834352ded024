// Where the effects meet the level's cells.
#include "world/effects.h"
#include "world/level.h"

cVector EffectObjectPosition(const cGameCell& object) { return object.Position(); }
