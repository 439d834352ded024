// Stand-in: the recorder records and plays nothing; CreateReplay allocates none.
#include "vehicles/vehicle_services.h"

cReplay* gReplay = nullptr;
std::int32_t gReplayMode = 0;

void cReplay::StartRecording(const char*, int, const char*) {}
void cReplay::StartPlayback() {}
void cReplay::RecordFrame(float) {}
int cReplay::PlayFrame(float) { return 1; }
void CreateReplay() {}
void DeleteReplay() { gReplay = nullptr; }
