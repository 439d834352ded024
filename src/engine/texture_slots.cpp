/*
 * Keeps a fixed table of texture slots that caller-owned references index by number; references
 * with the same name, ignoring case, share one slot. Adding a reference only reserves a slot, and
 * the pixels come later from the installed loader or from surface creation. Raising the dirty flag
 * asks for a rebuild, in which E3D_create_textures empties the table and refills it with the user
 * textures first, then with the textures of loaded 3di handles that a material uses. Hooks
 * registered during static initialisation connect this to the device steps and the frame.
 */
#include "engine/texture_slots.h"

#include <cstring>
#include <initializer_list>

#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/materials.h"
#include "engine/scene_3di.h"
#include "engine/scene_env.h"
#include "platform/win32/types.h"

namespace {

E3D_texture_slot gSlots[kMaxTextureSlots];
int gSlotCount = 0;

E3D_texture_ref* gUserRefs[kMaxUserTextures];
I3D_user_texture_info gUserInfo[kMaxUserTextures];
int gUserCount = 0;

// Keeps gLoader callable without a null check. It reports success although the slot's texture
// stays null.
int NoLoader(E3D_texture_slot*) { return 0; }
E3D_texture_loader gLoader = NoLoader;

bool gDirty = false;
// Blocks re-entry while E3D_create_textures has the table half built and is calling out to hooks
// and the loader.
bool gCreating = false;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// A null name matches nothing, not even another null, so unnamed dynamic slots are never shared.
// The final comparison holds only if both strings ended together: "Tex" against "TEXT" stops at
// the terminator against 'T' and fails.
bool SameNameIgnoringCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a && *b; ++a, ++b)
    if (Upper(*a) != Upper(*b)) return false;
  return *a == *b;
}

void ReleaseSlot(E3D_texture_slot& s) {
  if (s.texture) scene_env::release_texture(s.texture);
  if (s.staging) scene_env::release_staging(s.staging);
  s.texture = nullptr;
  s.staging = nullptr;
}

bool UsedByMaterial(const I3D_material_list& list, const char* name) {
  for (int i = 0; i < list.count; ++i) {
    const E3D_material& m = list.entries[i].material;
    for (int k = 0; k < 4; ++k)
      if (m.stage_flags[k] != 0 && m.stage_textures[k] != nullptr &&
          SameNameIgnoringCase(m.stage_textures[k]->name, name))
        return true;
  }
  return false;
}

}  // namespace

E3D_texture_loader E3D_set_texture_loader(E3D_texture_loader loader) {
  gLoader = loader ? loader : NoLoader;
  return gLoader;
}

E3D_texture_slot* I3D_slot(int index) { return index >= 0 && index < gSlotCount ? &gSlots[index] : nullptr; }
int I3D_slot_count() { return gSlotCount; }
// Changes only the count and neither releases nor clears a slot. Raising it again exposes whatever
// the entries still hold.
void I3D_set_slot_count(int count) {
  gSlotCount = count < 0 ? 0 : count > kMaxTextureSlots ? kMaxTextureSlots : count;
}
int I3D_user_texture_count() { return gUserCount; }
void I3D_mark_textures_dirty() { gDirty = true; }
bool I3D_textures_dirty() { return gDirty; }

int I3D_add_texture(E3D_texture_ref* ref) {
  if (ref->name != nullptr)
    for (int i = 0; i < gSlotCount; ++i)
      if (SameNameIgnoringCase(gSlots[i].name, ref->name)) {
        ref->slot = i;
        return 0;
      }
  // The last slot is never used, as with the material lists.
  if (gSlotCount + 1 >= kMaxTextureSlots) {
    // With 512 slots this is reached at a count of 511, so 510 is the highest index handed out.
    scene_env::error_box("Internal Error 526: I3D_add_texture out of texture slots");
    return -1;
  }
  E3D_texture_slot& s = gSlots[gSlotCount];
  if (s.texture != nullptr) {
    scene_env::error_box("Internal Error 666: I3D_add_texture texture slots overwritten");
    ReleaseSlot(s);
  }
  s = {};
  // The name pointer is borrowed, not copied, so the string must outlive the slot.
  s.name = ref->name;
  ref->slot = gSlotCount++;
  return 0;
}

int I3D_load_slot(E3D_texture_ref* ref) {
  E3D_texture_slot* s = ref ? I3D_slot(ref->slot) : nullptr;
  if (s == nullptr) return win32::E_FAIL;
  // A slot shared by several references is loaded once; later calls succeed without reaching the
  // loader.
  if (s->texture != nullptr) return 0;
  return gLoader(s);
}

int E3D_add_user_texture(E3D_texture_ref* ref, int now) {
  if (gUserCount >= kMaxUserTextures) {
    scene_env::error_box("Internal Error 141: E3D_add_user_texture out of user texture slots");
    return -1;
  }
  ref->slot = -1;
  if (int r = I3D_add_texture(ref); r != 0) return r;
  gUserRefs[gUserCount] = ref;
  // A zeroed entry has dynamic 0, which sends this texture through the loader at each rebuild.
  gUserInfo[gUserCount] = {};
  ++gUserCount;
  if (now)
    I3D_load_slot(ref);
  else
    I3D_mark_textures_dirty();
  return 0;
}

int E3D_add_user_texture_dynamic(E3D_texture_ref* ref, int width, int height) {
  if (gUserCount >= kMaxUserTextures) {
    scene_env::error_box("Internal Error 143: E3D_add_user_texture_dynamic out of user texture slots");
    return -1;
  }
  // Without a name the search in I3D_add_texture is skipped, so each dynamic texture gets a slot
  // of its own.
  ref->name = nullptr;
  ref->slot = -1;
  if (int r = I3D_add_texture(ref); r != 0) return r;
  E3D_texture_slot& s = gSlots[ref->slot];
  s.dynamic = 1;
  s.bits = 16;
  s.alpha = 0;
  s.width = uint16_t(width);
  s.height = uint16_t(height);
  s.levels = 1;
  // The rebuild wipes the slot table, so size and format are kept here for E3D_create_textures to
  // restore. The entry counts only once gUserCount is raised, which happens after the surface was
  // created.
  gUserInfo[gUserCount] = {s.width, s.height, s.levels, s.bits, s.alpha, s.dynamic, 0, 0};
  int r = I3D_create_texture_surface(&s, 0);
  if (r == 0) gUserRefs[gUserCount++] = ref;
  I3D_mark_textures_dirty();
  return r;
}

// Emptied slots stay in the table so that the indices held by other references remain valid.
// Clearing the name keeps later additions from matching a slot that has lost its texture.
void E3D_delete_all_user_textures() {
  for (int i = 0; i < gUserCount; ++i) {
    E3D_texture_ref* ref = gUserRefs[i];
    if (E3D_texture_slot* s = I3D_slot(ref->slot)) {
      ReleaseSlot(*s);
      s->name = nullptr;
    }
    ref->slot = -1;
    gUserRefs[i] = nullptr;
  }
  gUserCount = 0;
  scene_env::forget_texture_bindings();
}

// Drops the textures but keeps names, sizes and the count, so slot numbers stay meaningful. With a
// device present, the stages are unbound before the textures they use are released.
void I3D_release_slot_textures() {
  if (scene_env::device() != nullptr) scene_env::unbind_texture_stages();
  for (int i = gSlotCount - 1; i >= 0; --i) ReleaseSlot(gSlots[i]);
  scene_env::reset_texture_bytes();
}

int I3D_texture_in_use(const char* name) {
  if (name == nullptr) return 0;
  for (const I3D_material_list* list :
       {&I3D_opaque_materials, &I3D_alpha_test_materials, &I3D_blended_materials})
    if (UsedByMaterial(*list, name)) return 1;
  return 0;
}

void E3D_create_textures() {
  if (!gDirty || gCreating) return;
  gCreating = true;
  scene_env::set_texture_create_failed(false);
  I3D_release_all_static_buffers_hook();
  I3D_release_slot_textures();
  scene_env::discard_managed_resources();
  if (gSlotCount > 0) {
    // I3D_release_slot_textures has already released and nulled the pointers of the counted slots;
    // clearing the entries before that would lose the pointers without a release.
    for (E3D_texture_slot& s : gSlots) s = {};
    gSlotCount = 0;
  }
  for (int i = 0; i < gUserCount; ++i) {
    E3D_texture_ref* ref = gUserRefs[i];
    const I3D_user_texture_info& info = gUserInfo[i];
    int r = I3D_add_texture(ref);
    if (r == 0) {
      E3D_texture_slot& s = gSlots[ref->slot];
      if (info.dynamic) {
        s.dynamic = 1;
        s.width = info.width;
        s.height = info.height;
        s.levels = info.levels;
        s.bits = info.bits;
        s.alpha = info.alpha;
        r = I3D_create_texture_surface(&s, info.render_target);
      } else {
        r = I3D_load_slot(ref);
      }
    }
    if (r != 0) {
      scene_env::error_box("Internal Error 742: create user textures failed");
      if (ref->slot == -1)
        scene_env::error_box("Internal Error 743: Slot Nr. = -1");
      else if (gSlots[ref->slot].texture == nullptr)
        scene_env::error_box("Internal Error 927: lpTexture = NULL");
    }
  }
  for (int k = 0; k < I3D_loaded_3di_count(); ++k) {
    E3D_3di_handle* h = I3D_loaded_3di(k);
    for (int i = 0; i < h->texture_count; ++i) {
      E3D_texture_ref* ref = &h->textures[i];
      // A texture no material uses keeps no stale slot number from the rebuild.
      ref->slot = -1;
      // Unnamed textures count as not in use and stay at -1. One that shares its name with a user
      // texture finds that slot again and is not loaded twice.
      if (I3D_texture_in_use(ref->name) && I3D_add_texture(ref) == 0) I3D_load_slot(ref);
    }
  }
  I3D_create_all_static_buffers_hook();
  scene_env::forget_texture_bindings();
  // Cleared only at the end, so a mark made during the rebuild itself is dropped too.
  gDirty = false;
  gCreating = false;
}

void I3D_free_texture_slots() {
  for (int i = gSlotCount - 1; i >= 0; --i) ReleaseSlot(gSlots[i]);
  for (E3D_texture_slot& s : gSlots) s = {};
  gSlotCount = 0;
  gUserCount = 0;
  gDirty = false;
}

namespace {

win32::HRESULT RestoreTextures() {
  // E3D_create_textures returns at once when the flag is clear, so a restore has to raise it
  // first.
  I3D_mark_textures_dirty();
  E3D_create_textures();
  return 0;
}

win32::HRESULT InvalidateTextures() {
  I3D_release_slot_textures();
  I3D_release_all_static_buffers_hook();
  return 0;
}

win32::HRESULT ReleaseAtExit() {
  I3D_free_scene_list();
  I3D_free_texture_slots();
  return 0;
}

int TexturesDirty() { return gDirty ? 1 : 0; }

// The device calls in at its fixed points: restore, invalidate, exit and the
// start of every frame.
const bool gHooked = [] {
  I3D_add_device_hook(I3D_device_step::kCreateTextures, RestoreTextures);
  I3D_add_device_hook(I3D_device_step::kInvalidate, InvalidateTextures);
  I3D_add_device_hook(I3D_device_step::kExitRelease, ReleaseAtExit);
  gI3DFrameSeams.textures_dirty = TexturesDirty;
  gI3DFrameSeams.create_textures = E3D_create_textures;
  return true;
}();

}  // namespace
