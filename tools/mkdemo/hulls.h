#pragma once
// Hulls (.ch) of the physics objects, named like their object types.
#include "mkdemo/demo_output.h"

namespace mkdemo {

// One hull per Misc template whose type is a physics object, shaped like the
// template's box, with the mass Physics.ini gives that type.
void AddHulls(DemoOutput& out);

}  // namespace mkdemo
