#pragma once
// The demo's movies in Movies_e\ (the English movie folder): the intro, the
// menu background, the mission intro, six cut-scenes, the mission won, the
// championship won and lost, and one track movie per city name. Each is a
// few seconds of drawn patterns with a synthesised sound track, encoded by
// the movie encoder vmsmake uses.
#include <string>
#include <vector>

#include "mkdemo/demo_output.h"

namespace mkdemo {

// cityNames: the demo's cities (a trailing digit is dropped, as the game
// names track movies).
void AddMovies(DemoOutput& out, const std::vector<std::string>& cityNames);

// The movie files AddMovies writes, as game paths.
std::vector<std::string> MovieFiles(const std::vector<std::string>& cityNames);

}  // namespace mkdemo
