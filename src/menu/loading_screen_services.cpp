// Stand-in: the loading screen shows nothing until its pages are built.
#include "menu/menu_services.h"

void ShowLoadingScreenFrame(int) {}
void ShowLoadingProgress(int, const char*) {}
