#pragma once
// The 2D layer of a frame.
#include "base/two_d_stuff.h"
