#pragma once
// `e3dview SCENE.3di --info [TEXTURE_FOLDER]`: what the engine loads of a scene. Run in
// an install folder, scene and textures are also found in its library archives.
#include <cstdio>

// Loads the scene, prints its objects with their node trees and batches, the
// merged materials and the textures (read from the folder when given), then
// unloads it. Returns 0, or the loader's result.
int e3dview_scene_info(const char* scene_path, const char* texture_folder, std::FILE* out);
