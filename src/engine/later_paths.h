#pragma once
// Calls into the software transform loops, the clipper, the occlusion buffer
// and the animation instances. Their real bodies belong to later units; the
// stand-ins in later_paths.cpp transform nothing, clip by passing triangles
// through, answer "visible" and leave animated nodes unqueued.
#include <cstdint>

#include "engine/clipper.h"
#include "engine/software_tnl.h"

struct E3D_node;
struct E3D_light;

// ---- occlusion buffer -------------------------------------------------------
void I3D_occlusion_draw_occluder(const float centre[3], const float half_extents[3], const float rotation[9]);
// 1 occluded, 0 wholly visible, other values: partly.
int I3D_occlusion_test_box(const float centre[3], const float half_extents[3], float radius,
                           const float rotation[9]);
int I3D_occlusion_test_sphere(const float centre[3], float radius);
