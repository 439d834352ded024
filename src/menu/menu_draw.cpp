// The menu's drawing: the scrolling background layers, the header band and
// logo, framed boxes and bars from the element atlas, header texts, the
// player lines and the question box. All of it is queued on the 2D layer.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/game_state.h"
#include "base/input.h"
#include "base/two_d_stuff.h"
#include "media/video_screen.h"
#include "menu/menu.h"
#include "menu/menu_dialogs.h"
#include "menu/menu_layer.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"
#include "missions/text_tables.h"
#include "vehicles/car_settings.h"

namespace {

constexpr float kAtlas = 512.0f;

// std::fmod keeps the sign of its input, so a negative remainder is lifted by one: -0.25 becomes
// 0.75. The scroll offsets thus stay between 0 and 1 however long the menu runs.
float Wrap(float value) {
  value = std::fmod(value, 1.0f);
  return value < 0.0f ? value + 1.0f : value;
}

// Where the bars lie in the element atlas: a 4 x 5 cap, a 40 x 5 segment, a 4 x 5 cap.
constexpr float kBarU = 160.0f, kBarV = 336.0f;

}  // namespace

// The parameter is ignored and the motion runs on the member frameTime. The queued layers are
// flushed by RenderLoop after the scenery and before the car, extra and trophy models.
void cMenu::DrawBackground(float) {
  const float dt = frameTime;
  swirlAngle += 0.5f * dt;
  layer1U = Wrap(layer1U + dt * std::sin(swirlAngle) * 0.25f);
  layer1V = Wrap(layer1V - dt * std::cos(swirlAngle) * 0.25f);
  // The distance of the cursor from the screen centre sets the drift: at cursorX 640 each call
  // adds 320 * 5e-6 = 0.0016 of the texture, at 320 the layer stands still.
  layer3U = Wrap(layer3U + float(cursorX - 320) * 5e-6f);
  layer3V = Wrap(layer3V + float(cursorY - 240) * 5e-6f);
  layer2V += 0.1f * dt;

  // The movie is stopped only when its fade down has finished, so the picture is gone before
  // playback ends. Clearing the flag makes StopMovie run once and not on every later frame.
  if (movieAllowed && movieFade.finished && movieFade.down && (flags & kMenuMovieRunning)) {
    flags &= ~kMenuMovieRunning;
    outlet->StopMovie();
  }
  cMenuLayerScope on(0);
  if (movieAllowed && (flags & kMenuMovieRunning) && !previewMovie)
    QueueMoviePicture(movie, 0, -88, 640, 656, 0, 1, MenuAlpha(movieFade.Linear(255.0f), 0xA0A0A0), 0);
  const float fade = backgroundFade.Linear(1.0f);
  // Start creates patternMats[0] and [2] only when movies are not allowed, so both layers using
  // them must test movieAllowed the same way.
  if ((flags & kMenuLayer1) && !movieAllowed)
    g2DStuff.AddQuadUV(&patternMats[0], 0, 0, 640, 480, layer1U, layer1V, 1, 1, MenuAlpha(fade * 150, 0xC4C4C4));
  if (flags & kMenuLayer2)
    g2DStuff.AddQuadUV(&patternMats[1], 0, 0, 640, 480, 0, Wrap(layer2V), 1, 1, MenuAlpha(fade * 128, 0xFFFFFF));
  if ((flags & kMenuLayer3) && !movieAllowed)
    g2DStuff.AddQuadUV(&patternMats[2], 0, 0, 640, 480, layer3U, layer3V, 2, 2, MenuAlpha(fade * 128, 0xFFFFFF));
}

// One fade from 0 to 100 drives two steps. Up to 50 the upper band slides from y -49 to 0.78 * 50
// - 49 = -10, and above 50 the logo gains alpha while the band stays put.
void cMenu::DrawHeader(float) {
  const float whole = logoFade.Linear(100.0f);
  const float e = std::min(whole, 50.0f);
  cMenuLayerScope on(2);
  const cColor white = MenuColour(0xFFFFFFFFu);
  const float u0 = 0.0009765625f, du = 0.9999f - u0;
  g2DStuff.AddQuadUV(&logoMat, 0, 0.78f * e - 49.0f, 640, 149, u0, 0.0f, du, 0.3096f, white);
  g2DStuff.AddQuadUV(&logoMat, 0, 379, 640, 149, u0, 0.3164f, du, 0.6279f - 0.3164f, white);
  // The logo shows in the second half of the fade, after the band has come down.
  const float logoAlpha = (std::max(whole, 50.0f) - 50.0f) * 5.1f;
  // A fade of 75 gives 25 * 5.1 = 127.5 and 100 gives 255. Below 50 the alpha is zero and the quad
  // is not queued.
  if (logoAlpha > 0.0f)
    g2DStuff.AddQuadUV(&titleMat, 0, 3, 640, 75, u0, 0.6299f, du, 0.7871f - 0.6299f, MenuAlpha(logoAlpha, 0xFFFFFF));
}

void cMenu::DrawPlayerInfo() {
  if (modeIndex == kModeBenchmarkEdition) return;
  // The item list reads textScale through a pointer, so a value left at 0.75 would shrink the
  // buttons of the pages as well.
  const float saved = textScale;
  textScale = 0.75f;
  const float page = pageFade.Linear(1.0f);
  const cColor line = MenuAlpha(page * 224, 0xE0E0E0);
  char text[256];
  if (gPlayerStatus.profileActive) {
    std::snprintf(text, sizeof text, GetText(100), gPlayerStatus.name);
    PrintTextColour(19, 392, text, line, 0, 0);
    int slot = 0;
    const int page9 = CurrentPage();
    if (page9 >= kPageMultiplayerFirst && page9 <= kPageMultiplayerLast) slot = 1;
    else if (page9 == kPageCarSelect) slot = carPageSlot;
    const char* carName = "";
    // Two lookups lead to the name: carChoice holds an index into ownedCars, and that entry's row
    // indexes gCarSettings. Each index is range checked, and a failure leaves the name empty while
    // the line is still printed.
    const std::int32_t owned = (slot >= 0 && slot < kCarSlots) ? gPlayerStatus.carChoice[slot] : -1;
    if (owned >= 0 && owned < gPlayerStatus.ownedCarCount) {
      const std::int32_t row = gPlayerStatus.ownedCars[owned].row;
      if (row >= 0 && row < kCarSettingsRows) carName = gCarSettings[row].displayName;
    }
    std::snprintf(text, sizeof text, GetText(101), carName);
    PrintTextColour(19, 404, text, line, 0, 0);
    // The clamp keeps the text number within 221 to 223, the same three texts that label the
    // difficulty answers in DrawQuestionBox.
    const int difficulty = std::clamp(gPlayerStatus.difficulty, 0, 2);
    std::snprintf(text, sizeof text, GetText(362), GetText(221 + difficulty));
    PrintTextColour(19, 416, text, MenuAlpha(page * 220, 0xE0E0E0), 0, 0);
  } else {
    PrintTextColour(19, 392, GetText(102), line, 0, 0);
  }
  textScale = saved;
}

// Besides drawing, this feeds the focus frame: a cursor strictly inside the rectangle makes it the
// target, and clearing focusFrameReset stops RenderLoop from resetting the frame. Flag 0x40 keeps
// a frame out of this.
void cMenu::DrawFrame(int x, int y, int w, int h, cColor colour, int frameFlags, int layer) {
  if ((frameFlags & 0x40) == 0 && cursorX > x && cursorX < x + w && cursorY > y && cursorY < y + h) {
    focusFrame.SetTarget(float(x - 12), float(y - 12), float(w + 24), float(h + 24));
    focusFrameReset = 0;
  }
  float tx = 0.0f, ty = 336.0f;
  if (frameFlags & 0x20) ty = 384.0f;
  else if (frameFlags & 0x80) tx = 75.0f, ty = 412.0f;
  cMenuLayerScope on(layer);
  g2DStuff.AddFrame(&elementMats[0], x, y, w, h, 12, 12, tx, ty, 64, 48, kAtlas, colour, 0);
}

// The inset of 12 cancels the margin DrawFrame adds to the focus target: a box at 100, 100 of 200
// x 80 is framed at 112, 112 with 176 x 56, and its target is again the full 200 x 80.
void cMenu::DrawBox(int x, int y, int w, int h, cColor colour, int frameFlags, int layer) {
  DrawFrame(x + 12, y + 12, w - 24, h - 24, colour, frameFlags, layer);
}

// The caps lie outside the length. A length of 100 gives two segments of 40, a cut piece of 20 and
// the end cap at x + 100, so 108 pixels are covered. A negative length counts as zero and leaves
// just the caps.
void cMenu::DrawHBar(int x, int y, int length, cColor colour, int layer) {
  cMenuLayerScope on(layer);
  E3D_material* m = &elementMats[0];
  const float t = 1.0f / kAtlas;
  g2DStuff.AddQuadUV(m, float(x - 4), float(y), 4, 5, kBarU * t, kBarV * t, 4 * t, 5 * t, colour);
  const int segments = std::max(length, 0) / 40, rest = std::max(length, 0) % 40;
  for (int i = 0; i < segments; ++i)
    g2DStuff.AddQuadUV(m, float(x + 40 * i), float(y), 40, 5, (kBarU + 4) * t, kBarV * t, 40 * t, 5 * t, colour);
  g2DStuff.AddQuadUV(m, float(x + 40 * segments), float(y), float(rest), 5, (kBarU + 4) * t, kBarV * t,
                     float(rest) / kAtlas, 5 * t, colour);
  g2DStuff.AddQuadUV(m, float(x + 40 * segments + rest), float(y), 4, 5, (kBarU + 44) * t, kBarV * t, 4 * t,
                     5 * t, colour);
}

void cMenu::DrawVBar(int x, int y, int length, cColor colour, int layer) {
  // The same pieces turned: the atlas holds them upright beside the horizontal ones.
  cMenuLayerScope on(layer);
  E3D_material* m = &elementMats[0];
  // The upright pieces start at 160 + 56 = 216, clear of the 48 texels that the horizontal cap,
  // segment and cap take up.
  const float t = 1.0f / kAtlas, u = kBarU + 56, v = kBarV;
  g2DStuff.AddQuadUV(m, float(x), float(y - 4), 5, 4, u * t, v * t, 5 * t, 4 * t, colour);
  const int segments = std::max(length, 0) / 40, rest = std::max(length, 0) % 40;
  for (int i = 0; i < segments; ++i)
    g2DStuff.AddQuadUV(m, float(x), float(y + 40 * i), 5, 40, u * t, (v + 4) * t, 5 * t, 40 * t, colour);
  g2DStuff.AddQuadUV(m, float(x), float(y + 40 * segments), 5, float(rest), u * t, (v + 4) * t, 5 * t,
                     float(rest) / kAtlas, colour);
  g2DStuff.AddQuadUV(m, float(x), float(y + 40 * segments + rest), 5, 4, u * t, (v + 44) * t, 5 * t, 4 * t,
                     colour);
}

// Centring replaces the given x and uses the screen middle: a text 75 wide after scaling starts at
// 320 - 37 = 283. The width must include textScale, or scaled text would sit off its anchor.
void cMenu::PrintTextColour(int x, int y, const char* text, cColor colour, int textFlags, int layer) {
  if (text == nullptr) return;
  const int width = int(float(normalFont.GetTextWidth(text)) * textScale + 0.5f);
  if (textFlags & kItemCentre) x = 320 - width / 2;
  if (textFlags & kItemRightAlign) x -= width;
  cMenuLayerScope on(layer);
  normalFont.Print(float(x), float(y), text, colour, textScale);
}

void cMenu::PrintText(int x, int y, const char* text, int alpha, int textFlags, int layer) {
  PrintTextColour(x, y, text, MenuAlpha(float(alpha), (textFlags & 0x1000) ? 0xB9B9B9 : 0xFFFFFF), textFlags, layer);
}

int cMenu::DrawQuestionBox(int w, int h, const char* text, int fade, int kind) {
  // The first half of the fade grows the box about its centre. At 0 shrink is 0.75, so a width of
  // 400 starts as 100 wide, 150 in from the left edge, and invisible; at 127 it is nearly full
  // size with alpha 254.
  const int n = std::min(std::max(fade, 0), 127);
  const float shrink = float(255 - 2 * n) * 0.75f / 255.0f;
  const int left = 320 - w / 2, top = 240 - h / 2;
  const int bx = int(float(left) + shrink * float(w) / 2), by = int(float(top) + shrink * float(h) / 2);
  DrawBox(bx, by, int(float(w) * (1 - shrink)), int(float(h) * (1 - shrink)), MenuAlpha(float(2 * n), 0xA0A0A0),
          0, 2);
  // Text and buttons stay at alpha zero up to a fade of 128 and reach 254 at 255, so they appear
  // once the box has its size.
  const int second = 2 * std::max(fade - 128, 0);
  {
    cMenuLayerScope on(3);
    normalFont.PrintWrapped(float(left + 12), float(top + 12), float(w - 24), 48, text != nullptr ? text : "",
                            MenuAlpha(float(second), 0xFFFFFF), 0, textScale);
  }
  const cColor box = MenuAlpha(float(second), 0xC4C4C4);
  const int row = top + 66;
  if (kind == kQuestionOk) {
    items.AddButton(0, row, GetText(103), box, second, 2000, kItemCentre, 4, 3);
  } else if (kind == kQuestionYesNo) {
    items.AddButton(left + 24, row, GetText(103), box, second, 2000, 0, 4, 3);
    items.AddButton(left + w - 24, row, GetText(104), box, second, 2001, kButtonRight, 4, 3);
  } else {
    items.AddButton(left + 20, row, GetText(221), box, second, 2002, 0, 4, 3);
    items.AddButton(0, row, GetText(222), box, second, 2003, kItemCentre, 4, 3);
    items.AddButton(left + w - 20, row, GetText(223), box, second, 2004, kButtonRight, 4, 3);
  }
  // Answers come from the focused button and not from the cursor position. Ids 2002 to 2004 map to
  // 0 to 2, and a confirm while anything else has the focus returns -1, which leaves the question
  // open.
  if (!IsMenuConfirmPressed()) return -1;
  const std::int32_t focus = items.focusedId;
  if (kind == kQuestionOk) return focus == 2000 ? 0 : -1;
  if (kind == kQuestionYesNo) return focus == 2000 ? 0 : focus == 2001 ? 1 : -1;
  return focus >= 2002 && focus <= 2004 ? focus - 2002 : -1;
}

void cMenu::DrawCursor() {
  cMenuLayerScope on(5);
  g2DStuff.AddQuadUV(&cursorMat, float(cursorX - 32), float(cursorY - 32), 64, 64, 0, 0, 1, 1,
                     MenuColour(0xE0FFFFFFu));
}
