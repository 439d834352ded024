#pragma once
// e3dview SCENE.3di --out FILE.tga [--camera x,y,z --look x,y,z] [--zoom z] [--stats]
// Draws every object of the scene through the render queue on the hardware
// transform path and writes the frame. Returns the process exit status.
int e3dview_render_scene(int argc, char** argv);
