// The developer choosers of the mission-select modes: start, level (free
// flying or the editor), chapter and mission, with fixed captions.
#include <cstdio>

#include "core/parse_text.h"
#include "core/report.h"
#include "menu/menu.h"
#include "menu/menu_frame.h"
#include "menu/menu_layer.h"
#include "menu/menu_sounds.h"
#include "missions/campaign.h"
#include "missions/missions_state.h"
#include "missions/mission.h"
#include "missions/player_status.h"
#include "vehicles/car_settings.h"

namespace {

// Chapter rows use their own index as id, so this id stays distinct only while there are at most
// 50 chapters.
constexpr std::int32_t kIdTestChapters = 50;

// Filled when the mission page is entered and read on its later calls, so it has to outlive the
// page function.
cGrowArray<MissionFileName> gDeveloperMissions;

// True only for the focused item, and only while no fade runs and no modal box is up. A page that
// is already fading out therefore cannot be confirmed a second time.
bool Chosen(std::int32_t id) {
  return !AnyFadeRunning() && !gMenuModal && gMenu.focusId == id && IsMenuConfirmPressed();
}

// The owned car of the first car slot: its row and the bits of the extras mounted on it.
std::int32_t FirstSlotCarRow(std::int32_t* extrasMask) {
  const cPlayerStatus& p = gPlayerStatus;
  const std::int32_t owned = p.carChoice[0];
  // Cleared before the checks below, so a choice outside the owned cars returns row 0 together
  // with an empty mask.
  if (extrasMask != nullptr) *extrasMask = 0;
  if (owned < 0 || owned >= p.ownedCarCount || owned >= kMaxOwnedCars) return 0;
  const OwnedCar& car = p.ownedCars[owned];
  // The bits of the mounted extras are ORed together; a row without settings adds nothing.
  if (extrasMask != nullptr)
    for (std::int32_t i = 0; i < car.mountedRowCount && i < kMaxMountedExtras; ++i)
      if (const ExtraSettings* e = ExtraSettingsAt(car.mountedRows[i])) *extrasMask |= e->bits;
  return car.row >= 0 ? car.row : 0;
}

// The array reference fixes the target at 32 bytes: longer names are cut to 31 characters plus the
// terminator, and null gives an empty string.
void Copy(char (&to)[32], const char* from) { std::snprintf(to, sizeof to, "%s", from != nullptr ? from : ""); }

void StartPage(cMenu& m) {
  const bool editor = m.modeIndex == kModeMissionSelectEditor;
  if (m.pageEntered) {
    m.items.ResetNavigation(0);
    m.items.AddNavigation(0, 1);
    if (editor) m.items.AddNavigation(1, 0);
    m.items.AddNavigation(2, 0);
    m.items.AddNavigation(3, 0);
    m.items.AddNavigation(kMenuIdQuit, 1);
    m.pageEntered = 0;
  }
  // The editor row raises y itself, so the rows after it move down: they stand at 200 and 230
  // without the editor and at 230 and 260 with it.
  int y = 170;
  m.items.AddText(0, y, "Start Game", 255, 0, kItemCentre, 1);
  if (editor) m.items.AddText(0, y += 30, "Start Editor", 255, 1, kItemCentre, 1);
  m.items.AddText(0, y + 30, "Select Car", 255, 2, kItemCentre, 1);
  // Registered and drawn, with nothing behind it.
  m.items.AddText(0, y + 60, "Options", 255, 3, kItemCentre, 1);
  if (Chosen(0)) m.RequestPage(kPageDevLevelFly, 1);
  else if (editor && Chosen(1)) m.RequestPage(kPageDevLevelEditor, 1);
  else if (Chosen(2)) m.RequestPage(kPageCarSelect, 1);
}

// Serves both level pages. The parameter picks the heading and the result, while the mode decides
// which cities get a navigation entry.
void LevelPage(cMenu& m, bool editorPage) {
  const bool editor = m.modeIndex == kModeMissionSelectEditor;
  if (m.pageEntered) {
    m.items.ResetNavigation(0);
    for (std::int32_t id = 0; id <= 8 && id < gCities.count; ++id) {
      // Outside the editor mode the entries begin at id 1, which is why the flag below is set for
      // id 1 as well as id 0.
      if (!editor && (id == 0 || id == 2 || id == 4)) continue;
      m.items.AddNavigation(id, id <= 1);
    }
    m.items.AddNavigation(kMenuIdBack, 1);
    m.pageEntered = 0;
  }
  m.items.AddText(0, 110, editorPage ? "- Start Editor -" : "- Select Level -", 255, -1, kItemCentre, 1);
  for (std::int32_t i = 0; i < gCities.count; ++i) {
    m.items.AddText(0, 160 + 20 * i, gCities[i].name, 255, i, kItemCentre, 1);
    if (!Chosen(i)) continue;
    PlayMenuOk();
    Copy(m.Record().lastCity, gCities[i].name);
    Copy(gMenuCity, gCities[i].name);
    if (editorPage) {
      // The editor needs just the city; car, mission, chapter and replay keep their earlier
      // values.
      gMenuResult = kMenuResultEditor;
    } else {
      gMenuCarIndex = FirstSlotCarRow(&gExtrasMask);
      Copy(gMenuMission, "Freeflying");
      // Free flying belongs to no chapter, so -1 is stored here, whereas 0 is what the chapter
      // page stores for the test chapters.
      gMenuChapter = -1;
      gMenuReplay = -1;
      gMenuResult = kMenuResultGame;
    }
    m.FadeOutPage();
    return;
  }
}

void ChapterPage(cMenu& m) {
  if (m.pageEntered) {
    m.items.ResetNavigation(0);
    for (std::int32_t i = 0; i < gChapterCount; ++i) m.items.AddNavigation(i, i == 0);
    m.items.AddNavigation(kIdTestChapters, gChapterCount == 0);
    m.items.AddNavigation(kMenuIdBack, 1);
    m.pageEntered = 0;
  }
  const int alpha = int(m.pageFade.Linear(255.0f));
  const int offset = int(m.pageFade.LinearInverse(320.0f));
  m.items.AddTextAt(19, 37, "- Select Chapter -", MenuAlpha(float(alpha), m.items.focusedRgb), -1, 0, 3);
  // y runs on past the loop, so the test row lands below the last chapter: with three chapters and
  // no offset they stand at 60, 80 and 100, and the test row at 120.
  int y = 60 + offset;
  for (std::int32_t i = 0; i < gChapterCount; ++i, y += 20) {
    m.items.AddText(0, y, gChapters[i].name, alpha, i, kItemCentre, 1);
    if (Chosen(i)) {
      // Chapters count from 1 because 0 is taken by the test chapters: the first row stores 1.
      gMenuChapter = i + 1;
      m.RequestPage(kPageDevMission, 1);
    }
  }
  m.items.AddText(0, y, "TEST Chapters", alpha, kIdTestChapters, kItemCentre, 1);
  if (Chosen(kIdTestChapters)) {
    gMenuChapter = 0;
    m.RequestPage(kPageDevMission, 1);
  }
}

void MissionPage(cMenu& m) {
  cGrowArray<MissionFileName>& list = gDeveloperMissions;
  if (m.pageEntered) {
    // Reads the chapter number that the chapter page stored just before requesting this page. The
    // names are parsed once per entry, not on later calls.
    ParseMissionNames(gMenuChapter, list);
    m.items.ResetNavigation(0);
    for (std::int32_t i = 0; i < list.count; ++i) m.items.AddNavigation(i, i == 0);
    m.items.AddNavigation(kMenuIdBack, 1);
    m.pageEntered = 0;
  }
  m.items.AddText(19, 37, "- Select Mission -", 255, -1, 0, 3);
  for (std::int32_t i = 0; i < list.count; ++i) {
    m.items.AddText(0, 56 + 16 * i, list[i].name, 255, i, kItemCentre, 1);
    if (!Chosen(i)) continue;
    cParseText mission;
    char city[32];
    // A mission file that cannot be read has told so itself.
    if (!ReadMissionFile(mission, gMenuChapter, list[i].name)) return;
    if (mission.ReadScriptWinStyle("MissionParameter", 0, "CityName", 0, "FreeFlying", city) != 1) {
      ErrorDialog("InitMission: Couldnt find [MissionParameter] CityName in Mission (%s)", list[i].name);
      return;
    }
    // Reached only after the file and its city were both read, so a failed mission leaves the
    // earlier menu choice as it was and the page open.
    gMenuChapterIndex = -1;
    gMenuMissionIndex = -1;
    gMenuCarIndex = FirstSlotCarRow(&gExtrasMask);
    // Has to follow the car lookup, which writes the mask of the mounted extras; in the other
    // order that call would overwrite this fixed mask.
    if (m.modeIndex == kModeMissionSelect || m.modeIndex == kModeMissionSelectEditor) gExtrasMask = 0x380;
    Copy(gMenuCity, city);
    Copy(gMenuMission, list[i].name);
    gMenuReplay = 0;
    gMenuResult = kMenuResultGame;
    PlayMenuOk();
    m.FadeOutPage();
    return;
  }
}

}  // namespace

// Draws and handles the current page if it is a developer page and does nothing for the rest. The
// time step is not needed here.
void cMenu::DeveloperPages(float) {
  switch (CurrentPage()) {
    case kPageDevStart: StartPage(*this); break;
    case kPageDevLevelFly: LevelPage(*this, false); break;
    case kPageDevLevelEditor: LevelPage(*this, true); break;
    case kPageDevChapter: ChapterPage(*this); break;
    case kPageDevMission: MissionPage(*this); break;
    default: break;
  }
}
