#pragma once
// The life of the game program: start-up, the three start modes and the shutdown.
#include <cstdint>

#include "core/containers.h"
#include "platform/win32/types.h"

// The game window, created once by WinMain.
extern win32::HWND gWindow;

// Set by the video screen or the attract game when a key ends them; read
// and cleared only by the attract loop.
extern std::int32_t gLeaveAttractLoop;

struct CDTrackEntry {
  char name[32] = {};  // a city name or a mission's music name
  std::int32_t track = 0;
};
extern cGrowArray<CDTrackEntry> gCDTrackList;
// 1 when a CD drive with an audio disc is ready for the music.
extern std::int32_t gCDMusicDrive;

constexpr const char* kAppPathsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\DrovaneDemo.exe";

// A start-up step: the last-step log, and with DROVANE_STEP_TRACE naming a
// file, one appended line there per step so that tests see the whole order.
void StartupStep(const char* text);

int WinMain(win32::HINSTANCE instance, win32::HINSTANCE previous, char* commandLine, int show);
