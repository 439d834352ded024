// The main frame that runs before every page of the front-end modes (focus,
// player lines, the back or quit entry with its question, the page changes),
// and the main page with its entries.
#include <algorithm>

#include "base/input.h"
#include "menu/menu.h"
#include "menu/menu_dialogs.h"
#include "menu/menu_layer.h"
#include "menu/menu_sounds.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"
#include "missions/text_tables.h"

namespace {

// Turns mouse, keys and confirm into focus, a quit question and page changes, and draws the main
// page from two entry tables. MainFrame settles the focus, draws the corner entry, handles
// quitting or going back and advances a pending page change. MainPage builds the key order once on
// entry, but disables and draws its entries on each call, and requests the page of the focused one
// on a confirm. It adds its rectangles after MainFrame has cleared the old ones.
struct MainEntry {
  std::int32_t id;
  std::int32_t text;  // text number; -1: the developer caption
  const char* caption;
  std::int32_t page;
  std::int32_t chapterEntry;  // -1: leaves the page record's entry alone
};

// The regular entries in their order on the screen.
constexpr MainEntry kMainEntries[] = {
    {0, 120, nullptr, kPagePlayer, -1},          {1, 282, nullptr, kPageMissions, 6},
    {2, 123, nullptr, kPageChapter, -1},         {14, 400, nullptr, kPageChampionshipStart, -1},
    {4, 286, nullptr, kPageMissions, 8},         {5, 178, nullptr, kPageFreeFlyCity, -1},
    {6, 700, nullptr, 18, -1},                   {7, 124, nullptr, kPageHighScores, -1},
    {8, 125, nullptr, kPageOptions, -1},         {13, 441, nullptr, kPageCredits, -1},
};
// Mode 1 only.
constexpr MainEntry kDeveloperEntries[] = {
    {3, -1, "(Race Test)", kPageMissions, 7},
    {10, -1, "(Select Car)", kPageCarSelect, -1},
    {11, -1, "(Cheat Start Mission)", kPageDevChapter, -1},
    {12, -1, "(Start Editor)", kPageDevLevelEditor, -1},
};

// The championship too: it is kept in the player's savegame.
bool NeedsSavegame(std::int32_t id) { return (id >= 1 && id <= 6) || id == 14; }

int Alpha(const cFade& fade) { return int(fade.Linear(255.0f)); }

}  // namespace

void cMenu::UpdateFocus() {
  // A resting cursor takes no part, so a focus set by the keys stays until the mouse moves or
  // button 0 is down.
  const bool moved = cursorX != lastCursorX || cursorY != lastCursorY;
  lastCursorX = cursorX;
  lastCursorY = cursorY;
  // The rectangles are the ones of the previous frame: this frame's are not drawn yet.
  if (moved || gMouseButtons[0] != 0) {
    const std::int32_t hit = items.HitTest(cursorX, cursorY);
    items.SetFocus(hit);
    // Off the entries the hit is -1 and the focus is dropped, but the navigation index stays, so
    // the next key continues from the last place.
    if (hit >= 0) items.SetNavigationIndex(hit);
  }
  if (!inputEnabled && items.focusedId < kMenuIdAlwaysActive) items.SetFocus(-1);
  if (inputEnabled) {
    std::int32_t (cMenuItemList::*step)() = nullptr;
    if (IsMenuItemUpPressed()) step = &cMenuItemList::NavigatePrevious;
    else if (IsMenuItemDownPressed()) step = &cMenuItemList::NavigateNext;
    else if (IsMenuItemRightPressed()) step = &cMenuItemList::NavigateNextGroup;
    else if (IsMenuItemLeftPressed()) step = &cMenuItemList::NavigatePreviousGroup;
    if (step != nullptr) {
      PlayMenuBeep(0);
      items.SetFocus((items.*step)());
    }
    if (items.navigation.count == 1) items.SetFocus(items.navigation[0].id);
  }
  // Clear comes after the hit test and the key steps, which still need the old rectangles and
  // disabled ids.
  items.Clear();
  focusId = items.focusedId;
}

void cMenu::MainFrame(float dt) {
  UpdateFocus();
  DrawPlayerInfo();

  const int alpha = Alpha(pageFade);
  const bool canGoBack = Record().backStack.count > 0;
  textScale = 1.0f;
  items.AddText(615, 421, GetText(canGoBack ? 110 : 111), alpha, canGoBack ? kMenuIdBack : kMenuIdQuit,
                kItemRightAlign, 3);

  cMenuQuestionBox& quit = questions[0];
  if (quit.Update(dt) == 0) {
    gMenuResult = kMenuResultQuit;
    FadeOutPage();
  }

  // A change under way, or a page still fading in, blocks the corner entry, so a second confirm
  // there cannot start another change.
  const bool changing = backTimer.running || forwardTimer.running || pageFade.running;
  if (!quit.open && IsMenuConfirmPressed()) {
    if (focusId == kMenuIdQuit && !changing) {
      if (debugKeysActive) {
        gMenuResult = kMenuResultQuit;
        FadeOutPage();
      } else {
        quit.Open(GetText(modeIndex == kModeBenchmarkEdition ? 442 : 335), kQuestionYesNo);
      }
    } else if (focusId == kMenuIdBack && canGoBack && !changing) {
      GoBack();
    }
  }

  AdvancePageChange(dt);

  // Read after the page change, so the version text follows a page entered in this very frame.
  const std::int32_t page = CurrentPage();
  if ((page == kPageDemoMain || page == kPageMain) && modeIndex != kModeBenchmarkEdition) {
    const float saved = textScale;
    textScale = 0.5f;
    // The text moves with the logo fade from y = 53 and stops at 53 + 39 = 92 once Linear(100)
    // reaches 50.
    PrintTextColour(566, int(53 + 0.78f * std::min(logoFade.Linear(100.0f), 50.0f)), "Version 1.19",
                    MenuColour(0xFFFFFFFFu), 0, 3);
    textScale = saved;
  }
}

void cMenu::MainPage(float) {
  const std::int32_t page = CurrentPage();
  if (page != kPageMain && page != kPageDemoMain) return;
  const bool developer = modeIndex == kModeStandardTest;
  // EnterPage sets this flag and the first call clears it. Rebuilding the order each frame would
  // put the index back to 0.
  if (pageEntered) {
    items.ResetNavigation(0);
    for (const MainEntry& e : kMainEntries) {
      if (page == kPageDemoMain && e.id == 13) continue;
      // Entry 0 and the quit entry are the only group heads, so left and right jump between the
      // top of the list and quit.
      items.AddNavigation(e.id, e.id == 0);
    }
    if (developer && page == kPageMain)
      for (const MainEntry& e : kDeveloperEntries) items.AddNavigation(e.id, 0);
    items.AddNavigation(kMenuIdQuit, 1);
    pageEntered = 0;
  }

  const int alpha = Alpha(pageFade);
  const int offset = int(pageFade.LinearInverse(320.0f));
  const float saved = textScale;
  textScale = 1.2f;
  PrintText(19, int(37 + 0.78f * std::min(logoFade.Linear(100.0f), 50.0f)), GetText(439), alpha, 0, 3);
  textScale = 1.0f;

  // Repeated each frame because UpdateFocus empties the disabled ids, and placed before AddText,
  // which looks them up for the colour.
  if (!gPlayerStatus.profileActive)
    for (const MainEntry& e : kMainEntries)
      if (NeedsSavegame(e.id)) items.Disable(e.id);
  int row = 0;
  for (const MainEntry& e : kMainEntries) {
    if (page == kPageDemoMain && e.id == 13) continue;
    // row counts drawn entries, so one left out leaves no gap. At offset 0 the ten rows of the
    // full page run from 126 to 306.
    items.AddText(0, offset + 126 + 20 * row++, GetText(e.text), alpha, e.id, kItemCentre, 1);
  }
  if (developer && page == kPageMain) {
    int y = offset + 126 + 228;
    for (const MainEntry& e : kDeveloperEntries) {
      items.AddText(0, y, e.caption, alpha, e.id, kItemCentre, 1);
      y += 16;
    }
  }
  textScale = saved;

  if (gMenuModal || !IsMenuConfirmPressed()) return;
  const std::int32_t focus = items.focusedId;
  // The focus may still stand on an entry from a time when it was enabled, so disabling it above
  // is not enough.
  if (NeedsSavegame(focus) && !gPlayerStatus.profileActive) return;
  auto act = [&](const MainEntry& e) {
    if (e.id != focus) return false;
    if (e.chapterEntry >= 0) Record().chapterEntry = e.chapterEntry;
    std::int32_t next = e.page;
    if (e.id == 14 && gPlayerStatus.championshipActive) next = kPageChampionshipRunning;
    if (e.id == 10) carPageSlot = 0;
    PlayMenuOk();
    RequestPage(next, 1);
    return true;
  };
  // Ids are distinct across both tables, so at most one entry acts. The left-out id 13 must be
  // skipped here as in the order and the drawing.
  for (const MainEntry& e : kMainEntries)
    if (!(page == kPageDemoMain && e.id == 13) && act(e)) return;
  if (developer && page == kPageMain)
    for (const MainEntry& e : kDeveloperEntries)
      if (act(e)) return;
}
