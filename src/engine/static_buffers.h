#pragma once
// Static vertex and index buffers of the loaded scenes for the hardware
// transform path, and the counted creation of vertex and index buffers.
#include <array>
#include <cstdint>

namespace d3d8 {
class IDirect3DVertexBuffer8;
class IDirect3DIndexBuffer8;
}  // namespace d3d8

struct E3D_node;
struct E3D_3di_handle;
struct E3D_vertex_data;

// Entry b is (b - 128) / 128.
extern const std::array<float, 256> kI3DNormalTable;

int I3D_vertex_format_size(std::uint32_t format);
// The static-buffer format and stride for vertex data flags.
std::uint32_t I3D_static_vertex_format(std::uint32_t data_flags);

// Counted in the byte statistics; released with the device unit's
// I3D_release_vertex_buffer / I3D_release_index_buffer.
d3d8::IDirect3DVertexBuffer8* I3D_create_vertex_buffer(int count, std::uint32_t format);
d3d8::IDirect3DIndexBuffer8* I3D_create_index_buffer(int count);

void I3D_create_static_buffers(E3D_node* root);
void I3D_release_static_buffers(E3D_node* root);
void I3D_create_3di_buffers(E3D_3di_handle* handle);
void I3D_release_3di_buffers(E3D_3di_handle* handle);
void I3D_create_all_static_buffers();
void I3D_release_all_static_buffers();
