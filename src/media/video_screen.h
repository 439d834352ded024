#pragma once
// The full-screen video screen `gVideoScreen`: a movie or a still picture
// over the whole screen, faded in and out, ended by a key, by the movie's
// end or by its timeout. The start-up runs it in loop mode 2 of the message
// loop (intro movie, title picture, the menu loop's cut-scenes).
//
// Also the menu's way of drawing a movie: QueueMoviePicture.
#include <cstdint>

#include "base/fade.h"
#include "base/font.h"
#include "base/two_d_stuff.h"
#include "engine/materials.h"
#include "engine/texture_slots.h"
#include "media/movie_player.h"

// Start flags. The movie flag also carries the player's sound flag (0x2).
constexpr int kScreenMovie = 0x1;
constexpr int kScreenCaption = 0x8;
constexpr int kScreenOnlyKeyP = 0x10;  // a still picture ends only by the P key
constexpr std::int32_t kScreenCaptionText = 107;

// What the screen reaches above media; the shell installs it. A null member
// is skipped (tests run the screen without the game's layers).
struct cVideoScreenHooks {
  // The game's texture loader, installed in the engine at Start.
  E3D_texture_loader textureLoader = nullptr;
  // Creates the textures registered so far; without it the engine's own creation runs.
  int (*loadLevelTextures)() = nullptr;
  // The text of a text number (the caption).
  const char* (*getText)(std::int32_t number) = nullptr;
  // Sets the frame step's frame-time history to this many seconds.
  void (*setFrameTimes)(float seconds) = nullptr;
  // Set to 1 when a key ends the screen.
  std::int32_t* leaveAttractLoop = nullptr;
};
extern cVideoScreenHooks gVideoScreenHooks;

class cVideoScreen {
 public:
  // Starts a movie (kScreenMovie) or the still picture of the texture `name`
  // and sets gLoopMode to 2; 0 after an error dialog.
  int Start(const char* name, int flags);
  // The screen ends by itself after that time.
  void SetTimeout(float seconds);
  // Stops the movie, forgets the fade and deletes every user texture.
  void End();
  // One pass of the message loop: posts WM_QUIT once the screen has faded out.
  void Frame();

  int flags = 0;
  cVisionFMV movie;
  E3D_material picture;
  cFont font;
  cFade fade;
  std::int32_t timeoutOn = 0;
  float timeLeft = 0.0f;
  std::int32_t frameCounter = 0;

 private:
  // Stops the movie and lets the fade fall.
  void Leave();
  void Draw();
  void Render();
  bool leaving = false;
};
extern cVideoScreen gVideoScreen;

// Decodes the movie's waiting picture (cVisionFMV::DecodeFrame) and queues
// the movie's texture as a 2D element of the virtual screen over (x, y, w, h):
// the picture rows from `top` to `bottom`, as parts of the picture's height
// (0 and 1 for the whole picture), in `colour`, on `layer`. Null when the
// movie has no texture on this device (a 512-wide movie without 512-wide
// textures) or none was ever started. The last picture stays after Stop.
Element2D* QueueMoviePicture(cVisionFMV& movie, float x, float y, float w, float h, float top, float bottom,
                             cColor colour, int layer);
