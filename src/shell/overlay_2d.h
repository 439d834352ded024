#pragma once
// The 2D layer of a frame.
#include "shell/two_d_stuff.h"
