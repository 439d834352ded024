#pragma once
// 3DI scene files. A file is a 32-bit memory image with a relocation table;
// the loader checks every reference in it and builds the native records
// below, which the engine and the game use by their fields.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/materials.h"
#include "engine/texture_slots.h"

namespace d3d8 {
class IDirect3DVertexBuffer8;
class IDirect3DIndexBuffer8;
}  // namespace d3d8

// Four vertices: positions by axis, then colour and texture pair per vertex.
struct E3D_vertex_block {
  float x[4];
  float y[4];
  float z[4];
  struct Lane {
    uint32_t diffuse;
    float u;
    float v;
  } lane[4];
};
static_assert(sizeof(E3D_vertex_block) == 96);

// Normals of four vertices as indices into the engine's table of 256 floats.
struct E3D_normal_block {
  uint8_t x[4];
  uint8_t y[4];
  uint8_t z[4];
};

struct E3D_uv {
  float u;
  float v;
};

struct E3D_bone_group {
  uint32_t matrix_offset;  // byte offset of the bone matrix (48 bytes each)
  uint32_t vertex_count;
};

constexpr uint32_t kVertexSecondUv = 0x10;
constexpr uint32_t kVertexThirdUv = 0x20;
constexpr uint32_t kVertexReflectionUv = 0x80;
constexpr uint32_t kVertexNormalUv = 0x100;
constexpr uint32_t kVertexBoneGroups = 0x400;
constexpr uint32_t kVertexNormals = 0x800;

struct E3D_vertex_data {
  d3d8::IDirect3DVertexBuffer8* static_buffer = nullptr;
  uint32_t format_flags = 0;
  E3D_vertex_block* blocks = nullptr;
  uint32_t word12 = 0;
  E3D_normal_block* normals = nullptr;  // none unless present in the file
  uint32_t word20 = 0;
  E3D_uv* second_uv = nullptr;  // none unless present in the file
  uint32_t word28 = 0;
  uint32_t word32 = 0;
  E3D_bone_group* bone_groups = nullptr;
  uint32_t bone_group_count = 0;
  // Vertices held: every run on this data lies inside 0 .. vertex_count - 1.
  uint32_t vertex_count = 0;
};

struct E3D_vertex_run {
  E3D_vertex_data* data = nullptr;
  uint32_t vertex_count = 0;
  uint32_t first_vertex = 0;
};

struct E3D_index_data {
  d3d8::IDirect3DIndexBuffer8* static_buffer = nullptr;
  // Non-zero: triangle list, three indices per triangle. 0: the other layout,
  // which neither drawing nor the queries support.
  uint32_t kind = 0;
  uint16_t* indices = nullptr;
  uint32_t index_count = 0;
};

struct E3D_index_run {
  uint32_t triangle_count = 0;
  uint32_t first_triangle = 0;
  E3D_index_data* data = nullptr;
};

struct E3D_mesh_batch {
  I3D_material_entry* entry = nullptr;  // written by every table rebuild; none when unmatched
  E3D_vertex_run* vertex_run = nullptr;
  E3D_index_run* index_run = nullptr;
  E3D_material* material = nullptr;  // one of the scene's definitions
};

struct E3D_batch_list {
  uint32_t count = 0;
  E3D_mesh_batch* batches = nullptr;
};

constexpr uint32_t kNodeGroup = 0x1;
constexpr uint32_t kNodeMeshMask = 0x6;
constexpr uint32_t kNodeOwnRotation = 0x10;
constexpr uint32_t kNodeAnimated = 0x20;
constexpr uint32_t kNodeNeverQueued = 0x40;
constexpr uint32_t kNodeWireframe = 0x80;
constexpr uint32_t kNodeObjectOrigin = 0x100;
constexpr uint32_t kNodeInOrigin = 0x200;
constexpr uint32_t kNodeSpecialCull = 0x400;
constexpr uint32_t kNodeNoStaticVertices = 0x800;
constexpr uint32_t kNodePointLights = 0x1000;

// Leaves checked by the loader are at most this deep below their root.
constexpr int kMaxNodeDepth = 1024;

struct E3D_node {
  uint32_t flags = 0;
  const char* properties = nullptr;  // property text, or none
  float centre[3] = {};
  float radius = 0;
  float half_extents[3] = {};
  uint8_t unread[12] = {};
  E3D_batch_list* batches = nullptr;  // mesh leaf: its batches, or none
  uint8_t* animation = nullptr;       // animated node: its animation instance in the scene image
  int32_t split_axis = 0;             // group node: 0, 1 or 2
  float split_value = 0;
  E3D_node* first_child = nullptr;
  E3D_node* second_child = nullptr;
  float rotation[9] = {};  // leaf with flag 0x10 (set in the game's copies)
};

struct E3D_object {
  const char* name = nullptr;
  E3D_node* root = nullptr;
};

struct I3D_scene;
struct I3D_scene_deleter {
  void operator()(I3D_scene* scene) const;
};
using I3D_scene_ptr = std::unique_ptr<I3D_scene, I3D_scene_deleter>;

// Caller-owned; all zero when not loaded. It must stay at its address while
// loaded: the engine keeps it in its list.
struct E3D_3di_handle {
  const uint8_t* image = nullptr;
  E3D_object* objects = nullptr;
  int32_t object_count = 0;
  I3D_scene* allocation = nullptr;  // non-zero means loaded
  int32_t texture_count = 0;
  E3D_texture_ref* textures = nullptr;
  int32_t material_count = 0;
  E3D_material* materials = nullptr;
  int32_t batch_ref_count = 0;
  E3D_mesh_batch** batch_refs = nullptr;
};

constexpr int kMaxLoadedScenes = 500;

// Results of E3D_load_3di.
constexpr int k3diOk = 0;
constexpr int k3diOutOfMemory = -1;  // also: 500 scenes loaded, or the merge failed
constexpr int k3diBadMagic = -2;
constexpr int k3diCannotOpen = -3;
constexpr int k3diReadError = -4;  // header, image or relocation table short
constexpr int k3diCorrupt = -5;    // a reference, offset, count or string that does not hold
constexpr int k3diWrongVersion = -6;

int E3D_load_3di(const char* path, E3D_3di_handle* handle);
int E3D_unload_3di(E3D_3di_handle* handle);
E3D_node* E3D_get_object(const E3D_3di_handle* handle, int index);
const char* E3D_get_object_name(const E3D_3di_handle* handle, int index);
int E3D_get_object_count(const E3D_3di_handle* handle);
void E3D_set_object_flags(E3D_3di_handle* handle, uint32_t flags);
int I3D_rebuild_tables();

// Checks a file image and builds its records without registering anything.
// Returns 0 or one of the codes above; `why` says what did not hold.
int I3D_parse_3di(std::span<const uint8_t> file, I3D_scene_ptr* scene, std::string* why = nullptr);
// Fills a handle from a parsed scene (the handle takes ownership).
void I3D_fill_3di_handle(I3D_scene_ptr scene, E3D_3di_handle* handle);
// Releases what I3D_fill_3di_handle gave and zeroes the handle.
void I3D_free_3di_handle(E3D_3di_handle* handle);

// The scene's image as read (addresses still image offsets), for records the
// loader leaves to their own units (animation instances), and whether the
// 32-bit word at an image offset is an address in the relocation table.
std::span<uint8_t> I3D_3di_image(const E3D_3di_handle* handle);
bool I3D_3di_is_address(const E3D_3di_handle* handle, uint32_t offset);
// The mesh node read at an image offset that an animated model's mesh slots
// name; none for any other offset.
E3D_node* I3D_3di_node_at(const E3D_3di_handle* handle, uint32_t offset);
// All those mesh nodes, for the units that prepare meshes for drawing.
std::span<E3D_node* const> I3D_3di_animation_meshes(const E3D_3di_handle* handle);

// The loaded list, in load order.
int I3D_loaded_3di_count();
E3D_3di_handle* I3D_loaded_3di(int index);

// Static vertex and index buffers of the loaded scenes are made and released
// by their own unit; it installs these so that loads, unloads and texture
// re-creation can call it.
struct I3D_static_buffer_hooks {
  void (*release_all)();
  void (*create_all)();
};
void I3D_set_static_buffer_hooks(const I3D_static_buffer_hooks* hooks);
void I3D_release_all_static_buffers_hook();
void I3D_create_all_static_buffers_hook();

// Unloads every scene still loaded (engine shutdown).
void I3D_free_scene_list();
