#pragma once
// The render queue of a pass, the per-material chains it is sorted into, and
// the pre-transformed batch interface of the 2D layer.
#include <cstdint>

#include "engine/static_lights.h"

struct E3D_node;
struct E3D_mesh_batch;
struct E3D_material;
struct I3D_material_list;

constexpr int kE3DQueueEntries = 1500;
constexpr int kI3DChainElements = 9000;

struct I3D_queue_entry {
  E3D_node* node = nullptr;
  float position[3] = {};  // camera space
  std::uint32_t clip_flags = 0;
  const float* bones = nullptr;  // bone matrices of an animated object
  int light_count = 0;
  E3D_light* lights[kE3DLightsPerObject] = {};
  std::uint32_t zero = 0;
};

struct I3D_chain_element {
  E3D_mesh_batch* batch;
  I3D_queue_entry* entry;
  I3D_chain_element* next;
};

struct I3D_render_queue {
  I3D_queue_entry entries[kE3DQueueEntries];
  int count = 0;
  I3D_chain_element pool[kI3DChainElements];
  int pool_used = 0;
};
extern I3D_render_queue gI3DQueue;

// The next free entry, counted; none when the queue is full.
I3D_queue_entry* I3D_queue_append();

void E3D_start_objects();
void E3D_draw_objects();
void I3D_draw_material_list(I3D_material_list* list);

// ---- pre-transformed batches ------------------------------------------------
// 32 bytes: x, y, z, 1/w, diffuse, specular, u, v.
struct E3D_tl_vertex {
  float x, y, z, rhw;
  std::uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(E3D_tl_vertex) == 32);

constexpr int kE3DBatchVideoVertices = 4096;
constexpr int kE3DBatchSystemVertices = 8192;
constexpr int kE3DBatchCallerIndices = 4096;
constexpr std::uint32_t kE3DRenderFlagLargeGuardBand = 0x20;

// Vertices the engine's clipper may add for a clipped triangle list: a
// triangle clipped by six planes becomes at most six triangles.
constexpr int kE3DClipOutputPerTriangle = 6;

struct I3D_batch_state {
  int position = 0;  // next free vertex of the batch vertex buffer
  int restart = 1;   // the next lock starts at vertex 0, discarding
  bool system_memory = true;
  bool vertices_locked = false;
  bool indices_locked = false;
  int locked_first = 0;  // first vertex and count of the last lock
  int locked_count = 0;
};
extern I3D_batch_state gI3DBatch;

E3D_tl_vertex* E3D_lock_vertices(int count, int which);
void E3D_unlock_vertices(int keep);
std::uint16_t* E3D_lock_indices(int count);
void E3D_unlock_indices();
void E3D_draw_primitives(int vertex_count, int index_count, E3D_material* material, int mode);

// Device-object steps.
int I3D_create_batch_buffers();
void I3D_release_batch_buffers();
