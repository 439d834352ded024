#pragma once
// How a queued mesh batch's vertices reach the device: from its static buffer
// with a world matrix and device lights (hardware transform), or transformed
// on the processor into a dynamic buffer, clipped by the engine when needed.
#include "platform/win32/types.h"

constexpr float kI3DLightRange = 3.40282e18f;

win32::HRESULT I3D_prepare_mesh_batch();
win32::HRESULT I3D_lock_cell_vertices();
win32::HRESULT I3D_lock_clip_vertices(int first_vertex, int reserve);
void I3D_set_scroll_offsets();
void I3D_make_world_matrix(const float rotation[9], const float translation[3], float out[16]);
// Forgets the device lights and the lighting switch (pipeline reset).
void I3D_dispatch_lights_off();

// The software loops' texture offsets, set by I3D_set_scroll_offsets.
extern float gI3DScrollU[4];
extern float gI3DScrollV[4];
// Device lights enabled by the hardware branch.
extern int gI3DEnabledLights;
extern int gI3DDeviceLighting;
// Where the last cell or clip lock put the batch's vertices.
extern void* gI3DDestination;
