// Stand-in: the sound device opens without output and plays nothing.
#include "media/media_services.h"

cSoundInterface gSoundInterface;
cMultiSound gTreeSounds;
cMultiSound gPlasticSounds;
cMultiSound gWoodSounds;
cMultiSound gMetalSounds;

// Reports success while leaving `device` null and the mode flags untouched.
int cSoundInterface::Init() { return 1; }
// The virtualization bit alone: testing the result against kSound3DHardware gives 0, and it never
// takes the -1 failure value.
int cSoundInterface::Probe3DSupport() { return kSound3DVirtualization; }
void cSoundInterface::Shutdown() {}
int cSoundInterface::LoadLevelSounds() { return 1; }
void cSoundInterface::StartLevelSounds() {}
void cSoundInterface::ReleaseAllSounds() {}
void cSoundInterface::CommitDeferredSettings() {}
void cSoundInterface::Update3DSounds(float) {}
