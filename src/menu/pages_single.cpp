// The single-player pages: the edition title, the main page, free flying,
// chapters and missions, the championship, high scores and the credits.
#include "menu/menu.h"

void cMenu::SinglePlayerPages(float dt) { MainPage(dt); }
