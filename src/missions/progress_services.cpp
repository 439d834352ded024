// Stand-in: high scores and savegames are neither read nor written.
#include "missions/mission_services.h"

cScore gScore;
cPlayerStatus gPlayerStatus;

int cScore::Load() { return 1; }
void cScore::Reset() {}
int cPlayerStatus::Load(const char*) { return 1; }
int cPlayerStatus::Save() { return 1; }
