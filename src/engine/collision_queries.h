#pragma once
// Ray, swept-sphere and box queries over the node trees that are drawn. One
// query exists at a time: set it up, test any number of trees, read the
// nearest contact. Game thread only.
#include <cstdint>

struct E3D_node;
struct E3D_material;
struct E3D_3di_handle;

// World space; the physics engine reads these as 9 floats in millimetres.
struct E3D_triangle {
  float a[3];
  float b[3];
  float c[3];
};
static_assert(sizeof(E3D_triangle) == 36);

// Callers pass non-zero directions and radii: the setups keep reciprocals.
void E3D_ray_setup(const float start[3], const float direction[3]);
int E3D_ray_test(E3D_node* root);
int E3D_ray_test_3di(const E3D_3di_handle* handle);

void E3D_sphere_setup(const float start[3], const float direction[3], float radius);
int E3D_sphere_test(E3D_node* root);
int E3D_sphere_test_3di(const E3D_3di_handle* handle);

// Triangles found go to `buffer` in world space; past `capacity` they are dropped.
void E3D_box_setup(const float centre[3], float half_size, int capacity, E3D_triangle* buffer);
int E3D_box_collect(E3D_node* root);
int E3D_box_collect_3di(const E3D_3di_handle* handle);

int E3D_get_triangle_count();
// World position of the nearest contact; (0, 0, 0) before any.
void E3D_get_hit_point(float out[3]);
// The nearest contact's material; meaningful only after a test reported a hit.
E3D_material* E3D_get_hit_material();
// Parameter of the nearest contact: +inf without one (sphere: -1 .. 1, ray and box: as found).
float I3D_query_best_parameter();

// The per-triangle tests on one triangle (a, b, c) in the query's frame; each
// returns 1 on a contact with its parameter and point. Exposed for tests.
int I3D_ray_triangle(const float s[3], const float d[3], const float a[3], const float b[3], const float c[3],
                     float* t, float point[3]);
int I3D_sweep_sphere_triangle(const float s[3], const float d[3], float r, float w, const float lo[3],
                              const float hi[3], const float a[3], const float b[3], const float c[3],
                              float* t, float point[3]);
int I3D_sphere_triangle(const float k[3], float h, const float lo[3], const float hi[3], const float a[3],
                        const float b[3], const float c[3], float* t, float point[3]);
