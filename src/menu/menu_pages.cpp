// The menu's page machine: modes, page records, back stacks and the timed
// page changes between them.
#include <cmath>

#include "base/game_state.h"
#include "base/input.h"
#include "core/crt.h"
#include "core/timer.h"
#include "core/report.h"
#include "menu/menu.h"
#include "menu/menu_frame.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"
#include "vehicles/car_settings.h"

// Keeps a current page and a back stack for each menu mode and changes pages with a delay.
// RequestPage and GoBack only start fades and a timer; AdvancePageChange leaves the old page and
// enters the new one when that timer ends. InitPages takes the same route for the front-end modes,
// and since it does not reset the records, a mode resumes on its remembered page. Frame pacing and
// smoothing, and the test for a finished result, are here too.
const MenuModeInfo kMenuModes[kMenuModeCount] = {
    {"STANDARD", kPageMain, 0.5f},
    {"STANDART_TEST", kPageMain, 0.5f},
    {"ADREL_DEMO", kPageEditionTitle, 0.5f},
    {"DEMOMODE", kPageDemoMain, 0.5f},
    {"RANKING", -1, 0.5f},
    {"CARWON", -1, 0.5f},
    {"EXTRAWON", -1, 0.5f},
    {"MISSIONSELECT", kPageDevStart, 0.1f},
    {"MISSIONSELECT_EDITOR", kPageDevStart, 0.1f},
};

float gMenuFadeIn = 0.5f;
float gMenuFadeOut = 0.5f;

// A timer started with this ends on the next frame.
constexpr float kImmediate = 1e-8f;
constexpr float kLongestFrame = 1.0f / 18;

// The table index doubles as the mode number compared with the kMode constants, so both must keep
// the same order. Null and unknown names give -1.
int FindMenuMode(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < kMenuModeCount; ++i) {
    if (crt::stricmp(name, kMenuModes[i].name) == 0) return i;
  }
  return -1;
}

int IsMenuPageType(std::int32_t type) {
  return type >= 0 && type < kPageTypeCount && type != 5 && type != 23;
}

// The first test is a range, so the page numbers from kPageEditionTitle to kPageMain must stay
// together.
int PageWantsMovie(std::int32_t type) {
  return (type >= kPageEditionTitle && type <= kPageMain) || type == kPageHighScores || type == kPageOptions;
}

int PageShowsLogo(std::int32_t type) {
  return type == kPageMain || type == kPageEditionTitle || type == kPageDemoMain;
}

namespace {

// Also true for negative numbers, so an unknown mode has to be turned away before the call.
int FrontEndMode(int mode) {
  return mode <= kModeDemo || mode == kModeMissionSelect || mode == kModeMissionSelectEditor;
}

void ConsumeConfirm() {
  gMouseButtons[0] = 2;
  gKeyFrames[KEY_ENTER] = 2;
}

}  // namespace

void cMenu::ResetPageRecords() {
  for (int mode = 0; mode < kMenuModeCount; ++mode) {
    MenuPageRecord& record = pageRecords[mode];
    record.backStack.count = 0;
    record.chapterEntry = 0;
    if (kMenuModes[mode].startPage >= 0) record.currentPage = kMenuModes[mode].startPage;
  }
}

// The resets come before the mode check, so a failed call has already cleared fades, flags and
// result, while modeIndex keeps its old value.
int cMenu::InitPages(const char* modeName) {
  gMenuCarIndex = 0;
  gExtrasMask = 0;
  gMenuCity[0] = '\0';
  gMenuMission[0] = '\0';
  gMenuResult = kMenuResultNone;
  // This assignment also drops kMenuMovieRunning, so MovieFor below can start the movie afresh.
  flags = kMenuLayer1 | kMenuLayer2 | kMenuLayer3;
  inputEnabled = 1;

  ClearFades();
  logoFade.Reset(1);
  pageFade.Reset(0);
  backgroundFade.Reset(0);
  movieFade.Reset(0);
  backTimer.Reset(0);
  forwardTimer.Reset(0);

  const int mode = FindMenuMode(modeName);
  if (mode < 0) {
    ErrorBox("Illegal MenuMode %s", modeName != nullptr ? modeName : "");
    return 0;
  }
  modeIndex = mode;
  if (mode == kModeMissionSelect || mode == kModeMissionSelectEditor) {
    gMenuFadeIn = kMenuModes[mode].fadeTime;
    gMenuFadeOut = kMenuModes[mode].fadeTime;
  }
  // Front-end modes leave pageFade to EnterPage; the others schedule no page here, so their fade
  // starts at once.
  if (FrontEndMode(mode)) {
    backgroundFade.FadeIn(gMenuFadeIn, 1);
  } else if (mode == kModeRanking) {
    backgroundFade.FadeIn(gMenuFadeIn, 1);
    pageFade.FadeIn(gMenuFadeIn, 1);
  } else {
    pageFade.FadeIn(gMenuFadeIn, 1);
    rewardFade.FadeIn(1.5f, 1);
  }
  if (mode >= kModeRanking && mode <= kModeExtraWon) rewardState = 0;

  frameCounter = 0;
  for (float& t : frameTimes) t = 1.0f / 30;
  frameTime = 1.0f / 30;
  textScale = 1.0f;
  focusId = -1;

  if (FrontEndMode(mode)) {
    MenuPageRecord& record = Record();
    if (record.currentPage == kPageChampionshipStandings && gPlayerStatus.championshipActive == 0) {
      record.currentPage = kPageMain;
      record.backStack.count = 0;
    }
    ConsumeConfirm();
    pushFlag = 0;
    // With no push and almost no delay, the next AdvancePageChange runs LeavePage and then
    // EnterPage on the same remembered page.
    forwardTimer.FadeIn(kImmediate, 1);
    if (record.currentPage == kPageFreeFlyCity || record.currentPage == kPageMissions) outlet->StopMovie();
    MovieFor(record.currentPage);
    requestedPage = record.currentPage;
  }
  return 1;
}

void cMenu::PlaySliderOnce() {
  if (!outlet->SoundPlaying(kMenuSlider)) outlet->PlaySound(kMenuSlider);
}

// A running movie is left alone, so going from the main page to the options does not restart it.
void cMenu::MovieFor(std::int32_t type) {
  if (!movieAllowed) return;
  if (PageWantsMovie(type)) {
    if ((flags & kMenuMovieRunning) == 0) {
      movieFade.FadeIn(gMenuFadeIn, 1);
      outlet->StartMovie();
      flags |= kMenuMovieRunning;
    }
  } else {
    movieFade.FadeOut(gMenuFadeOut, 1);
  }
}

void cMenu::StartChangeFades() {
  // The logo leaves with the page only once it is fully shown.
  const bool logoComplete = logoFade.mode == 0 && logoFade.down == 0;
  pageFade.FadeOut(gMenuFadeOut, 1);
  if (logoComplete) logoFade.FadeOut(gMenuFadeOut, 1);
}

void cMenu::FadeOutPage() { StartChangeFades(); }

// With push, the timer lasts as long as the fade-out, so the old page stays until it has faded.
// Without push, the change comes at the next advance, with no fade or sound.
void cMenu::RequestPage(std::int32_t type, std::int32_t push) {
  ConsumeConfirm();
  pushFlag = push;
  if (push) {
    StartChangeFades();
    forwardTimer.FadeIn(gMenuFadeOut, 1);
    PlaySliderOnce();
  } else {
    forwardTimer.FadeIn(kImmediate, 1);
  }
  const std::int32_t current = CurrentPage();
  if (current == kPageFreeFlyCity || current == kPageMissions) outlet->StopMovie();
  MovieFor(type);
  requestedPage = type;
}

// The top of the stack is only looked at here. AdvancePageChange pops it when the timer ends,
// since the current page stays in place until then.
void cMenu::GoBack() {
  MenuPageRecord& record = Record();
  if (record.backStack.count > 0) {
    StartChangeFades();
    backTimer.FadeIn(gMenuFadeOut, 1);
    const std::int32_t current = record.currentPage;
    if (current == kPageFreeFlyCity || current == kPageMissions) outlet->StopMovie();
    MovieFor(record.backStack[record.backStack.count - 1]);
    ConsumeConfirm();
  }
  PlaySliderOnce();
}

void cMenu::LeavePage(std::int32_t type) {
  if (type == kPageChampionshipStart) flags &= ~kMenuShowTrophy;
  if (type == kPageCarSelect || type == kPageGarage) {
    flags |= kMenuLayer1;
    flags &= ~(type == kPageCarSelect ? kMenuShowCar : kMenuShowExtra);
    gPlayerStatus.Save();
  }
  // Options are written when their page is left, whether forwards or back.
  if (type >= kPageGraphics && type <= kPageGameplay) WritePageOptions(type);
  outlet->LeavePageHook(type);
}

void cMenu::UpdatePageVideo(std::int32_t type) { MovieFor(type); }

void cMenu::EnterPage(std::int32_t type) {
  TraceMenu("cMenu: page %ld", static_cast<long>(type));
  Record().currentPage = type;
  pageEntered = 1;
  pageFade.FadeIn(gMenuFadeIn, 1);
  if (PageShowsLogo(type)) logoFade.FadeIn(gMenuFadeIn, 1);
}

// backTimer and forwardTimer are not in this list: AdvancePageChange has to see them end, and
// advancing them here too would shorten the delay.
void cMenu::AdvanceFades(float dt) {
  for (cFade* fade : {&pageFade, &logoFade, &backgroundFade, &rewardFade, &movieFade}) fade->Advance(dt);
}

// Returns 1 when a page was entered. The back timer is served first; if its stack is empty, the
// forward timer still gets its turn.
int cMenu::AdvancePageChange(float dt) {
  MenuPageRecord& record = Record();
  if (backTimer.Advance(dt)) {
    LeavePage(record.currentPage);
    // The stack may have been emptied while the timer ran.
    if (record.backStack.count > 0) {
      --record.backStack.count;
      EnterPage(record.backStack[record.backStack.count]);
      return 1;
    }
  }
  if (forwardTimer.Advance(dt)) {
    LeavePage(record.currentPage);
    const std::int32_t depth = record.backStack.count;
    // Push gives the new count, so an unchanged value means nothing was added. Without pushFlag
    // the page is replaced, and going back leads past it.
    if (pushFlag && record.backStack.Push(record.currentPage) == depth) {
      // No room for the page to return to: stay rather than lose the way back.
      pageFade.FadeIn(gMenuFadeIn, 1);
      return 0;
    }
    EnterPage(requestedPage);
    return 1;
  }
  return 0;
}

void cMenu::PaceFrame(float period) {
  // A few rounds at most: a clock that stands still while sleeping must not hang the menu.
  for (int round = 0; round < 4; ++round) {
    const float left = period - timer.GetTimeSinceTick();
    if (!(left > 0.0f)) break;
    // Rounded up to whole milliseconds: with a period of 1/180 s and 2 ms used, about 3.56 ms are
    // left and it sleeps 4.
    TimerSleep(static_cast<std::uint32_t>(std::ceil(left * 1000.0f)));
  }
  timer.ComputeElapsedTicks();
}

float cMenu::SmoothFrameTime(float seconds) {
  // The negated comparison also turns a NaN into 1/18. A one-second pause after two frames of 0.02
  // counts as 0.0556, giving an average of 0.0319.
  if (!(seconds <= kLongestFrame)) seconds = kLongestFrame;
  if (seconds < 0.0f) seconds = 0.0f;
  frameTimes[0] = frameTimes[1];
  frameTimes[1] = frameTimes[2];
  frameTimes[2] = seconds;
  frameTime = (frameTimes[0] + frameTimes[1] + frameTimes[2]) / 3.0f;
  return frameTime;
}

// The result may be set while the page still fades out; it counts as ready only after the fades
// have ended.
int cMenu::ResultReady() const {
  return gMenuResult >= kMenuResultGame && gMenuResult <= kMenuResultAfterReward && !AnyFadeRunning();
}
