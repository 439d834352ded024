#pragma once
// The 3D engine's interface to the game: device start and stop, device
// properties and settings, the frame calls, and the screenshot.
#include <cstdint>

#include "platform/win32/types.h"

struct E3D_display_mode {
  std::int32_t width;
  std::int32_t height;
  std::int32_t bits;  // 16 or 32
};

constexpr int kE3DMaxModes = 16;

// What the machine can do; filled by E3D_get_device_properties. Flags are 0 or 1.
struct E3D_device_properties {
  std::int32_t mode_count;
  E3D_display_mode modes[kE3DMaxModes];
  std::int32_t has_mmx;
  std::int32_t has_sse;
  std::int32_t has_sse2;
  std::int32_t has_3dnow;
  std::int32_t has_hw_tnl;
  std::int32_t has_dot3;
  std::int32_t has_bump_env_map;
  std::int32_t has_dxt1;
  std::int32_t has_vertex_shader;
  std::int32_t has_vertex_shader_2;  // the same value again
  std::int32_t is_vendor_104a;
  std::int32_t max_texture_size;
};

// What the game wants; the engine reads it and keeps no pointer to it.
struct E3D_device_settings {
  std::int32_t use_sse;
  std::int32_t use_3dnow;
  std::int32_t use_hw_tnl;
  std::int32_t dynamic_lighting;
  std::int32_t occlusion;
  std::int32_t use_dot3;
  std::int32_t use_bump_env_map;
  std::int32_t width;
  std::int32_t height;
  std::int32_t bits;
  std::int32_t fullscreen;
  std::int32_t texture_detail;
  std::int32_t max_texture_size;  // 0: the device maximum
  float depth_scale;              // 0: 1000
};

// A point on the screen: pixels, depth 0..1, 1 / camera depth.
struct E3D_screen_point {
  float x, y, z, rhw;
};

// The host's active and device-ready flags; frames run only while both are set.
extern std::int32_t gAppActive[2];

// ---- device and host ----
int E3D_init(win32::HINSTANCE instance, win32::HWND window);
void E3D_exit();
win32::HRESULT E3D_get_device_properties(E3D_device_properties* properties);
win32::HRESULT E3D_set_device_properties(const E3D_device_settings* settings);
win32::LRESULT E3D_window_proc(win32::HWND window, win32::UINT message, win32::WPARAM wparam,
                               win32::LPARAM lparam);
void E3D_toggle_fullscreen();

// ---- frame, view and fog ----
void E3D_set_view(int x, int y, int width, int height, float zoom, float far_distance);
void E3D_set_occlusion_factor(float factor);
void E3D_set_fog(float start, float end, std::uint32_t colour, int keep);
void E3D_fog_off();
void E3D_clear(std::uint32_t colour, float z, int stencil, int clear_target, int clear_depth);
win32::HRESULT E3D_start_scene();
void E3D_end_scene();
void E3D_show_frame();
void E3D_set_zbuffer(int on);
void E3D_set_zwrite(int on);
void E3D_draw_line(float x0, float y0, std::uint32_t colour0, float x1, float y1, std::uint32_t colour1);
void E3D_begin_lines();
void E3D_add_line(const E3D_screen_point* a, std::uint32_t colour_a, const E3D_screen_point* b,
                  std::uint32_t colour_b);
void E3D_flush_lines();
void E3D_set_tint(std::uint32_t colour);
void E3D_clear_tint();
void E3D_set_transform_device(int code);
E3D_screen_point* E3D_project_point(const float rotation[9], const float position[3], const float point[3],
                                    E3D_screen_point* out);
void E3D_reset_statistics();
void E3D_get_statistics(int* objects, int* polygons, int* vertices, int* texture_bytes, int* fifth,
                        int* index_buffer_bytes, int* vertex_buffer_bytes, int* material_changes);
int E3D_texture_create_failed();
void E3D_show_occlusion_buffer();

// ---- lighting switches kept by the state cache ----
void E3D_set_specular(float power);
void E3D_set_ambient(std::uint32_t colour);

// ---- screenshot ----
// pattern: a printf pattern with one int conversion, e.g. "shots\\shot%04d.tga".
win32::HRESULT E3D_save_screenshot(const char* pattern);
