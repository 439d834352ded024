#pragma once
// Calls into the software transform loops, the clipper, the occlusion buffer
// and the animation instances. The loops and the clipper live in their own
// units (software_tnl.h, clipper.h); the remaining stand-ins in
// later_paths.cpp leave animated nodes unqueued.
#include <cstdint>

#include "engine/clipper.h"
#include "engine/occlusion_buffer.h"
#include "engine/software_tnl.h"

struct E3D_node;
struct E3D_light;

