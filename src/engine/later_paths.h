#pragma once
// Calls into the software transform loops, the clipper, the occlusion buffer
// and the animation instances. Their real bodies belong to later units; the
// stand-ins in later_paths.cpp transform nothing, clip by passing triangles
// through, answer "visible" and leave animated nodes unqueued.
#include <cstdint>

#include "engine/clipper.h"
#include "engine/occlusion_buffer.h"
#include "engine/software_tnl.h"

struct E3D_node;
struct E3D_light;

