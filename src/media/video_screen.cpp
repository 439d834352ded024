#include "media/video_screen.h"

#include "base/game_state.h"
#include "base/input.h"
#include "base/user_textures.h"
#include "core/report.h"
#include "core/timer.h"
#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/render_queue.h"
#include "media/sound_interface.h"
#include "platform/win32/window.h"

cVideoScreenHooks gVideoScreenHooks;
cVideoScreen gVideoScreen;

namespace {

constexpr float kScreenAspect = 0.7f;
constexpr float kScreenFarPlane = 1000000.0f;
constexpr float kFadeSeconds = 1.0f;
constexpr float kFrameTick = 1.0f / 180.0f;
constexpr float kFrameTimeAtStart = 1.0f / 30.0f;
constexpr float kVirtualWidth = 640.0f, kVirtualHeight = 480.0f;
// The still picture is a 512-texel texture; its edge texels are left out.
constexpr float kTexel = 1.0f / 512.0f;

cColor Grey(float brightness) {
  const int b = brightness <= 0.0f ? 0 : brightness >= 255.0f ? 255 : int(brightness);
  return cColor().Set(std::uint8_t(b), std::uint8_t(b), std::uint8_t(b), 255);
}

// At most 180 frames a second; whole milliseconds are slept, below one the clock is polled.
void WaitForFrameTick() {
  for (;;) {
    const float left = kFrameTick - timer.GetTimeSinceTick();
    if (left <= 0.0f) return;
    TimerSleep(left >= 0.001f ? std::uint32_t(left * 1000.0f) : 0u);
  }
}

}  // namespace

Element2D* QueueMoviePicture(cVisionFMV& movie, float x, float y, float w, float h, float top, float bottom,
                             cColor colour, int layer) {
  movie.DecodeFrame();
  cVideoTexture* texture = movie.Texture();
  if (texture == nullptr || !texture->registered || texture->width <= 0) return nullptr;
  // The picture fills the texture's width and its first height / width of the rows.
  const float rows = float(movie.Header().height) / float(texture->width);
  return g2DStuff.AddQuadUVLayer(&texture->material, x, y, w, h, 0.0f, top * rows, 1.0f, (bottom - top) * rows,
                                 colour, layer);
}

int cVideoScreen::Start(const char* name, int startFlags) {
  if (name == nullptr) name = "";
  flags = startFlags;
  leaving = false;
  E3D_set_view(0, 0, gScreenWidth, gScreenHeight, kScreenAspect, kScreenFarPlane);
  if (gVideoScreenHooks.textureLoader) E3D_set_texture_loader(gVideoScreenHooks.textureLoader);
  ClearMaterials();
  ClearUserTextures();
  if (flags & kScreenMovie) {
    if (!movie.CreateTextures()) return 0;
  } else if (!CreateMat(&picture, name, "PictureRender", 4)) {
    ErrorDialog("Couldn't find Texture %s", name);
    return 0;
  }
  if (flags & kScreenCaption) InitStandardFont(font, 4);
  frameCounter = 0;
  if (gVideoScreenHooks.setFrameTimes) gVideoScreenHooks.setFrameTimes(kFrameTimeAtStart);
  timer.Reset();
  if (gVideoScreenHooks.loadLevelTextures)
    gVideoScreenHooks.loadLevelTextures();
  else
    E3D_create_textures();
  gSoundInterface.ReleaseAllSounds();
  if (flags & kScreenMovie) {
    if (!movie.Start(name, flags)) {
      // A start that failed part-way may hold the file and its buffers.
      movie.Stop();
      return 0;
    }
  }
  fade.FadeInHoldOut(kFadeSeconds);
  timeoutOn = 0;
  timeLeft = 0.0f;
  gLoopMode = kLoopVideo;
  return 1;
}

void cVideoScreen::SetTimeout(float seconds) {
  timeoutOn = 1;
  timeLeft = seconds;
}

void cVideoScreen::End() {
  movie.Stop();
  // A screen ended from outside (the quit switch) may still be fading: it
  // must not stay among the running fades the menu waits for.
  fade.Reset(0);
  E3D_delete_all_user_textures();
  ClearUserTextures();
  ClearMaterials();
  leaving = false;
  gLoopMode = kLoopNothing;
}

void cVideoScreen::Leave() {
  movie.Stop();
  fade.EndHold();
  leaving = true;
}

void cVideoScreen::Frame() {
  WaitForFrameTick();
  timer.ComputeElapsedTicks();
  const float dt = timer.elapsed;
  fade.Advance(dt);
  // A screen left before its fade had risen at all has nothing to fall from.
  if (fade.phase == 4 || (leaving && fade.t <= 0.0f)) {
    win32::PostQuitMessage(0);
    return;
  }
  // The waiting picture first: the one that finished the movie is shown too.
  if (flags & kScreenMovie) movie.DecodeFrame();
  bool key;
  if ((flags & kScreenMovie) || (flags & kScreenOnlyKeyP) == 0)
    key = IsAnyKeyPressed() != 0;
  else
    key = gKeyFrames[KEY_P] == 1;
  if (key && gVideoScreenHooks.leaveAttractLoop) *gVideoScreenHooks.leaveAttractLoop = 1;
  if (key || ((flags & kScreenMovie) && movie.Finished())) Leave();
  if (timeoutOn) {
    timeLeft -= dt;
    if (timeLeft < 0.0f && !leaving) Leave();
  }
  Draw();
  Render();
}

void cVideoScreen::Draw() {
  const cColor shade = Grey(fade.Linear(255.0f));
  float offset = 0.0f;
  if (flags & kScreenMovie) {
    QueueMoviePicture(movie, 0.0f, 0.0f, kVirtualWidth, kVirtualHeight, 0.0f, 1.0f, shade, g2DStuff.currentLayer);
  } else {
    offset = fade.LinearInverse(kVirtualHeight);
    g2DStuff.AddQuadUV(&picture, 0.0f, offset, kVirtualWidth, kVirtualHeight, kTexel, kTexel, 1.0f - 2 * kTexel,
                       1.0f - 2 * kTexel, shade);
  }
  if ((flags & kScreenCaption) && gVideoScreenHooks.getText) {
    const char* text = gVideoScreenHooks.getText(kScreenCaptionText);
    if (text && *text)
      font.PrintCenteredInBox(0.0f, offset + 360.0f, kVirtualWidth, 100.0f, text,
                              Grey(fade.Linear(PingPong(64.0f, 255.0f, 500.0f))), 1.0f);
  }
}

void cVideoScreen::Render() {
  if (E3D_start_scene() == 0) {
    E3D_start_objects();
    E3D_fog_off();
    E3D_set_zbuffer(0);
    E3D_clear(0xFF000000u, 1.0f, 0, 1, 1);
    static const float eye[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    E3D_set_camera(eye, axes);
    E3D_draw_objects();
    Flush2DMenuElements();
    E3D_end_scene();
  }
  // The first frame's back buffer may still hold the screen before.
  if (frameCounter > 0) E3D_show_frame();
  ++frameCounter;
}
