#pragma once
// The menu's modal dialogs (question boxes with one to three answers, the
// one-line text entry), the focus frame that slides to the box under the
// cursor, and the menu's input predicates.
#include <cstdint>

#include "base/fade.h"
#include "core/containers.h"
#include "menu/menu_items.h"

// Question kinds: one answer (ok), two (yes, no), three (the difficulties).
constexpr std::int32_t kQuestionOk = 0;
constexpr std::int32_t kQuestionYesNo = 1;
constexpr std::int32_t kQuestionThree = 2;

class cMenuQuestionBox {
 public:
  char text[128] = {};
  std::int32_t kind = 0;
  std::int32_t answer = -1;
  std::int32_t open = 0;
  cFade fade;

  // Resets a box that still runs; parks the page's navigation order and
  // offers the answers instead.
  void Open(const char* question, std::int32_t questionKind);
  // -1 while idle or open; the answer (0, 1 or 2) on the frame the box has closed.
  std::int32_t Update(float dt);
};

// Letters and digits may be typed.
constexpr std::int32_t kTextEntryLettersDigits = 0x1;

class cMenuTextEntry {
 public:
  std::int32_t maxLength = 0;
  float width = 0, height = 0;
  char prompt[128] = {};
  char text[32] = {};
  std::int32_t cursor = 0;
  std::int32_t classes = 0;
  std::int32_t active = 0;
  cFade fade;
  float boxX = 0, boxY = 0, boxW = 0, boxH = 0;
  float blink = 0;  // seconds since open, for the cursor

  void Open(const char* promptText, float boxWidth, float boxHeight, std::int32_t allowed, std::int32_t length);
  // Null while open; the text on the frame the box has closed (empty after Escape).
  const char* Update(float dt);
  // The character typed this frame (later keys win), 0 for none. Letters are
  // upper case; the umlauts and sharp s are their Windows-1252 bytes, so a
  // name holds one byte per character as the savegame and the font expect.
  char TypedCharacter() const;
  // Edits the text by this frame's keys; 1 when Enter or Escape ended it.
  int HandleKeys();
};

class cMenuFocusFrame {
 public:
  std::int32_t state = -1;  // -1 idle, 0 to 5 phases
  cFade first, second;
  float base = 0.75f;
  float x = 0, y = 0, w = 0, h = 0;

  void Reset();
  // Taken only while idle.
  void SetTarget(float tx, float ty, float tw, float th);
  // Advances and draws the frame.
  void Update(float dt);
};

// Set while a question box or text entry is open; the page's order waits here.
extern cGrowArray<MenuNavEntry> gMenuParkedNavigation;
extern std::int32_t gMenuParkedNavigationIndex;

// This frame's menu inputs.
int IsMenuConfirmPressed();
int IsMenuItemUpPressed();
int IsMenuItemDownPressed();
int IsMenuItemLeftPressed();
int IsMenuItemRightPressed();
