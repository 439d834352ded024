#pragma once
// e3dview SCENE.3di --out FILE.tga [--camera x,y,z --look x,y,z] [--zoom z] [--stats]
// Draws every object of the scene through the render queue on the hardware
// transform path and writes the frame. Textures are NAME.DDS / NAME.VIS next
// to the scene or in a Textures folder above it; run in an install folder
// (with Lib.ini) scene and textures also come from the library archives.
// Returns the process exit status.
int e3dview_render_scene(int argc, char** argv);
