// The player page: the savegames on disk, creating, loading and deleting a
// player, the last chosen player in config.ini, and the loaded player's
// statistics with the completion percentage.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/crt.h"
#include "core/report.h"
#include "menu/menu.h"
#include "menu/menu_layer.h"
#include "menu/menu_sounds.h"
#include "missions/campaign.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"
#include "missions/text_tables.h"
#include "platform/win32/file.h"
#include "world/game.h"

namespace {

constexpr int kNameEntry = 2;
constexpr int kDifficultyQuestion = 9, kExistsNotice = 10, kLoadQuestion = 11, kDeleteQuestion = 12;
constexpr std::int32_t kIdNewPlayer = 0, kIdDelete = 2, kListBase = 100;

struct PlayerPageState {
  // Keeps the typed name from the frame the text entry ends until the difficulty question is
  // answered, which can be many frames later.
  char pendingName[32] = {};
  std::int32_t previousSelection = 0;
  std::int32_t listed = 0;  // the list was filled on entry
};
PlayerPageState gPlayerPage;

// The chapter-table entries whose missions count towards completion.
constexpr int kCountedEntries[] = {0, 1, 2, 3, 4, 5, 6, 8};

bool Counted(std::int32_t entry) {
  for (int e : kCountedEntries)
    if (e == entry) return true;
  return false;
}

// Gives an empty string for a row outside the list, for instance when no savegame exists. The text
// belongs to the list entry, so use or copy it before BuildPlayerList refills the list.
const char* EntryName(std::int32_t index) {
  const cMenuScrollList& list = gMenu.scrollList;
  return index >= 0 && index < list.entries.count ? list.entries[index].text : "";
}

// Compares without regard to case because Windows file names do the same: "Max" and "MAX" would be
// one savegame.
bool Listed(const char* name) {
  const cMenuScrollList& list = gMenu.scrollList;
  for (std::int32_t i = 0; i < list.entries.count; ++i)
    if (crt::stricmp(list.entries[i].text, name) == 0) return true;
  return false;
}

void SelectName(const char* name) {
  cMenuScrollList& list = gMenu.scrollList;
  for (std::int32_t i = 0; i < list.entries.count; ++i)
    if (crt::stricmp(list.entries[i].text, name) == 0) {
      list.Select(i);
      return;
    }
}

void Statistics(float fade) {
  cMenu& m = gMenu;
  const cPlayerStatus& p = gPlayerStatus;
  const float saved = m.textScale;
  m.textScale = 0.75f;
  const cColor label = MenuAlpha(196.0f * fade, 0xB4B4FF), value = MenuAlpha(196.0f * fade, 0xE0FFFF);
  char text[64];
  // row() moves y down 12 pixels per call, so the order of the calls below is the order on the
  // screen.
  int y = 241;
  auto row = [&](int textNumber, const char* shown) {
    m.PrintTextColour(234, y, GetText(textNumber), label, kItemRightAlign, 1);
    m.PrintTextColour(242, y, shown, value, 0, 1);
    y += 12;
  };
  auto number = [&](int textNumber, long n) {
    std::snprintf(text, sizeof text, "%ld", n);
    row(textNumber, text);
  };
  auto time = [&](int textNumber, std::int32_t seconds) {
    const std::time_t t = seconds;
    const char* c = std::ctime(&t);
    std::snprintf(text, sizeof text, "%s", c != nullptr ? c : "");
    if (char* end = std::strchr(text, '\n')) *end = '\0';
    row(textNumber, text);
  };
  row(227, p.name);
  // The difficulty names are consecutive texts from 221, so difficulty 1 shows text 222; the clamp
  // keeps an odd value in a record from reaching an unrelated text.
  row(228, GetText(221 + std::clamp(p.difficulty, 0, kDifficulties - 1)));
  std::snprintf(text, sizeof text, "%3.2f", double(CompletionPercentage(p)));
  row(229, text);
  long won = 0, wins = 0;
  // A record counts once as a won mission and adds its times to the wins: two records with 3 and 1
  // times give 2 and 4. The second bound keeps the loop inside the array whatever the stored count
  // says.
  for (std::int32_t i = 0; i < p.wonMissionCount && i < kMaxWonMissions; ++i) {
    ++won;
    wins += p.wonMissions[i].times;
  }
  number(230, won);
  number(231, wins);
  number(420, p.championshipsWon);
  long boxes = 0;
  for (std::int8_t b : p.collectorBoxes) boxes += b != 0 ? 1 : 0;
  std::snprintf(text, sizeof text, "%ld/80", boxes);
  row(343, text);
  long cars = 0;
  for (std::int32_t i = 0; i < p.ownedCarCount && i < kMaxOwnedCars; ++i)
    cars += (p.ownedCars[i].locked & kCarLocked) ? 0 : 1;
  number(233, cars);
  number(234, p.ownedExtraCount);
  time(235, p.created);
  time(236, p.saved);
  m.textScale = saved;
}

}  // namespace

// Weighs the missions with 60 and the championship with 40 percent. With 30 of 60 counted missions
// won and a championship won, the result is 0.6 * 50 + 0.4 * 100 = 70.
float CompletionPercentage(const PlayerStatusRecord& p) {
  long total = 0, won = 0;
  for (int e : kCountedEntries)
    if (e < gChapterCount) total += gChapters[e].missions.count;
  // The times field is left out, so repeated wins in one record do not raise the result.
  for (std::int32_t i = 0; i < p.wonMissionCount && i < kMaxWonMissions; ++i)
    if (Counted(p.wonMissions[i].chapter)) ++won;
  const float missions = total > 0 ? float(won) * 100.0f / float(total) : 0.0f;

  float championship = 0.0f;
  if (p.championshipsWon > 0) {
    championship = 100.0f;
  } else if (p.championshipActive) {
    // Each level is worth 20 points and its races share 19 of them, so a level in progress stays
    // below the next one. In the second level with 2 of 4 races done this gives 20 + 9.5 = 29.5,
    // or 11.8 in the total.
    const std::int32_t level = p.championshipChapter;
    const std::int32_t races =
        level >= 0 && level < gChapterCount && level < kMaxChapters ? gChapters[level].missions.count : 0;
    // A level without races counts its stage only: no division by zero.
    championship = float(level - kChampionshipFirstChapter) * 20.0f +
                   (races > 0 ? float(p.championshipRace) * 19.0f / float(races) : 0.0f);
    championship = std::clamp(championship, 0.0f, 100.0f);
  }
  return std::min(0.4f * championship + 0.6f * missions, 100.0f);
}

void cMenu::BuildPlayerList(int x, int y) {
  items.ResetNavigation(0);
  items.AddNavigation(kIdNewPlayer, 1);
  if (gPlayerStatus.profileActive) items.AddNavigation(kIdDelete, 0);
  items.AddNavigation(kMenuIdBack, 1);
  scrollList.Init(x, y, 20, 8, 0, kListBase, 1, 1.0f);
  scrollList.alphaFactor = 180;

  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "Saves\\*.%s", gSavegameExtension);
  win32::WIN32_FIND_DATA found;
  win32::HANDLE search = win32::FindFirstFile(pattern, &found);
  if (search != win32::INVALID_HANDLE_VALUE) {
    // FindFirstFile has already delivered the first match, so the body runs before FindNextFile is
    // asked.
    do {
      char name[128];
      std::snprintf(name, sizeof name, "%s", found.cFileName);
      // Cuts at the last dot only, so a dot within the player's name stays.
      if (char* dot = std::strrchr(name, '.')) *dot = '\0';
      // Must come before AddEntry: the count is still the number of the row about to be added.
      items.AddNavigation(kListBase + scrollList.entries.count, scrollList.entries.count == 0);
      scrollList.AddEntry(name, -1, 1);
    } while (win32::FindNextFile(search, &found));
    if (!win32::FindClose(search)) ErrorDialog("BuildPlayerList: Couldnt close Search Handle %s", pattern);
  }
  if (gPlayerStatus.profileActive) SelectName(gPlayerStatus.name);
  // Taken after the loaded player's row was selected, so declining a load returns to that row.
  gPlayerPage.previousSelection = scrollList.selected;
}

// Creating a player spans several frames: button, text entry, difficulty question, then NewPlayer
// and Save. Each frame handles the answers of open dialogs first and new button presses after
// them.
void cMenu::PlayerPage(float dt) {
  if (CurrentPage() != kPagePlayer) return;
  cPlayerStatus& player = gPlayerStatus;
  if (pageEntered) {
    // Saving comes before the directory search, so a savegame written here is already in the list.
    player.Save();
    BuildPlayerList(258, 72);
    pageEntered = 0;
  }
  const int alpha = int(pageFade.Linear(255.0f));
  const float saved = textScale;
  textScale = 1.2f;
  PrintText(19, 37, GetText(177), alpha, 0, 3);
  textScale = 1.0f;
  const cColor box = MenuAlpha(float(alpha), 0xFFFFFF);
  items.AddButton(19, 119, GetText(274), box, alpha, kIdNewPlayer, 0);
  if (player.profileActive) items.AddButton(19, 175, GetText(276), box, alpha, kIdDelete, 0);

  cMenuTextEntry& entry = textEntries[kNameEntry];
  if (const char* typed = entry.Update(dt)) {
    inputEnabled = 1;
    // A name already on disk only brings up a notice, so creating a player does not overwrite
    // another; an empty name is dropped.
    if (Listed(typed)) {
      questions[kExistsNotice].Open(GetText(284), kQuestionOk);
    } else if (typed[0] != '\0') {
      std::snprintf(gPlayerPage.pendingName, sizeof gPlayerPage.pendingName, "%s", typed);
      questions[kDifficultyQuestion].Open(GetText(271), kQuestionThree);
    }
  }
  questions[kExistsNotice].Update(dt);

  const std::int32_t difficulty = questions[kDifficultyQuestion].Update(dt);
  if (difficulty >= 0) {
    // A name that cannot be a file below Saves\ is refused by the savegame itself.
    if (IsSafePlayerName(gPlayerPage.pendingName)) {
      player.NewPlayer(gPlayerPage.pendingName, difficulty);
      // The last player is recorded only once the savegame is on disk; otherwise config.ini could
      // name a player who cannot be loaded.
      if (player.Save()) WriteLastPlayer(player.name);
      BuildPlayerList(258, 72);
      SelectName(player.name);
    } else {
      ErrorDialog("cPlayerStatus: Illegal Player Name %s", gPlayerPage.pendingName);
    }
  }

  const std::int32_t load = questions[kLoadQuestion].Update(dt);
  if (load == 0) {
    char name[128];
    std::snprintf(name, sizeof name, "%s", EntryName(scrollList.selected));
    if (player.Load(name)) WriteLastPlayer(name);
    BuildPlayerList(258, 72);
  } else if (load == 1) {
    scrollList.Select(gPlayerPage.previousSelection);
  }

  if (questions[kDeleteQuestion].Update(dt) == 0) {
    const char* selected = EntryName(scrollList.selected);
    if (player.profileActive && crt::stricmp(selected, player.name) == 0) {
      // The remembered player is cleared only when the savegame being deleted is the loaded
      // player's own.
      WriteLastPlayer("");
      player.profileActive = 0;
    }
    std::snprintf(player.name, sizeof player.name, "%s", selected);
    player.Delete();
    player.profileActive = 0;
    BuildPlayerList(258, 72);
  }

  const bool dialog = gMenuModal || entry.active;
  if (!dialog && !AnyFadeRunning() && IsMenuConfirmPressed()) {
    if (focusId == kIdNewPlayer) {
      entry.Open(GetText(224), 480, 90, kTextEntryLettersDigits, 24);
      inputEnabled = 0;
    } else if (focusId == kIdDelete && player.profileActive) {
      char text[160];
      std::snprintf(text, sizeof text, GetText(226), player.name);
      questions[kDeleteQuestion].Open(text, kQuestionYesNo);
    }
  }

  scrollList.x = 258 + int(pageFade.LinearInverse(320.0f));
  scrollList.y = 72;
  // Read before Update can move the selection; it becomes the row to restore if the load is
  // declined.
  const std::int32_t before = scrollList.selected;
  const bool confirm = !dialog && !AnyFadeRunning() && IsMenuConfirmPressed();
  if (scrollList.Update(items, focusId, confirm ? 1 : 0, float(alpha))) {
    gPlayerPage.previousSelection = before;
    char text[200];
    std::snprintf(text, sizeof text, GetText(225), EntryName(scrollList.selected));
    questions[kLoadQuestion].Open(text, kQuestionYesNo);
  }
  textScale = saved;

  if (player.profileActive) Statistics(pageFade.Linear(1.0f));
}
