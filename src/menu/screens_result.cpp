// The screens after a game (ranking with the trophy, the car won on the
// turntable, the extra won with its description) and the loading screen with
// its progress bar.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/game_state.h"
#include "base/input.h"
#include "base/two_d_stuff.h"
#include "base/user_textures.h"
#include "core/crt.h"
#include "core/report.h"
#include "core/timer.h"
#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/texture_slots.h"
#include "menu/menu.h"
#include "menu/menu_frame.h"
#include "menu/menu_layer.h"
#include "menu/menu_services.h"
#include "missions/text_tables.h"
#include "vehicles/car_settings.h"
#include "world/game.h"
#include "world/level.h"
#include "world/texture_lookup.h"

namespace {

// Reward states; the extra-won screen has one step more before it waits.
constexpr std::int32_t kRewardNew = 0;
// Reached once a screen has placed its scene; ResultScreenFrame leaves it for state 2 as soon as
// pageFade stops running.
constexpr std::int32_t kRewardSetUp = 1;

std::int32_t gLoadingScreenOn = 0;

struct LoadingPicture {
  const char* city;
  const char* picture;
};
constexpr LoadingPicture kLoadingPictures[] = {
    {"LITTLE1", "load_italy1"},   {"LITTLE2", "load_italy2"}, {"CHINATOWN1", "load_china1"},
    {"CHINATOWN2", "load_china2"}, {"DOWNTOWN1", "load_down1"}, {"DOWNTOWN2", "load_down2"},
    {"EAST1", "load_east1"},      {"EAST2", "load_east2"},    {"Tutorial", "load_tutorial"},
    {"Harlem", "load_harlem"},
};

// The second argument is a direction, not a point to look at. In RankingScreen {0, 8000, -16000}
// plus {0, -8000, 16000} gives the origin, so the camera faces the place where the trophy comes to
// rest.
void LookAlong(const cVector& position, const cVector& direction) {
  gCameraMatrix.SetDirection(direction);
  gCameraMatrix.t = position;
}

void Present16(E3D_material* picture) {
  for (int i = 0; i < 16; ++i) {
    // The quad is queued anew for each frame. With a null picture the frames are merely cleared.
    if (picture != nullptr) g2DStuff.AddQuad(picture, 0, 0, 640, 480, MenuColour(0xFFFFFFFFu));
    if (E3D_start_scene() == 0) {
      E3D_clear(0, 1.0f, 0, 1, 1);
      const float position[3] = {0, 0, 0};
      E3D_set_camera(position, gIdentityMatrix.m);
      E3D_set_zbuffer(0);
      Flush2DMenuElements();
      E3D_set_zbuffer(1);
      E3D_end_scene();
    } else {
      // No scene was started, so the queued quad is dropped here; otherwise the quads of failed
      // rounds would pile up.
      g2DStuff.ClearElements();
    }
    E3D_show_frame();
  }
}

}  // namespace

// A null or unlisted city gets the general picture, so the caller can pass the result straight on
// as a texture name.
const char* LoadingPictureOf(const char* city) {
  for (const LoadingPicture& p : kLoadingPictures)
    if (city != nullptr && crt::stricmp(city, p.city) == 0) return p.picture;
  return "loading";
}

int LoadingScreenShown() { return gLoadingScreenOn; }

void ShowLoadingScreenFrame(int on) {
  gLoadingScreenOn = on;
  if (!on) {
    // Switching off loads nothing; it only shows cleared frames, so that no loading picture stays
    // on the screen.
    for (int i = 0; i < 16; ++i) {
      E3D_clear(0, 1.0f, 0, 1, 0);
      E3D_show_frame();
    }
    return;
  }
  E3D_set_view(0, 0, gScreenWidth, gScreenHeight, 0.7f, 1000000.0f);
  E3D_delete_all_user_textures();
  ClearUserTextures();
  ClearMaterials();
  E3D_material picture, back;
  CreateMat(&picture, LoadingPictureOf(gMenuCity), "loadingscreen1", 0);
  CreateMat(&back, "mmback1", "mmback1", 0);
  E3D_create_textures();
  // The textures are released right after these frames. ShowLoadingProgress later paints nothing
  // but its bar, so the picture behind it is what these frames left in the buffers.
  Present16(&picture);
  E3D_delete_all_user_textures();
  ClearUserTextures();
}

void ShowLoadingProgress(int perMille, const char*) {
  if (!gLoadingScreenOn) return;
  // Loaders may overshoot; the bar stays inside its frame.
  perMille = std::clamp(perMille, 0, 1000);
  // At 0 no bar is drawn, but the frame is still shown.
  if (perMille > 0 && gE3DDevice != nullptr) {
    const float sx = g2DStuff.scaleX > 0 ? g2DStuff.scaleX : 1.0f, sy = g2DStuff.scaleY > 0 ? g2DStuff.scaleY : 1.0f;
    d3d8::D3DRECT rect;
    rect.x1 = long(449 * sx);
    rect.y1 = long(433 * sy);
    // The bar grows from x 449 to 616 in 640x480 menu units. At 500 per mille the integer division
    // gives 83, so the right edge is 532, or 851 on the screen with a scaleX of 1.6.
    rect.x2 = long(float(449 + perMille * 167 / 1000) * sx);
    rect.y2 = long(437 * sy);
    gE3DDevice->Clear(1, &rect, d3d8::D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
  }
  E3D_show_frame();
}

namespace {

// What the three screens share each frame; 1 while the screen waits for a key.
struct ScreenStep {
  // Both are values of rewardState: 2 and 3 for the ranking and the car, 3 and 4 for the extra,
  // which uses state 2 to start its text fade.
  std::int32_t waiting, closing;
};

}  // namespace

// The part every result screen runs; `closeFades` starts the screen's own falls.
static void ResultScreenFrame(cMenu& menu, std::int32_t titleText, const ScreenStep& step, int promptX,
                              int promptY, std::int32_t displayFlag, void (*closeFades)(cMenu&)) {
  menu.UpdateFocus();
  const int alpha = int(menu.pageFade.Linear(255.0f));
  const float saved = menu.textScale;
  menu.textScale = 1.2f;
  menu.PrintText(19, 37, GetText(titleText), alpha, 0, 3);
  menu.textScale = saved;

  // Both moves wait for the page fade to come to rest. The closing state is tested before a key
  // can set it further down, so the menu result is never set in the same frame as the key press.
  if (!menu.pageFade.running) {
    if (menu.rewardState == kRewardSetUp) {
      menu.rewardState = 2;
    } else if (menu.rewardState == step.closing) {
      menu.flags &= ~displayFlag;
      gMenuResult = kMenuResultAfterReward;
    }
  }
  if (menu.rewardState == step.waiting) {
    const float a = menu.pageFade.Linear(1.0f) * PingPong(96.0f, 255.0f, 500.0f);
    menu.PrintTextColour(promptX, promptY, GetText(107), MenuAlpha(a, menu.yellowColour.argb),
                         promptX < 0 ? kItemCentre : 0, 3);
    if (IsAnyKeyPressed()) {
      closeFades(menu);
      // From the next frame on neither prompt nor key is handled, so one press starts the closing
      // fades only once.
      menu.rewardState = step.closing;
    }
  }
}

void cMenu::RankingScreen(float dt) {
  const bool trophy = (Game.resultBits & kResultRanking) != 0;
  if (rewardState == kRewardNew) {
    if (trophy) {
      flags |= kMenuShowTrophy;
      cMatrix m = gIdentityMatrix;
      m.t = {0, 0, 0};
      trophyCell.SetMatrix(m);
      LookAlong({0, 8000, -16000}, {0, -8000, 16000});
      screenFade.FadeIn(gMenuFadeIn + 0.5f, 1);
    }
    rewardState = kRewardSetUp;
  }
  if (flags & kMenuShowTrophy) {
    screenFade.Advance(dt);
    const float f = 1.0f - screenFade.Linear(1.0f);
    // The trophy flies in from behind the camera and slows down as it arrives: f falls from 1 to
    // 0, so z goes from -20000 through -5000 at half time to 0. The closing fade runs the same way
    // back.
    trophyCell.SetPosition(0, 0, -20000.0f * f * f);
  }
  ResultScreenFrame(*this, trophy ? 105 : 106, {2, 3}, -1, 390, kMenuShowTrophy, [](cMenu& m) {
    if (m.flags & kMenuShowTrophy) m.screenFade.FadeOut(gMenuFadeIn, 1);
    m.pageFade.FadeOut(gMenuFadeOut, 1);
  });
}

void cMenu::CarWonScreen(float) {
  if (rewardState == kRewardNew) {
    flags |= kMenuShowCar;
    PlaceCar({0, 0, 0});
    SetStudioLights();
    rewardState = kRewardSetUp;
  }
  const float r = rewardFade.Linear(1.0f);
  // As r rises from 0 to 1 the camera backs away from z 4000 to -8000, fast at first: a quarter of
  // the fade already gives -2000. The max keeps a negative r out of the square root.
  LookAlong({0, 2500, 4000 - 12000 * std::sqrt(std::max(r, 0.0f))}, {0, -2000, 8000});
  ResultScreenFrame(*this, 108, {2, 3}, 20, 130, kMenuShowCar, [](cMenu& m) {
    m.pageFade.FadeOut(gMenuFadeOut, 1);
    m.rewardFade.FadeOut(1.5f, 1);
  });
}

void cMenu::DrawExtraWonText(float dt) {
  // Kept between frames, because the table is searched only in the first state while the text is
  // drawn in later ones.
  static std::int32_t row = 0;
  if (rewardState == kRewardNew) {
    flags |= kMenuShowExtra;
    row = 0;
    while (gExtraSettings[row].name[0] != '\0' && crt::stricmp(gExtraSettings[row].name, Game.wonExtra) != 0) ++row;
    if (gExtraSettings[row].name[0] == '\0') {
      ErrorDialog("DrawExtraWonText: Extra %s not found", Game.wonExtra);
      // The search ends on the table's closing row; the text falls back to its last extra.
      if (row > 0) --row;
    }
    PlaceExtra({0, 0, 0});
    screenFade.Reset(1);
    SetStudioLights();
    rewardState = kRewardSetUp;
  }
  const float r = rewardFade.Linear(1.0f);
  LookAlong({-1700, 1880, 1000 - 8000 * std::sqrt(std::max(r, 0.0f))}, {0, -3500, 8000});
  // State 2 means the page fade is over. The text starts its own fade here, and ResultScreenFrame
  // begins to wait for a key at 3.
  if (rewardState == 2) {
    screenFade.FadeIn(0.5f, 1);
    rewardState = 3;
  }
  screenFade.Advance(dt);
  if (rewardState >= 3) {
    const ExtraSettings& extra = gExtraSettings[row];
    const float a = screenFade.Linear(255.0f);
    char level[128], line[300];
    // Text 113 serves as the format string, so its wording must keep one conversion that takes a
    // long.
    std::snprintf(level, sizeof level, GetText(113), static_cast<long>(extra.level));
    std::snprintf(line, sizeof line, "%s  %s", GetText(extra.nameText), level);
    const float saved = textScale;
    textScale = 1.0f;
    PrintTextColour(20, 348, line, MenuAlpha(a, 0xFFFFFF), 0, 3);
    {
      cMenuLayerScope on(3);
      normalFont.PrintWrapped(20, 376, 360, 80, GetText(extra.descriptionText), MenuAlpha(a, 0xE0E0E0), 0, 0.75f);
    }
    textScale = saved;
  }
  ResultScreenFrame(*this, 109, {3, 4}, 20, 130, kMenuShowExtra, [](cMenu& m) {
    m.pageFade.FadeOut(gMenuFadeOut, 1);
    m.rewardFade.FadeOut(1.5f, 1);
    m.screenFade.FadeOut(0.5f, 1);
  });
}
