#pragma once
// The recording backend for tests: a Direct3D object with injected adapter,
// capabilities and modes whose devices draw nothing and log every call.
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/device_core.h"

namespace d3d8 {

class CallLog {
 public:
  void Add(std::string line) { lines.push_back(std::move(line)); }
  void Clear() { lines.clear(); }
  // Lines that start with `prefix`.
  int Count(const std::string& prefix) const;
  bool Contains(const std::string& line) const;
  std::vector<std::string> lines;
};

// A capability record of a plain hardware device: hardware rasterisation and
// transform, table fog, 4 stages, 2048 textures, no guard band, every blend factor.
D3DCAPS8 DefaultCaps();
// The modes of the OpenGL backend: every whitelisted size in R5G6B5 and X8R8G8B8.
std::vector<D3DDISPLAYMODE> DefaultModes();

struct RecordingSetup : BackendSetup {
  RecordingSetup();
};

// Direct3DCreate8 hands out the recording backend with this setup until
// UseOpenGLBackend is called. The log and the loss state stay shared with the caller.
void UseRecordingBackend(const RecordingSetup& setup);
void UseOpenGLBackend();

}  // namespace d3d8
