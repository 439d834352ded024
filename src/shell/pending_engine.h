#pragma once
// Engine calls the shell needs; the engine's camera now provides them.
#include "engine/camera.h"
