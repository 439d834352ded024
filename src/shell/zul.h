#pragma once
// The path file Zul.ini: where sounds, speech, weather, textures, object
// types, level scenes, movies and missions are found.

class cGame;
class cParseText;

extern char InternMissionPath[260];
extern char MissionPath[260];

// Movie paths built from the movie folder.
extern char gIntroMovie[260];
extern char gMenuMovie[260];
extern char gMissionIntroMovie[260];
extern char gCutSceneMovies[6][260];
extern char gMissionWonMovie[260];
extern char gChampionshipWonMovie[260];
extern char gChampionshipLostMovie[260];

// Reads Zul.ini [PATHS] (libraries allowed) into the game's folders, the
// texture folder list, the mission folders and the movie paths; the level
// scene records follow the city list. 1, or 0 after an ErrorBox.
int ReadZulIni(cGame& game, const char* path, const char* language);
int ParseZulIni(cGame& game, cParseText& ini, const char* language);
