#pragma once
// The demo's sound: synthesised effects (menu beeps, hits, engines, sirens,
// ambient loops) packed into Sound\Sound.lib, speech lines spoken by espeak-ng
// loose into Speech\ and Speech_e\, and short music tracks in music\ for the
// CD drive. Everything is written through libsndfile; the synthesis uses its
// own fixed-seed noise, so two runs give the same bytes.
#include <string>

#include "mkdemo/demo_output.h"

namespace mkdemo {

// Every effect a sound loader names, at its game path below Sound\.
void AddSoundEffects(DemoOutput& out);

// The speech lines of Speech.ini's numbers in both languages. espeakProgram
// is the espeak-ng executable; false with error set when it fails.
bool AddSpeech(DemoOutput& out, const std::string& espeakProgram, std::string* error);

// music\track02.flac ... : the audio tracks of the demo's "CD".
void AddMusicTracks(DemoOutput& out);

}  // namespace mkdemo
