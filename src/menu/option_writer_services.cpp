// Stand-in: the option writers leave the config buffer as it was read.
#include "menu/menu_services.h"

void cMenu::WriteGraphicsConfig() {}
void cMenu::WriteViewConfig() {}
void cMenu::WriteSoundConfig() {}
void cMenu::WriteControlsConfig() {}
void cMenu::WriteGameplayConfig() {}
