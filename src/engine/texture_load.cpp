// Loading texture files into slots, and the lockable dynamic textures. They
// need the device; until the device unit is linked in every call fails.
#include "engine/texture_slots.h"
#include "platform/win32/types.h"

int E3D_load_texture(const char*, E3D_texture_slot*) { return win32::E_FAIL; }
int I3D_create_texture_surface(E3D_texture_slot*, int) { return -1; }
int E3D_lock_texture_surface(E3D_texture_ref*, E3D_locked_texture*) { return win32::E_FAIL; }
void E3D_unlock_texture_surface(E3D_texture_ref*) {}
