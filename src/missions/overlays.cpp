/*
 * Steps and draws the radio message, the big message, the pause menu and the question box, all
 * through four global objects. ComputeOverlays updates them in that order; an object's Update
 * advances its fades first, then draws, then reads input if it takes any. Show, Open, Hide and
 * Close do not draw: they set state and start fades which the following updates carry on. An
 * answer in the question box is kept until the box and then the pause menu have faded out, and
 * after that it ends the message loop. Drawing is laid out on a virtual screen of 640 x 480, so
 * code that changes the screen size or the layer has to put it back.
 */
#include "missions/overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/input.h"
#include "core/timer.h"
#include "media/sound_interface.h"
#include "media/speech.h"
#include "missions/headup.h"
#include "missions/headup_draw.h"
#include "missions/mission.h"
#include "missions/mission_links.h"
#include "missions/text_tables.h"
#include "platform/win32/window.h"
#include "world/game.h"
#include "world/hud_materials.h"

cRadioMessage gRadioMessage;
cBigMessage gBigMessage;
cPauseMenu gPauseMenu;
cQuestionBox gQuestionBox;

namespace {

constexpr float kRadioFade = 0.3f;
constexpr float kPanelFade = 0.3f;
constexpr float kEntriesFade = 0.2f;
// Four of these rows fill the pause panel's height of 80 exactly; a change here or in
// kPauseEntries needs a new panel height too.
constexpr float kRowHeight = 20.0f;
constexpr int kPauseEntries = 4;
// Entry i uses text 330 + i, so the texts must stay in the order of the entries in
// cPauseMenu::Update.
constexpr std::int32_t kPauseTexts = 330;  // continue, restart, back to the menu, quit
constexpr std::int32_t kQuestionMenuText = 334;
constexpr std::int32_t kQuestionQuitText = 335;
constexpr std::int32_t kAnswerTexts = 336;  // 336 the first answer, 337 the second
constexpr std::uint32_t kWhite = 0xFFFFFFu;
constexpr std::uint32_t kYellow = 0xFFFF00u;
constexpr std::int32_t kMenuResultQuit = 5;

// Radio and big messages over the HUD and its map blips, the pause menu and
// its box over all.
constexpr int kMessageLayer = 2;
constexpr int kMenuLayer = 3;

// Restores the layer in its destructor, because the Update methods return from several places
// after setting it.
struct LayerScope {
  explicit LayerScope(int layer) : saved(g2DStuff.currentLayer) { g2DStuff.currentLayer = layer; }
  ~LayerScope() { g2DStuff.currentLayer = saved; }
  std::int32_t saved;
};

// Drops the top byte so that WithAlpha can supply the alpha of the moment.
std::uint32_t HudRgb() { return Game.fadeColour & 0x00FFFFFFu; }
int SpeechMode() { return Game.headupTextSpeechMode; }

// Tested before a FadeOut, so that a second request to close does not start the fall again.
bool Falling(const cFade& f) { return f.mode == 1 && f.down == 1; }
// Risen and resting at full.
bool FullyShown(const cFade& f) { return f.mode == 0 && f.down == 0 && f.finished == 1; }
// Never started since its reset (idle at zero).
bool Idle(const cFade& f) { return f.mode == 0 && f.finished == 0 && f.running == 0; }

// A null text becomes an empty string, and a longer one is cut to 1023 characters and its
// terminator.
void CopyText(char (&out)[1024], const char* text) { std::snprintf(out, sizeof out, "%s", text ? text : ""); }

// Mouse position on the 640 x 480 virtual screen.
float MouseX() { return g2DStuff.scaleX > 0 ? float(gMouseX) / g2DStuff.scaleX : float(gMouseX); }
// With a scale of 1.6, pixel 768 becomes 480. A scale of zero or less cannot divide, so the raw
// pixel is taken.
float MouseY() { return g2DStuff.scaleY > 0 ? float(gMouseY) / g2DStuff.scaleY : float(gMouseY); }

bool NetworkRace() { return gMission != nullptr && gMission->type == kMissionMultiplayerRace; }
// The network race cannot be restarted or left to the desktop from here.
bool EntryEnabled(int entry) { return !(NetworkRace() && (entry == 1 || entry == 3)); }

// May be called frame after frame: once the message is falling, nothing more happens.
void CloseRadio(cRadioMessage& r) {
  if (!Falling(r.fade)) r.fade.FadeOut(kRadioFade, 0);
}

// A speechId of -1 means that no speech has been started for this message.
bool RadioSpeaking(const cRadioMessage& r) { return r.speechId >= 0 && IsSpeechPlaying(r.speechId); }
void StopRadioSpeech(cRadioMessage& r) {
  if (r.speechId >= 0) StopSpeech(r.speechId);
}

// Draws two nested frames around the screen centre, the inner one 4 units in on each side. At 320
// x 80 the outer corner is at 160, 200 and the inner one at 164, 204.
void DrawPanel(float width, float height, float fade) {
  const float x = 320.0f - width / 2, y = 240.0f - height / 2;
  hud::Frame(x, y, width, height, hud::WithAlpha(HudRgb(), 244.0f * fade));
  hud::Frame(x + 4, y + 4, width - 8, height - 8, hud::WithAlpha(HudRgb(), 180.0f * fade));
}

}  // namespace

void RestartMission() {
  ExitMission();
  // ExitMission has already ended the old mission, so a failed start has nothing to go back to and
  // the program is asked to quit. Sounds and timer are touched after a successful start only.
  if (!InitMission(Game.currentChapter, Game.currentMission)) {
    win32::PostQuitMessage(0);
    return;
  }
  gSoundInterface.StartLevelSounds();
  timer.Reset();
}

// ---- radio message ----

void cRadioMessage::Show(std::int32_t number, const E3D_material* head, int showFlags) {
  cRadioMessage& r = gRadioMessage;
  // A message that is up wins: the new one is dropped, not queued. IsBusy tells a caller
  // beforehand.
  if (r.active) return;
  r.fade.Reset(0);
  r.textNumber = number;
  CopyText(r.text, GetText(number));
  r.fade.FadeIn(kRadioFade, 0);
  r.portrait = head;
  r.flags = showFlags;
  r.scrollSpeed = 8.0f;
  // Time to read before scrolling starts: 2 seconds plus a sixtieth per character, counted up to
  // 150. A text of 90 characters gets 3.5 seconds, and the longest wait is 4.5.
  r.timeLeft = 2.0f + float(std::min<std::size_t>(std::strlen(r.text), 150)) / 60.0f;
  r.endDelay = (showFlags & kRadioLongEnd) ? 10.0f : 2.0f;
  r.scroll = 0.0f;
  r.allShown = 0;
  // The speech does not start here but in Update, when the fade has fully risen.
  r.speechId = -1;
  r.active = 1;
}

// The speech stops in any case. Skipping the text needs keepText 0 and a message that holds the
// keys: before scrolling is due it closes at once, later the scroll goes from 8 to 90 units a
// second, and if the whole text has been seen the end delay is used up.
void cRadioMessage::Hide(int keepText) {
  cRadioMessage& r = gRadioMessage;
  StopRadioSpeech(r);
  if (keepText != 0 || (r.flags & kRadioHoldsKeys) == 0 || !r.active) return;
  if (r.timeLeft >= 0.0f) {
    CloseRadio(r);
    return;
  }
  r.scrollSpeed = 90.0f;
  if (r.allShown) r.endDelay = -0.1f;
}

// In speech-only mode a message without kRadioShownWhenSpoken counts as not shown, even while its
// portrait is on the screen.
int cRadioMessage::IsShown() {
  const cRadioMessage& r = gRadioMessage;
  if (SpeechMode() == kHeadupSpeechOnly && (r.flags & kRadioShownWhenSpoken) == 0) return 0;
  return r.active;
}

int cRadioMessage::IsBusy() {
  const cRadioMessage& r = gRadioMessage;
  // The speech is asked first, since it can still be playing when the message itself is no longer
  // active.
  return RadioSpeaking(r) ? 1 : r.active;
}

void cRadioMessage::Update(float dt) {
  // The end of a fade has two meanings: after the fall the message is over, after the rise its
  // speech may begin. The text number also serves as the speech number.
  if (fade.Advance(dt)) {
    if (fade.down) {
      active = 0;
    } else if (SpeechMode() != kHeadupTextOnly) {
      PlaySpeech(textNumber);
      speechId = textNumber;
    }
  }
  if (!active) return;
  LayerScope layer(kMessageLayer);
  const float f = fade.Linear(1.0f);
  const bool speechOnly = SpeechMode() == kHeadupSpeechOnly;
  // In speech-only mode the portrait slides in from the left, x going from -62 to 6. Otherwise
  // portrait and text rise from below the screen, y going from 493 to 393.
  const float x = speechOnly ? 6.0f - 68.0f * (1.0f - f) : 149.0f;
  const float y = speechOnly ? 158.0f : 393.0f + 100.0f * (1.0f - f);
  if (Game.hudOn && portrait != nullptr) {
    hud::Frame(x, y, 60, 79, hud::WithAlpha(HudRgb(), 224.0f * f));
    g2DStuff.AddQuadUV(const_cast<E3D_material*>(portrait), x + 5, y + 5, 50, 69, 0, 0, 1, 1,
                       hud::WithAlpha(kWhite, 224.0f * f));
  }
  if (speechOnly) {
    if (fade.mode != 0 || fade.down) return;  // still rising, or closing
    // Without a text the speech alone sets the length, so a message whose speech is not playing
    // closes as soon as it has risen.
    if (RadioSpeaking(*this)) return;
    StopRadioSpeech(*this);
    CloseRadio(*this);
    return;
  }
  const float px = x + 64.0f;
  hud::Frame(px, y, 247, 79, hud::WithAlpha(HudRgb(), 224.0f * f));
  timeLeft -= dt;
  // Three stages follow one another: timeLeft runs out, the text scrolls until its end has been
  // seen, then endDelay runs. A speech still playing holds the message open beyond that.
  if (allShown) {
    if (timeLeft < 0.0f) {
      endDelay -= dt;
      if (endDelay < 0.0f && !RadioSpeaking(*this)) {
        StopRadioSpeech(*this);
        CloseRadio(*this);
      }
    }
  } else if (timeLeft < 0.0f) {
    scroll += dt * scrollSpeed;
  }
  // The result counts from the next frame on, as allShown is read further up. The scroll is passed
  // in whole units.
  if (hud::Font().PrintWrappedScrolled(px + 2, y + 2, 243, 75, int(scroll), text,
                                       hud::WithAlpha(kYellow, 224.0f * f), 0, 0.75f))
    allShown = 1;
}

// ---- big message ----

void cBigMessage::Show(const char* message, float holdTime, int showStyle) {
  cBigMessage& b = gBigMessage;
  // Unlike the radio, a new big message replaces the one that is up and restarts both fades.
  b.holdFade.Reset(0);
  b.fade.Reset(0);
  CopyText(b.text, message);
  b.style = showStyle;
  // The hold fade is used as a clock and runs alongside the rise: 2 seconds of hold with a rise of
  // 0.3 leave 1.7 at full strength. With holdTime 0 it is not started.
  if (holdTime > 0.0f) b.holdFade.FadeIn(holdTime, 0);
  b.fade.FadeIn(showStyle == 1 ? 0.5f : 0.3f, 0);
  b.width = 280.0f;
  // The result for a wrap width of 280 becomes the box height, which Update needs to centre the
  // box.
  b.height = float(hud::Font().PrintWrapped(0, 0, 280, 480, b.text, cColor{}, 2, 1.0f));
  b.active = 1;
}

void cBigMessage::Hide() {
  cBigMessage& b = gBigMessage;
  if (b.active && !Falling(b.fade)) b.fade.FadeOut(b.style == 1 ? 0.75f : 0.3f, 0);
}

void cBigMessage::Update(float dt) {
  if (!active) return;
  // When the hold time is up the message is hidden just as a caller would do it, and the fall then
  // runs through the fade below.
  if (holdFade.Advance(dt) && !holdFade.down) Hide();
  if (fade.Advance(dt) && fade.down) {
    active = 0;
    return;
  }
  LayerScope layer(kMessageLayer);
  const float f = fade.Linear(1.0f);
  const bool falling = Falling(fade);
  cFont& font = hud::Font();
  if (style == 1) {
    g2DStuff.SetVirtualScreen(448, 336);
    // The font is shared, so its spacing is saved here and put back after drawing.
    const float spacing = font.spacing;
    if (!falling) {
      static const float kAlphas[4] = {255, 112, 96, 80};
      for (int i = 0; i < 4; ++i) {
        // Four copies start with spacings of 216, 236, 256 and 276 and all shrink to 16, so that
        // they close up into one line of text.
        font.SetSpacing((200.0f + 20.0f * float(i)) * (1.0f - f) + 16.0f);
        font.PrintCentered(text, hud::WithAlpha(kWhite, kAlphas[i]), 1.0f);
      }
    } else {
      font.SetSpacing(16.0f);
      font.PrintCentered(text, hud::WithAlpha(kWhite, 255.0f * f), 1.0f);
    }
    font.spacing = spacing;
  } else {
    // The box keeps its size while the virtual screen changes. Rising, the screen shrinks from
    // 3172 x 2376 to 640 x 480, so the notice grows from far away; falling, it shrinks on to 96 x
    // 72 and the box outgrows the picture.
    const float g = 1.0f - f;
    if (!falling)
      g2DStuff.SetVirtualScreen(640.0f + 2532.0f * g, 480.0f + 1896.0f * g);
    else
      g2DStuff.SetVirtualScreen(640.0f - 544.0f * g, 480.0f - 408.0f * g);
    const float x = g2DStuff.virtualWidth / 2 - width / 2, y = g2DStuff.virtualHeight / 2 - height / 2;
    hud::Frame(x, y, width, height, hud::WithAlpha(HudRgb(), 196.0f * f));
    font.PrintWrapped(x, y, width, height, text, hud::WithAlpha(kWhite, 255.0f * f), 1, 1.0f);
  }
  // The menu and the question box are drawn after this and count on 640 x 480.
  g2DStuff.SetVirtualScreen(640, 480);
}

// ---- pause menu ----

void cPauseMenu::Open() {
  cPauseMenu& p = gPauseMenu;
  p.visible = 1;
  p.selection = 0;
  p.width = 320.0f;
  p.height = 80.0f;
  // The entries must be idle here, because StepBoxFades starts them only from that state.
  p.entriesFade.Reset(1);
  p.panelFade.FadeInHoldOut(kPanelFade);
}

// Only starts the fall of the entries; Update finishes the rest. A call while the menu is still
// opening or already closing is ignored.
void cPauseMenu::Close() {
  cPauseMenu& p = gPauseMenu;
  if (p.visible && FullyShown(p.entriesFade)) p.entriesFade.FadeOut(kEntriesFade, 0);
}

// The panel rises, then its entries; the entries fall, then the panel.
// 1 once the panel has gone.
template <class Box>
int StepBoxFades(Box& box) {
  // Phase 2 is where the panel holds and phase 4 where it has ended. Between them the owner fades
  // its entries out and calls EndHold, without which the panel would stay up.
  if (box.panelFade.phase == 2 && Idle(box.entriesFade)) box.entriesFade.FadeIn(kEntriesFade, 0);
  if (box.panelFade.phase == 4) {
    box.panelFade.Reset(1);
    box.entriesFade.Reset(1);
    return 1;
  }
  return 0;
}

// Draws the menu even under an open question box, but takes no input then. A return of 1 makes
// ComputeOverlays leave out the question box for this frame.
int cPauseMenu::Update(float dt) {
  panelFade.Advance(dt);
  if (StepBoxFades(*this)) visible = 0;
  if (entriesFade.Advance(dt) && entriesFade.down) panelFade.EndHold();
  if (!visible) return 0;

  LayerScope layer(kMenuLayer);
  const float f = panelFade.Linear(1.0f);
  // The panel unfolds from the screen centre: its height grows with the fade, its width is fixed.
  const float h = height * f, top = 240.0f - h / 2, left = 320.0f - width / 2;
  DrawPanel(width, h, f);
  if (!Idle(entriesFade)) {
    const float e = entriesFade.Linear(1.0f);
    for (int i = 0; i < kPauseEntries; ++i) {
      const bool selected = i == selection;
      float alpha = 196.0f * e + (selected ? 48.0f : 0.0f);
      if (!EntryEnabled(i)) alpha *= 0.5f;
      hud::Font().PrintCenteredInBox(left, top + kRowHeight * float(i), width, kRowHeight, GetText(kPauseTexts + i),
                                     hud::WithAlpha(kWhite, alpha), selected ? 1.1f : 1.0f);
    }
  }
  const int mx = int(MouseX()), my = int(MouseY());
  if (gDeviceSettings.fullscreen)
    g2DStuff.AddQuadUV(&gHudMaterials.mousePtr, float(mx - 32), float(my - 32), 64, 64, 0, 0, 1, 1,
                       cColor{0xE0FFFFFFu});
  // The mouse takes over again only when it moves; otherwise a pointer resting on a row would undo
  // each choice made by key.
  if (mx != mouseX || my != mouseY) keyboardMode = 0;
  mouseX = mx;
  mouseY = my;
  if (gQuestionBox.active) return 0;

  if (!keyboardMode && mx >= left && mx < left + width && my >= top && my < top + h) {
    // With the panel fully open top is 200, so a mouse at y 245 is on row 2. A disabled row gives
    // -1, which confirm ignores.
    const int row = int((float(my) - top) / kRowHeight);
    selection = row >= 0 && row < kPauseEntries && EntryEnabled(row) ? row : -1;
  }
  if (IsMenuDownPressed()) {
    keyboardMode = 1;
    int next = selection;
    // Steps over disabled entries and wraps around: in a network race, down from 0 passes 1 and
    // stops at 2. From -1 the first step goes to entry 0. The count bounds the search.
    for (int n = 0; n < kPauseEntries; ++n) {
      next = next >= kPauseEntries - 1 ? 0 : next + 1;
      if (EntryEnabled(next)) break;
    }
    selection = next;
  }
  if (IsMenuUpPressed()) {
    keyboardMode = 1;
    int next = selection;
    for (int n = 0; n < kPauseEntries; ++n) {
      // The same search upwards; from 0 or -1 it wraps to the last entry.
      next = next <= 0 ? kPauseEntries - 1 : next - 1;
      if (EntryEnabled(next)) break;
    }
    selection = next;
  }
  if (!FullyShown(entriesFade) || !IsConfirmPressed() || selection < 0) return 0;
  switch (selection) {
    case 0:
      Close();
      break;
    case 1:
      RestartMission();
      // Does nothing if the restart has already hidden the menu.
      Close();
      break;
    case 2:
      gQuestionBox.Open(GetText(kQuestionMenuText), 0);
      break;
    case 3:
      gQuestionBox.Open(GetText(kQuestionQuitText), 1);
      break;
    default:
      return 0;
  }
  return 1;
}

// ---- question box ----

void cQuestionBox::Open(const char* text, int boxKind) {
  active = 1;
  kind = boxKind;
  std::snprintf(question, sizeof question, "%s", text ? text : "");
  // The second answer is preselected, so a hasty confirm does not pick answer 0, the one that
  // ComputeOverlays acts on.
  selection = 1;
  keyboardMode = 0;
  answer = -1;
  width = 340.0f;
  height = 100.0f;
  entriesFade.Reset(1);
  panelFade.FadeInHoldOut(kPanelFade);
}

// The answer is returned once, when the panel has gone, but the answer field has it from the
// moment of confirming.
int cQuestionBox::Update(float dt) {
  panelFade.Advance(dt);
  if (active && StepBoxFades(*this)) {
    active = 0;
    return answer;
  }
  if (entriesFade.Advance(dt) && entriesFade.down) panelFade.EndHold();
  if (!active) return -1;

  LayerScope layer(kMenuLayer);
  const float f = panelFade.Linear(1.0f);
  const float h = height * f, top = 240.0f - h / 2, left = 320.0f - width / 2;
  DrawPanel(width, h, f);
  cFont& font = hud::Font();
  font.PrintCenteredInBox(left, top + 6, width, kRowHeight, question,
                          hud::WithAlpha(kWhite, 224.0f * f), 1.0f);
  if (!Idle(entriesFade)) {
    const float e = entriesFade.Linear(1.0f);
    for (int i = 0; i < 2; ++i) {
      const bool selected = i == selection;
      font.PrintCenteredInBox(left, top + 40.0f + kRowHeight * float(i), width, kRowHeight, GetText(kAnswerTexts + i),
                              hud::WithAlpha(kWhite, 196.0f * e + (selected ? 48.0f : 0.0f)),
                              selected ? 1.1f : 1.0f);
    }
  }
  // Input waits until the entries have fully risen, and stops after an answer so that it cannot
  // change during the fall.
  if (answer != -1 || !FullyShown(entriesFade)) return -1;
  const int mx = int(MouseX()), my = int(MouseY());
  if (mx != mouseX || my != mouseY) keyboardMode = 0;
  mouseX = mx;
  mouseY = my;
  if (!keyboardMode && mx >= left && mx < left + width && my >= top + 40 && my < top + h)
    selection = my >= top + 60 && my < top + 80 ? 1 : 0;
  if (IsMenuUpPressed() || IsMenuDownPressed()) {
    keyboardMode = 1;
    selection = selection == 1 ? 0 : 1;
  }
  if (IsConfirmPressed()) {
    answer = selection;
    entriesFade.FadeOut(kEntriesFade, 0);
  }
  return -1;
}

// ---- the frame ----

void ComputeOverlays(float dt) {
  gRadioMessage.Update(dt);
  gBigMessage.Update(dt);
  if (gPauseMenu.Update(dt) == 1) return;
  gQuestionBox.Update(dt);
  // Answer 0 stays set over several frames: the box fades out, then the menu is closed, and only
  // when that has gone does the chosen exit happen. Answer 1 leaves the menu open.
  if (gQuestionBox.answer != 0) return;
  if (!gPauseMenu.visible) {
    if (gQuestionBox.kind == 0) {
      win32::PostQuitMessage(0);
    } else if (gQuestionBox.kind == 1) {
      gMenuResult = kMenuResultQuit;
      Game.postGameFlag = 0;
      win32::PostQuitMessage(0);
    }
    // Acted on once.
    gQuestionBox.answer = -1;
    gQuestionBox.kind = -1;
  } else if (!gQuestionBox.active) {
    cPauseMenu::Close();
  }
}

void InitOverlays() {
  ResetHeadup();
  gPauseMenu.visible = 0;
  gPauseMenu.selection = -1;
  gPauseMenu.panelFade.Reset(1);
  gPauseMenu.entriesFade.Reset(1);
  gQuestionBox.active = 0;
  gQuestionBox.kind = -1;
  gQuestionBox.selection = -1;
  gQuestionBox.answer = -1;
  gQuestionBox.keyboardMode = 0;
  gQuestionBox.panelFade.Reset(1);
  gQuestionBox.entriesFade.Reset(1);
}

void ResetOverlays() {
  // Must come before speechId is cleared, or the speech to stop would no longer be known.
  StopRadioSpeech(gRadioMessage);
  gRadioMessage.active = 0;
  gRadioMessage.speechId = -1;
  gRadioMessage.fade.Reset(1);
  gBigMessage.active = 0;
  gBigMessage.fade.Reset(1);
  gBigMessage.holdFade.Reset(1);
  gPauseMenu.visible = 0;
  gPauseMenu.panelFade.Reset(1);
  gPauseMenu.entriesFade.Reset(1);
  gQuestionBox.active = 0;
  gQuestionBox.panelFade.Reset(1);
  gQuestionBox.entriesFade.Reset(1);
}

int IsOverlayActive() {
  const cRadioMessage& r = gRadioMessage;
  // A radio message holds the keys only where it counts as shown, by the same rule as IsShown.
  const bool radioHolds = r.active && (r.flags & kRadioHoldsKeys) != 0 &&
                          ((r.flags & kRadioShownWhenSpoken) != 0 || SpeechMode() != kHeadupSpeechOnly);
  return radioHolds || gPauseMenu.visible || gQuestionBox.active ? 1 : 0;
}

int IsPauseMenuOpen() { return gPauseMenu.visible; }
int IsQuestionBoxOpen() { return gQuestionBox.active; }

// While the menu is still fading in or out it is visible, so a further press goes to Close and has
// no effect.
void TogglePauseMenu() {
  if (gPauseMenu.visible)
    cPauseMenu::Close();
  else
    cPauseMenu::Open();
}
