// The menu's question boxes, text entry, focus frame and input predicates.
#include "menu/menu_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/input.h"
#include "base/mapper.h"
#include "base/two_d_stuff.h"
#include "menu/menu.h"
#include "menu/menu_layer.h"
#include "menu/menu_sounds.h"

// The page's navigation order and index while a dialog is up. Question boxes and text entries
// share this one copy.
cGrowArray<MenuNavEntry> gMenuParkedNavigation;
std::int32_t gMenuParkedNavigationIndex = 0;

namespace {

constexpr float kDialogRamp = 0.5f;

// A dialog that opens while another one is open keeps the page's order
// parked: parking again would park the other dialog's answers.
void ParkNavigation() {
  cMenuItemList& items = gMenu.items;
  if (!gMenuModal) {
    // The entries are copied, not moved. A question box then replaces the live list with its
    // answers, while a text entry leaves it as it stands.
    gMenuParkedNavigation.count = 0;
    for (std::int32_t i = 0; i < items.navigation.count; ++i) gMenuParkedNavigation.Push(items.navigation[i]);
    gMenuParkedNavigationIndex = items.navigationIndex;
  }
  gMenuModal = 1;
}

// Called when a dialog has faded out. It replaces whatever the dialog put in the list with the
// parked order and ends the modal state.
void RestoreNavigation() {
  cMenuItemList& items = gMenu.items;
  items.navigation.count = 0;
  for (std::int32_t i = 0; i < gMenuParkedNavigation.count; ++i) items.navigation.Push(gMenuParkedNavigation[i]);
  items.navigationIndex = gMenuParkedNavigationIndex;
  gMenuParkedNavigation.count = 0;
  gMenuModal = 0;
}

// Only a counter of exactly 1 passes, so a key held for longer acts once and does not repeat.
int Pressed(int key) { return gPlainKeyFrames[key] == 1; }

}  // namespace

// ---- question box ----

void cMenuQuestionBox::Open(const char* question, std::int32_t questionKind) {
  // Opening a box that is already up starts its fade again from the beginning, with the new text
  // and no answer.
  if (open) fade.Reset(0);
  ParkNavigation();
  fade.FadeInHoldOut(kDialogRamp);
  std::snprintf(text, sizeof text, "%s", question != nullptr ? question : "");
  kind = questionKind;
  answer = -1;
  open = 1;
  cMenuItemList& items = gMenu.items;
  items.ResetNavigation(0);
  // The ids tell the answers apart: 2000 and 2001 serve the one- and two-answer boxes, 2002 to
  // 2004 the box with three. The first one added becomes navigation[0], which takes the focus
  // below.
  if (kind == kQuestionThree) {
    for (std::int32_t id : {2002, 2003, 2004}) items.AddNavigation(id, 1);
  } else {
    items.AddNavigation(2000, 1);
    if (kind == kQuestionYesNo) items.AddNavigation(2001, 1);
  }
  // The keyboard starts on the first answer, not on the entry that asked.
  items.SetFocus(items.navigation[0].id);
}

// Must run every frame while the box is open. It returns -1 until the fade has finished (phase 4),
// then the answer in that one frame, so the caller acts only after the box is gone.
std::int32_t cMenuQuestionBox::Update(float dt) {
  if (!open) return -1;
  fade.Advance(dt);
  if (fade.phase == 4) {
    open = 0;
    RestoreNavigation();
    return answer;
  }
  const int chosen = gMenu.DrawQuestionBox(400, 120, text, int(fade.Linear(255.0f)), kind);
  // The box is also drawn while it fades, but a choice counts only during the hold (phase 2). A
  // second click during the fade-out therefore cannot replace the answer.
  if (fade.phase == 2 && chosen >= 0) {
    answer = chosen;
    PlayMenuOk();
    fade.EndHold();
  }
  return -1;
}

// ---- text entry ----

void cMenuTextEntry::Open(const char* promptText, float boxWidth, float boxHeight, std::int32_t allowed,
                          std::int32_t length) {
  if (active) fade.Reset(0);
  ParkNavigation();
  fade.FadeInHoldOut(kDialogRamp);
  std::snprintf(prompt, sizeof prompt, "%s", promptText != nullptr ? promptText : "");
  width = boxWidth;
  height = boxHeight;
  classes = allowed;
  maxLength = length;
  text[0] = '\0';
  cursor = 0;
  blink = 0;
  active = 1;
}

// Gives at most one character a frame. Later tests overwrite earlier ones, so A and comma pressed
// in the same frame yield the comma. Letters come out in upper case, and the class flag governs
// only letters and digits: umlauts, sharp s, comma, period and space pass regardless. The escapes
// are single-byte Latin-1 codes.
char cMenuTextEntry::TypedCharacter() const {
  char typed = 0;
  if (classes & kTextEntryLettersDigits) {
    for (int k = KEY_A; k <= KEY_Z; ++k)
      if (Pressed(k)) typed = char('A' + (k - KEY_A));
    for (int k = KEY_0; k <= KEY_9; ++k)
      if (Pressed(k)) typed = char('0' + (k - KEY_0));
  }
  if (Pressed(KEY_OE)) typed = '\xF6';
  if (Pressed(KEY_AE)) typed = '\xE4';
  if (Pressed(KEY_UE)) typed = '\xFC';
  if (Pressed(KEY_SZ)) typed = '\xDF';
  if (Pressed(KEY_COMMA)) typed = ',';
  if (Pressed(KEY_PERIOD)) typed = '.';
  if (Pressed(KEY_SPACE)) typed = ' ';
  return typed;
}

int cMenuTextEntry::HandleKeys() {
  std::int32_t length = std::int32_t(std::strlen(text));
  cursor = std::clamp(cursor, 0, length);
  if (Pressed(KEY_LEFT) && cursor > 0) --cursor;
  if (Pressed(KEY_RIGHT) && cursor < length) ++cursor;
  // The buffer bounds the length too, whatever the caller asked for.
  const std::int32_t limit = std::min<std::int32_t>(maxLength, sizeof text) - 1;
  // The limit leaves room for the terminator, so a maxLength of 8 admits 7 characters. The move
  // takes the terminator along: typing B into "AC" at cursor 1 shifts two bytes right and gives
  // "ABC" with the cursor at 2.
  if (const char c = TypedCharacter(); c != 0 && length < limit) {
    std::memmove(text + cursor + 1, text + cursor, std::size_t(length - cursor) + 1);
    text[cursor++] = c;
    ++length;
  }
  // Removes the character before the cursor: "ABC" with the cursor at 2 becomes "AC" with the
  // cursor at 1.
  if (Pressed(KEY_BACK) && cursor > 0) {
    std::memmove(text + cursor - 1, text + cursor, std::size_t(length - cursor) + 1);
    --cursor;
    --length;
  }
  if (Pressed(KEY_DEL) && cursor < length) std::memmove(text + cursor, text + cursor + 1, std::size_t(length - cursor));
  // Escape ends the entry just as Enter does, but with empty text, so the caller sees a cancelled
  // entry as an empty string.
  if (Pressed(KEY_ESC)) {
    text[0] = '\0';
    cursor = 0;
    return 1;
  }
  return Pressed(KEY_ENTER);
}

// Returns null until the box has faded out, then the typed text once. The pointer leads into this
// object, and the next Open empties it, so text that is needed longer must be copied.
const char* cMenuTextEntry::Update(float dt) {
  if (!active) return nullptr;
  fade.Advance(dt);
  blink += dt;
  if (fade.phase == 4) {
    active = 0;
    RestoreNavigation();
    return text;
  }
  // The box grows around the screen centre as it fades in. At n = 0 shrink is 0.75 and the box has
  // a quarter of its size; at n = 127 shrink is about 0.003, practically full size.
  const int n = std::min(int(fade.Linear(255.0f)), 127);
  const float shrink = float(255 - 2 * n) * 0.75f / 255.0f;
  boxW = width * (1 - shrink);
  boxH = height * (1 - shrink);
  boxX = 320 - boxW / 2;
  boxY = 240 - boxH / 2;
  gMenu.DrawBox(int(boxX), int(boxY), int(boxW), int(boxH), MenuAlpha(float(n * 2), 0xA0A0A0), 0, 2);
  // Text waits for the full-size box and is laid out from the final width and height, so it never
  // moves with the growing frame.
  if (n >= 127) {
    const float left = 320 - width / 2 + 12, top = 240 - height / 2 + 12;
    // One byte more than the text, because the cursor mark may be appended behind a full buffer.
    char shown[sizeof text + 1];
    std::snprintf(shown, sizeof shown, "%s", text);
    const std::size_t length = std::strlen(shown);
    // The mark is hidden and shown for half a second in turn: a blink of 0.7 gives 1 and shows it,
    // 1.2 gives 2 and hides it. Inside the text it covers the character at the cursor.
    if (int(blink / 0.5f) % 2 == 1) {
      if (std::size_t(cursor) >= length) {
        shown[length] = '_';
        shown[length + 1] = '\0';
      } else {
        shown[cursor] = '_';
      }
    }
    cMenuLayerScope on(3);
    const cColor white = MenuColour(0xFFFFFFFFu);
    cFont& font = gMenu.normalFont;
    const int used = font.PrintWrapped(left, top, width - 24, height - 24, prompt, white, 0, gMenu.textScale);
    font.Print(left, top + float(used) + 4, shown, MenuColour(0xFFFFFF00u), gMenu.textScale);
  }
  // Keys count only during the hold, so the text can no longer change while the box fades out.
  if (fade.phase == 2 && HandleKeys()) fade.EndHold();
  return nullptr;
}

// ---- focus frame ----

void cMenuFocusFrame::Reset() {
  base = 0.75f;
  state = -1;
  first.Reset(0);
  second.Reset(0);
}

void cMenuFocusFrame::SetTarget(float tx, float ty, float tw, float th) {
  // A target is taken only after Reset; later calls leave the running or finished animation alone,
  // so this may be called repeatedly.
  if (state != -1) return;
  x = tx, y = ty, w = tw, h = th;
  state = 0;
  first.FadeIn(0.35f * base, 0);
}

namespace {

// The focus frame's line and dot pieces in the element atlas.
constexpr float kLineU = 448.0f / 512, kLineV = 448.0f / 512, kLineSize = 60.0f / 512;
constexpr float kDotU = 384.0f / 512, kDotV = 448.0f / 512, kDotSize = 64.0f / 512;

void Line(float x, float y, float w, float h, float alpha) {
  // Outline pieces start with zero length when the frame begins to open, and such pieces are
  // dropped here.
  if (w <= 0 || h <= 0 || alpha <= 0) return;
  g2DStuff.AddQuadUV(&gMenu.elementMats[3], x, y, w, h, kLineU, kLineV, kLineSize, kLineSize,
                     MenuAlpha(alpha, 0xFFFFFF));
}

void Dot(float cx, float cy, float size, float alpha) {
  if (size <= 0 || alpha <= 0) return;
  g2DStuff.AddQuadUV(&gMenu.elementMats[3], cx - size / 2, cy - size / 2, size, size, kDotU, kDotV, kDotSize,
                     kDotSize, MenuAlpha(alpha, 0xFFFFFF));
}

}  // namespace

// State -1 waits for a target, 0 to 4 are the animated steps and 5 is finished. Each step is drawn
// before the state moves on, so its last frame shows the completed fade.
void cMenuFocusFrame::Update(float dt) {
  if (state < 0 || state >= 5) return;
  const bool ended = first.Advance(dt) != 0;
  second.Advance(dt);
  const float alpha = gMenu.logoFade.Linear(255.0f);
  const float p = first.Linear(1.0f);
  const float cornerX = x + w, cornerY = y;
  cMenuLayerScope on(4);
  switch (state) {
    case 0:
      // The lines come in from the screen's left and bottom edges.
      Line(0, cornerY, 640, 1, alpha * p);
      Line(cornerX, 0, 1, 480, alpha * p);
      // A fainter line sweeps up from the bottom edge: with cornerY at 100 and p at 0.5 it lies at
      // 290. It has faded out by the time it reaches the corner.
      Line(0, 480 - (480 - cornerY) * p, 640, 1, alpha * (1 - p) * 0.5f);
      break;
    case 1:
      Line(0, cornerY, 640, 1, alpha * (1 - p));
      Line(cornerX, 0, 1, 480, alpha * (1 - p));
      Dot(cornerX, cornerY, 6, alpha);
      break;
    default: {
      // 2 opens the outline from the corner, 3 holds it, 4 fades it.
      const float open = state == 2 ? p : 1.0f;
      const float fade = state == 4 ? 1 - p : 1.0f;
      const float a = alpha * fade;
      // Everything grows out of the top right corner: the top edge to the left, the right edge
      // downwards. With w = 200 and open = 0.5 the top edge covers the right 100 units.
      Line(cornerX - w * open, y, w * open, 3, a);
      Line(cornerX - 3, y, 3, h * open, a);
      Line(cornerX - w * open, y + h - 3, w * open, 3 * open, a);
      Line(x, y, 3 * open, h * open, a);
      // The dot swells from 6 to 24 while it drops to half strength. Its own fade lasts longer
      // than steps 2 and 3 together, so it is still growing in step 4.
      Dot(cornerX, cornerY, 6 + 18 * second.Linear(1.0f), a * (1 - 0.5f * second.Linear(1.0f)));
      break;
    }
  }
  if (!ended) return;
  // With base at 0.75 the five steps take about 1.4 seconds in all. Reaching 5 starts no new fade,
  // and Update then does nothing until Reset.
  ++state;
  if (state == 1) first.FadeIn(0.05f * base, 0);
  else if (state == 2) first.FadeIn(0.5f * base, 0), second.FadeIn(1.25f * base, 0);
  else if (state < 5) first.FadeIn(0.5f * base, 0);
}

// ---- input predicates ----

namespace {

bool IsArrow(int key) { return key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT; }

// Looks only at the action's first slot, and an unbound slot never matches.
bool KeyboardBoundTo(int action, bool (*keyTest)(int)) {
  const MapperSlot& slot = gMapper.actions[action].slots[0];
  return slot.bound && keyTest(slot.number);
}

bool ArrowOrConfirmKey(int key) { return IsArrow(key) || key == KEY_SPACE || key == KEY_ENTER; }

// The action reaching 1000 fires once until it drops below again.
int ActionEdge(int action, std::int32_t& wasFull) {
  // When any of the four directions is bound to an arrow, Space or Enter, the mapper path is off
  // for all of them. Those keys already work in the menu directly, and one press would otherwise
  // count twice.
  for (int a : {int(cMapper::UP), int(cMapper::DOWN), int(cMapper::LEFT), int(cMapper::RIGHT)})
    if (KeyboardBoundTo(a, ArrowOrConfirmKey)) return 0;
  const bool full = gMapper.GetValue(action) >= 1000;
  const int fired = full && !wasFull;
  wasFull = full;
  return fired;
}

// One latch for each direction, so holding one does not swallow the first press of another.
std::int32_t gUpEdge = 0, gDownEdge = 0, gLeftEdge = 0, gRightEdge = 0;

}  // namespace

int IsMenuConfirmPressed() {
  bool arrowBound = false;
  for (int a : {int(cMapper::ACCELERATE), int(cMapper::BREAK), int(cMapper::TURBO)})
    arrowBound = arrowBound || KeyboardBoundTo(a, IsArrow);
  // A single arrow on accelerate, brake or turbo shuts out all three actions, since moving through
  // the menu with that arrow would also confirm. Space, Enter and the first mouse button still
  // work.
  if (!arrowBound) {
    for (int a : {int(cMapper::ACCELERATE), int(cMapper::BREAK), int(cMapper::TURBO)})
      for (int s = 0; s < kMapperSlots; ++s)
        if (gMapper.GetSlotHeldFrames(a, s) == 1) return 1;
  }
  return gPlainKeyFrames[KEY_SPACE] == 1 || gPlainKeyFrames[KEY_ENTER] == 1 || gMouseButtons[0] == 1;
}

// The mapper's directions are crossed here: DOWN moves up the list and UP moves down it. The arrow
// keys, and left and right below, are taken straight.
int IsMenuItemUpPressed() {
  const int action = ActionEdge(cMapper::DOWN, gUpEdge);
  return action || gKeyFrames[KEY_UP] == 1;
}

int IsMenuItemDownPressed() {
  const int action = ActionEdge(cMapper::UP, gDownEdge);
  return action || gKeyFrames[KEY_DOWN] == 1;
}

int IsMenuItemLeftPressed() {
  const int action = ActionEdge(cMapper::LEFT, gLeftEdge);
  return action || gKeyFrames[KEY_LEFT] == 1;
}

int IsMenuItemRightPressed() {
  const int action = ActionEdge(cMapper::RIGHT, gRightEdge);
  return action || gKeyFrames[KEY_RIGHT] == 1;
}
