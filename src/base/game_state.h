#pragma once
// What the program is doing, read by every layer: the loop mode, the game
// state and the screen size. The shell's start-up and loops set them.
#include <cstdint>

// gLoopMode: what one pass of the message loop runs.
constexpr std::int32_t kLoopGame = 0;
constexpr std::int32_t kLoopMenu = 1;
constexpr std::int32_t kLoopVideo = 2;
constexpr std::int32_t kLoopNothing = 3;
extern std::int32_t gLoopMode;

// gGameState values.
constexpr std::int32_t kGameStateIdle = 1;
constexpr std::int32_t kGameStateGame = 4;
constexpr std::int32_t kGameStateDemoCamera = 5;
constexpr std::int32_t kGameStateAttract = 6;
constexpr std::int32_t kGameStateBenchmark = 7;
constexpr std::int32_t kGameStateEditor = 8;
extern std::int32_t gGameState;

// The client rectangle's size and the 2D aspect width (width x AspectRatio).
extern std::int32_t gScreenWidth;
extern std::int32_t gScreenHeight;
extern float g2DAspectWidth;
