#pragma once
// The four overlays over the game picture, one global object each: the radio
// message (portrait, scrolling text and its speech), the big message (a
// centred notice that flies in), the pause menu and its question box. The
// shell runs ComputeOverlays once a frame after the mission frame; the steer
// and the mission frame leave the player's keys alone while
// IsOverlayActive says one holds them.
#include <cstdint>

#include "base/fade.h"

struct E3D_material;

// Radio message flags.
constexpr std::int32_t kRadioHoldsKeys = 1;
constexpr std::int32_t kRadioShownWhenSpoken = 2;  // shown and holding in speech-only mode too
constexpr std::int32_t kRadioLongEnd = 8;

// The headupTextSpeechMode values.
constexpr std::int32_t kHeadupTextAndSpeech = 0;
constexpr std::int32_t kHeadupSpeechOnly = 1;
constexpr std::int32_t kHeadupTextOnly = 2;

class cRadioMessage {
 public:
  // Operations on gRadioMessage (there is one radio and no queue).
  // Nothing while a message is up.
  static void Show(std::int32_t textNumber, const E3D_material* portrait, int flags);
  // Stops the speech; keepText 0 with flag 1 also skips the message.
  static void Hide(int keepText);
  static int IsShown();
  static int IsBusy();
  void Update(float dt);

  std::int32_t active = 0;
  std::int32_t textNumber = 0;
  std::int32_t speechId = -1;
  char text[1024] = {};
  cFade fade;
  const E3D_material* portrait = nullptr;
  float scrollSpeed = 0;
  float timeLeft = 0;
  float endDelay = 0;
  float scroll = 0;
  std::int32_t allShown = 0;
  std::int32_t flags = 0;
};

class cBigMessage {
 public:
  // Operations on gBigMessage. holdTime 0: until Hide.
  static void Show(const char* text, float holdTime, int style);
  static void Hide();
  void Update(float dt);

  std::int32_t active = 0;
  std::int32_t style = 0;
  char text[1024] = {};
  cFade holdFade, fade;
  float width = 280;
  float height = 0;
};

class cPauseMenu {
 public:
  static void Open();
  static void Close();
  // 1 when an entry acted in this frame.
  int Update(float dt);

  std::int32_t visible = 0;
  std::int32_t selection = -1;
  std::int32_t keyboardMode = 0;
  std::int32_t mouseX = 0, mouseY = 0;
  cFade panelFade, entriesFade;
  float width = 320;
  float height = 80;
};

class cQuestionBox {
 public:
  void Open(const char* question, int kind);
  // The answer in the frame the box has closed, else -1.
  int Update(float dt);

  std::int32_t active = 0;
  std::int32_t kind = -1;  // 0 back to the menu, 1 quit the program
  std::int32_t selection = -1;
  std::int32_t mouseX = 0, mouseY = 0;
  std::int32_t keyboardMode = 0;
  std::int32_t answer = -1;  // -1 pending, 0 first answer, 1 second
  char question[256] = {};  // a copy: a missing text's placeholder is a shared buffer
  cFade panelFade, entriesFade;
  float width = 340;
  float height = 100;
};

extern cRadioMessage gRadioMessage;
extern cBigMessage gBigMessage;
extern cPauseMenu gPauseMenu;
extern cQuestionBox gQuestionBox;

void ComputeOverlays(float frameTime);
// At every game and editor start.
void InitOverlays();
// Closes all four at once (InitMission, editor start).
void ResetOverlays();
// 1 while a radio message holds the keys, the pause menu or a question box is up.
int IsOverlayActive();
int IsPauseMenuOpen();
int IsQuestionBoxOpen();
// Escape: opens the pause menu, or closes it when it is open.
void TogglePauseMenu();
// Restarts the running mission (the pause menu's entry and the developer
// key); a start that fails leaves no mission, so the game ends instead of
// running on without one.
void RestartMission();
