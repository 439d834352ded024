#pragma once
// The Windows multimedia services the game uses: the periodic timer, MCI CD
// audio and the mixer. timeGetTime lives with the other clocks in win32/time.h.
#include "platform/winmm/mci.h"
#include "platform/winmm/mixer.h"
#include "platform/winmm/timer.h"
