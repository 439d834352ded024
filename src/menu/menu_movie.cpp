// The menu's background movie and the city previews that take its place,
// both on the menu's one movie player.
#include "menu/menu.h"
#include "menu/menu_frame.h"

void cMenuOutlet::StartMovie() {
  gMenu.previewMovie = 0;
  gMenu.movie.Stop();
  gMenu.movie.Start(gMenuHooks.menuMovie, kMovieLoop);
}

void cMenuOutlet::StopMovie() {
  gMenu.previewMovie = 0;
  gMenu.movie.Stop();
}
