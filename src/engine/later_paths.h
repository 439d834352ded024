#pragma once
// Calls into the software transform loops, the clipper and the occlusion
// buffer, which live in their own units (software_tnl.h, clipper.h,
// occlusion_buffer.h).
#include <cstdint>

#include "engine/clipper.h"
#include "engine/occlusion_buffer.h"
#include "engine/software_tnl.h"

struct E3D_node;
struct E3D_light;

