#pragma once
// Engine calls the shell needs before the engine provides them.

// Copies the camera position (mm) and rotation (row by row) for the next frames.
void E3D_set_camera(const float position[3], const float rotation[9]);
