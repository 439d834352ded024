// Stand-in: the level's sounds are not loaded yet; a level plays silent.
#include "media/media_services.h"
#include "media/sound_interface.h"

cMultiSound gTreeSounds;
cMultiSound gPlasticSounds;
cMultiSound gWoodSounds;
cMultiSound gMetalSounds;

int cSoundInterface::LoadLevelSounds() { return 1; }
void cSoundInterface::StartLevelSounds() {}
void cSoundInterface::Update3DSounds(float) {}
