/*
 * Defines the program-wide state, idle until the shell sets it.
 */
#include "base/game_state.h"

std::int32_t gLoopMode = kLoopNothing;
std::int32_t gGameState = kGameStateIdle;
std::int32_t gScreenWidth = 0;
std::int32_t gScreenHeight = 0;
float g2DAspectWidth = 0.0f;
