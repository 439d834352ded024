// The menu object and the selection it hands to the shell.
#include "menu/menu.h"

#include "menu/menu_services.h"

cMenu gMenu;
std::int32_t gMenuResult = 0;
std::int32_t gFrontEndSelection = 0;
char gMenuCity[32] = {};
std::int32_t gMenuChapter = 0;
char gMenuMission[32] = {};
std::int32_t gMenuCarIndex = 0;
std::int32_t gMenuReplay = -1;
std::int32_t gMenuChapterIndex = 0;
std::int32_t gMenuMissionIndex = 0;

int InitMenuOnce(const char*) {
  gMenu.ResetPageRecords();
  return 1;
}
