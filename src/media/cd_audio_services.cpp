// Stand-in: there is no CD drive and no mixer; nothing plays.
#include "media/media_services.h"

cCDAudio gCDAudio;

void cCDAudio::SetDrive(char driveLetter) { drive = driveLetter; }
int cCDAudio::ReadTracks() { return -1; }
void cCDAudio::Play(int) {}
void cCDAudio::Update() {}
void cCDAudio::Stop() {}

int IsAudioCD(char) { return 0; }
int SetMixerVolume(int, int) { return -1; }
