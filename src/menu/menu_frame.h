#pragma once
// The menu run: its start and end, the menu scene and its models, the mission
// folder lists, and what the shell hands down to it.
#include <cstdint>

#include "core/containers.h"
#include "engine/scene_3di.h"

class cGameCell;

// What the menu needs from the shell above it, installed before the first menu run.
struct MenuHooks {
  const char* missionPath = "";        // Zul.ini MissionPath, ends in a backslash
  const char* internMissionPath = "";  // Zul.ini InternMissionPath
  const char* menuMovie = "";          // the background movie's path
  // The CD track of a name in the CD track list (ignoring case), -1 when not listed.
  int (*findCDTrack)(const char* name) = nullptr;
  // 1 when a drive with an audio CD is ready for the music.
  const std::int32_t* cdMusicDrive = nullptr;
  // Switches the engine to a resolution text "WxHxB".
  int (*changeResolution)(const char* text) = nullptr;
  // Saves this frame as a picture in the record directory and tells so.
  void (*saveScreenshot)() = nullptr;
  // A line of the step trace (page changes, results).
  void (*trace)(const char* step) = nullptr;
};
extern MenuHooks gMenuHooks;

// Starts the menu in a mode and sets gLoopMode to 1; 0 for an unknown mode or a failed load.
int StartMenu(const char* mode);
// Releases the menu's sounds, scenes and user textures; game state 1, loop mode 3.
void EndMenu();

// Loads one turntable model: the object "<name>_nf" of the scene "<name>.3DI"
// in the car (or extras) folder. 1, or 0 after an error dialog.
int MenuLoadCar(const char* name, cGameCell* cell, E3D_3di_handle* scene);
int MenuLoadExtra(const char* name, cGameCell* cell, E3D_3di_handle* scene);

struct MissionFileName {
  char name[260];
};
// The mission scripts (*.scr, without the extension) of a chapter's folder
// (chapter 0: the developer folder). 1, or 0 after an error dialog.
int ParseMissionNames(std::int32_t chapter, cGrowArray<MissionFileName>& list);

// A page type's line in the step trace, e.g. "cMenu: page 9".
void TraceMenu(const char* format, long value);
