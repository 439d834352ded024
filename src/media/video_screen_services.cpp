// Stand-in: a video screen starts, and its first frame ends it as faded out.
#include "media/media_services.h"
#include "platform/win32/window.h"
#include "base/game_state.h"

cVideoScreen gVideoScreen;

int cVideoScreen::Start(const char* name, int) {
  if (name == nullptr) return 0;
  gLoopMode = kLoopVideo;
  return 1;
}
void cVideoScreen::SetTimeout(float) {}
void cVideoScreen::End() { gLoopMode = kLoopNothing; }
void cVideoScreen::Frame() { win32::PostQuitMessage(0); }
