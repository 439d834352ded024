/*
 * Draws Direct3D 8 fixed-function state with OpenGL 3.3. Open makes the context and Reset the
 * off-screen back buffer, and both must succeed before anything is drawn. Each draw turns the
 * device state into a key, finds or builds the shader program for it, then sets fixed state,
 * uniforms, textures and vertex layout. Textures and buffers get their GL copies on first use and
 * are refreshed when the system-memory data has changed. The back buffer keeps Direct3D's row
 * order, top first, and is turned over only when Present copies it to the window.
 */
#include "platform/d3d8/gl_renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/d3d8/framework.h"
#include "platform/d3d8/pixel_formats.h"
#include "platform/d3d8/shader_gen.h"

namespace d3d8 {

namespace {

// The GL context that made the name must be current when this is destroyed. Version 0 stands for
// nothing uploaded yet, as surface versions start at 1.
struct GlTexture final : GpuObject {
  GLuint name = 0;
  GLenum target = GL_TEXTURE_2D;
  std::uint64_t version = 0;
  ~GlTexture() override { glDeleteTextures(1, &name); }
};

// Size 0 makes the first SyncBuffer of a non-empty store allocate and fill the whole buffer.
struct GlBuffer final : GpuObject {
  GLuint name = 0;
  std::size_t size = 0;
  std::uint64_t version = 0;
  ~GlBuffer() override { glDeleteBuffers(1, &name); }
};

// Uniform names of the arrays, built once.
struct UniformNames {
  // Besides saving string building on each draw, these give every name a fixed address, which
  // Program::U uses as its key. Array elements read like "u_lpos[2]", while the samplers are
  // separate uniforms such as "u_tex2".
  std::string bump[4], bumpl[4], texm[4], tex[4];
  std::string lpos[8], ldir[8], ldiff[8], lspec[8], lamb[8], latt[8], lspot[8];
  UniformNames() {
    for (int i = 0; i < 4; ++i) {
      std::string n = "[" + std::to_string(i) + "]";
      bump[i] = "u_bump" + n, bumpl[i] = "u_bumpl" + n, texm[i] = "u_texm" + n;
      tex[i] = "u_tex" + std::to_string(i);
    }
    for (int i = 0; i < 8; ++i) {
      std::string n = "[" + std::to_string(i) + "]";
      lpos[i] = "u_lpos" + n, ldir[i] = "u_ldir" + n, ldiff[i] = "u_ldiff" + n, lspec[i] = "u_lspec" + n;
      lamb[i] = "u_lamb" + n, latt[i] = "u_latt" + n, lspot[i] = "u_lspot" + n;
    }
  }
};
const UniformNames& Names() {
  static const UniformNames names;
  return names;
}

struct Program {
  GLuint name = 0;
  std::unordered_map<const void*, GLint> uniforms;  // by the address of the name's text
  // The text must outlive the program and never change, so pass literals or strings from Names();
  // a temporary's address could later belong to another name. A uniform the linker dropped is
  // remembered as -1, which glUniform calls ignore.
  GLint U(const char* n) {
    auto it = uniforms.find(n);
    if (it != uniforms.end()) return it->second;
    GLint l = glGetUniformLocation(name, n);
    uniforms.emplace(n, l);
    return l;
  }
  GLint U(const std::string& n) { return U(n.c_str()); }
  ~Program() {
    if (name) glDeleteProgram(name);
  }
};

// Returns 0 on failure after printing the driver's log and the source; the caller owns a shader
// that compiled.
GLuint Compile(GLenum type, const std::string& src) {
  GLuint sh = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(sh, 1, &p, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(sh, sizeof log, nullptr, log);
    std::fprintf(stderr, "d3d8 gl: shader does not compile: %s\n%s\n", log, src.c_str());
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

// Splits a 0xAARRGGBB word into red, green, blue, alpha from 0 to 1: 0x80FF0000 gives 1, 0, 0 and
// about 0.502.
void ColourOf(D3DCOLOR c, float out[4]) {
  out[0] = float((c >> 16) & 255) / 255.0f;
  out[1] = float((c >> 8) & 255) / 255.0f;
  out[2] = float(c & 255) / 255.0f;
  out[3] = float(c >> 24) / 255.0f;
}

// Direct3D multiplies row vectors from the left, so Mul(a, b) applies a first and then b.
D3DMATRIX Mul(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// The normal matrix (inverse transpose of the upper 3x3) in GL column order.
void NormalMatrix(const D3DMATRIX& m, float out[9]) {
  float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2], d = m.m[1][0], e = m.m[1][1], f = m.m[1][2],
        g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  // A singular matrix has no inverse; a factor of 0 then gives a zero matrix instead of
  // infinities. For a scale of 2, 1, 1 the determinant is 2 and the result is the diagonal 0.5, 1,
  // 1.
  float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  float inv = det != 0 ? 1.0f / det : 0.0f;
  // Row vectors: n' = n * inverse(M)^T.
  float r[9] = {(e * i - f * h) * inv, (c * h - b * i) * inv, (b * f - c * e) * inv,
                (f * g - d * i) * inv, (a * i - c * g) * inv, (c * d - a * f) * inv,
                (d * h - e * g) * inv, (b * g - a * h) * inv, (a * e - b * d) * inv};
  // As a column vector the normal goes through inverse(M) itself; GL reads columns.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out[col * 3 + row] = r[row * 3 + col];
}

GLenum BlendFactor(DWORD f) {
  switch (f) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    // Factors without a case of their own act as ONE.
    default:
      return GL_ONE;
  }
}

GLenum CompareFunc(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER:
      return GL_NEVER;
    case D3DCMP_LESS:
      return GL_LESS;
    case D3DCMP_EQUAL:
      return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
      return GL_LEQUAL;
    case D3DCMP_GREATER:
      return GL_GREATER;
    case D3DCMP_NOTEQUAL:
      return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
      return GL_GEQUAL;
    // Covers D3DCMP_ALWAYS as well as values outside the enumeration.
    default:
      return GL_ALWAYS;
  }
}

GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO:
      return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
      return GL_REPLACE;
    // The names cross over: GL_INCR and GL_DECR stop at the limits like Direct3D's SAT operations,
    // while Direct3D's plain INCR and DECR wrap and need the _WRAP forms.
    case D3DSTENCILOP_INCRSAT:
      return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
      return GL_DECR;
    case D3DSTENCILOP_INVERT:
      return GL_INVERT;
    case D3DSTENCILOP_INCR:
      return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

GLenum Primitive(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST:
      return GL_POINTS;
    case D3DPT_LINELIST:
      return GL_LINES;
    case D3DPT_LINESTRIP:
      return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

struct ColourFormat {
  GLenum internal, format, type;
};

// Format and type are chosen so that pixels keep Direct3D's bit layout in memory; with BGRA and
// 8_8_8_8_REV a pixel is a 0xAARRGGBB word. Reset, ReadBackBuffer and WriteBackBuffer share this
// table, so surface bytes move without conversion here.
ColourFormat BackBufferFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_R5G6B5:
      return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    default:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
  }
}

class GLRenderer final : public Renderer {
 public:
  ~GLRenderer() override {
    // There is no context if Open failed early, and then there are no GL objects either. Otherwise
    // they are deleted while the context is current, before it goes, and the window it drew into
    // goes last.
    if (context_) {
      Use();
      programs_.clear();
      DeleteTargets();
      glDeleteBuffers(1, &stream_vbo_);
      glDeleteBuffers(1, &stream_ibo_);
      glDeleteVertexArrays(1, &vao_);
      glDeleteSamplers(kShaderStages, samplers_);
      SDL_GL_DeleteContext(context_);
    }
    if (own_window_ && window_) SDL_DestroyWindow(window_);
  }

  // Must succeed before any other method is called. After a failure the destructor removes
  // whatever was made so far.
  HRESULT Open(HWND hwnd, const D3DPRESENT_PARAMETERS& p) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "d3d8 gl: no video: %s\n", SDL_GetError());
      return D3DERR_NOTAVAILABLE;
    }
    // Video and the GL library stay loaded for the rest of the process: a
    // device is re-created at every mode change, and unloading the driver
    // each time would only cost time (and hide its allocations from leak checks).
    static const bool gl_loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)gl_loaded;
    window_ = WindowForHandle(hwnd);
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A window created without the OpenGL flag cannot carry the context. A hidden window then
    // takes its place and is the one Present swaps; only such a window is destroyed with the
    // renderer.
    if (!window_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) {
      window_ = SDL_CreateWindow("Drovane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 int(std::max(1u, p.BackBufferWidth)), int(std::max(1u, p.BackBufferHeight)),
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      own_window_ = true;
      if (!window_) {
        std::fprintf(stderr, "d3d8 gl: no window: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
      }
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      std::fprintf(stderr, "d3d8 gl: no OpenGL 3.3 context: %s\n", SDL_GetError());
      return D3DERR_NOTAVAILABLE;
    }
    Use();
    // Extension queries need a current context, hence after Use.
    s3tc_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    software_ = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
    glGenVertexArrays(1, &vao_);
    // A core profile draws only with a vertex array object bound. This one stays bound for good,
    // and SetAttributes rewrites its layout on each draw.
    glBindVertexArray(vao_);
    glGenBuffers(1, &stream_vbo_);
    glGenBuffers(1, &stream_ibo_);
    glGenSamplers(kShaderStages, samplers_);
    // Direct3D takes flat-shaded colours from a triangle's first vertex; GL's default is the last.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // The default alignment of 4 pads rows: three 16-bit pixels take 6 bytes, but GL would step 8.
    // With 1, the transfers use rows exactly as wide as their pixels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return S_OK;
  }

  // Replaces all render targets, so the old contents are lost; the first call merely finds nothing
  // to delete. Programs, samplers and stream buffers are kept.
  HRESULT Reset(const D3DPRESENT_PARAMETERS& p) override {
    Use();
    DeleteTargets();
    format_ = p.BackBufferFormat;
    width_ = p.BackBufferWidth, height_ = p.BackBufferHeight;
    // An X format has no alpha to blend with: it reads as 1 and is never written.
    dest_alpha_ = format_ == D3DFMT_A8R8G8B8 || format_ == D3DFMT_A1R5G5B5;
    ColourFormat cf = BackBufferFormat(format_);
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(cf.internal), GLsizei(width_), GLsizei(height_), 0, cf.format,
                 cf.type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    // Depth is always 24 bits with 8 of stencil, whatever depth format the parameters ask for.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width_), GLsizei(height_));
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::fprintf(stderr, "d3d8 gl: back buffer %ux%u format %u is not renderable\n", width_, height_,
                   format_);
      return D3DERR_NOTAVAILABLE;
    }
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClearStencil(0);
    // glClear obeys write masks and the scissor rectangle, and an earlier draw or clear may have
    // narrowed them, so they are opened first.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glColorMask(1, 1, 1, 1);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return S_OK;
  }

  void Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil,
             const DeviceState& st) override {
    Use();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    float c[4];
    ColourOf(color, c);
    // For formats without alpha the clear stores 1, so blending with destination alpha sees an
    // opaque back buffer.
    glClearColor(c[0], c[1], c[2], dest_alpha_ ? c[3] : 1.0f);
    glClearDepth(z);
    glClearStencil(GLint(stencil));
    // Direct3D clears ignore the colour, depth and stencil write states, while GL applies its
    // masks. The next draw sets its own masks in ApplyFixedState.
    glColorMask(1, 1, 1, 1);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) bits |= GL_STENCIL_BUFFER_BIT;
    // GL has no clear by rectangle, so the scissor limits each one. ClearRects has already clipped
    // them to the viewport, which glClear would ignore.
    glEnable(GL_SCISSOR_TEST);
    for (const RECT& r : ClearRects(count, rects, st.viewport)) {
      // Framebuffer rows are the back buffer's rows, top first.
      glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
      glClear(bits);
    }
    glDisable(GL_SCISSOR_TEST);
  }

  // The order matters: the program must be in use before uniforms are set, and the vertex buffer
  // bound before SetAttributes, which records the buffer bound at that moment.
  void Draw(const DrawCall& call, const DeviceState& st) override {
    Use();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    StateKey key = MakeStateKey(st, st.fvf);
    Program* prog = ProgramFor(key);
    if (!prog) return;
    glUseProgram(prog->name);
    ApplyFixedState(st);
    SetUniforms(*prog, key, st);
    BindTextures(*prog, key, st);

    // Vertex source.
    GLintptr base = 0;
    if (call.vb) {
      SyncBuffer(call.vb->store, GL_ARRAY_BUFFER);
    } else {
      glBindBuffer(GL_ARRAY_BUFFER, stream_vbo_);
      // Indices count from the start of the user's vertices, so an indexed call must also send
      // those below min_index: min_index 10, 20 vertices and stride 32 make 30 * 32 = 960 bytes.
      std::size_t bytes =
          std::size_t(call.indexed ? call.min_index + call.vertex_count : call.element_count) * call.stride;
      // Replacing the whole store gives each call fresh memory, so earlier draws still waiting in
      // the driver keep their data.
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), call.user_vertices, GL_STREAM_DRAW);
    }
    SetAttributes(st.fvf, call.stride, base);
    GLenum mode = Primitive(call.type);
    if (!call.indexed) {
      glDrawArrays(mode, GLint(call.start_vertex), GLsizei(call.element_count));
      return;
    }
    GLenum itype = call.index_format == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    std::size_t isize = call.index_format == D3DFMT_INDEX32 ? 4 : 2;
    if (call.ib) {
      SyncBuffer(call.ib->store, GL_ELEMENT_ARRAY_BUFFER);
      // GL takes a byte offset into the index buffer, so start_index 6 with 16-bit indices becomes
      // 12. The base vertex is added to each index after it is fetched.
      glDrawElementsBaseVertex(mode, GLsizei(call.element_count), itype,
                               reinterpret_cast<const void*>(std::uintptr_t(call.start_index) * isize),
                               GLint(call.base_vertex));
    } else {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, stream_ibo_);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(call.element_count * isize), call.user_indices,
                   GL_STREAM_DRAW);
      // The null pointer means offset 0 in the index buffer just filled, not client memory.
      glDrawElements(mode, GLsizei(call.element_count), itype, nullptr);
    }
  }

  void Present() override {
    Use();
    int w = 0, h = 0;
    // The window's pixel size can differ from the back buffer's, for instance on high-density
    // displays; the blit then scales with linear filtering.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test would also cut the blit.
    glDisable(GL_SCISSOR_TEST);
    // Our rows run top first; the window's run bottom first.
    glBlitFramebuffer(0, 0, GLint(width_), GLint(height_), 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  }

  // Rows need no turning over, since the framebuffer holds them top first. A surface of another
  // size or format is left untouched, because glReadPixels writes a full back buffer into its
  // bits.
  void ReadBackBuffer(Surface& s) override {
    Use();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    ColourFormat cf = BackBufferFormat(format_);
    if (s.width != width_ || s.height != height_ || s.format != format_) return;
    // The transfer for this format would write four bytes for each pixel where the surface has
    // three.
    if (format_ == D3DFMT_R8G8B8) return;
    glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), cf.format, cf.type, s.bits.data());
  }

  // Goes straight into the colour texture, so depth and stencil, viewport and write masks play no
  // part.
  void WriteBackBuffer(const Surface& s) override {
    Use();
    if (s.width != width_ || s.height != height_ || s.format != format_) return;
    ColourFormat cf = BackBufferFormat(format_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width_), GLsizei(height_), cf.format, cf.type,
                    s.bits.data());
  }

 private:
  // Each public entry comes through here first because another renderer or the host may have made
  // a different context current. The check avoids a needless switch.
  void Use() {
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  }

  // Zeroing the names makes a second call harmless and lets Reset clean up after a Reset that
  // failed halfway.
  void DeleteTargets() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteTextures(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = colour_ = depth_ = 0;
  }

  // Compiles on the first draw that needs a key, so a new combination of states costs a pause
  // once. The map owns the programs, and the returned pointer stays good while the renderer lives,
  // since entries are not removed earlier.
  Program* ProgramFor(const StateKey& key) {
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second.get();
    auto p = std::make_unique<Program>();
    GLuint vs = Compile(GL_VERTEX_SHADER, VertexShaderSource(key));
    GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentShaderSource(key));
    if (vs && fs) {
      p->name = glCreateProgram();
      glAttachShader(p->name, vs);
      glAttachShader(p->name, fs);
      glLinkProgram(p->name);
      GLint ok = 0;
      glGetProgramiv(p->name, GL_LINK_STATUS, &ok);
      if (!ok) {
        char log[1024];
        glGetProgramInfoLog(p->name, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d8 gl: program does not link: %s\n", log);
        glDeleteProgram(p->name);
        p->name = 0;
      }
    }
    // A linked program keeps its attached shaders alive, so the names can be given up here; GL
    // frees them along with the program.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    // Taken before the move below empties p.
    Program* raw = p->name ? p.get() : nullptr;
    programs_.emplace(key, std::move(p));  // a failed key stays failed instead of recompiling every draw
    return raw;
  }

  // Sets GL state afresh on each draw and does not rely on what the last draw left; only details
  // of a disabled feature, such as the blend factors, may stay stale.
  void ApplyFixedState(const DeviceState& st) {
    const auto& rs = st.rs;
    const D3DVIEWPORT8& vp = st.viewport;
    // Direct3D measures Y from the top and GL from the bottom, but with top-first rows the numbers
    // fit as they are.
    glViewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
    glDepthRange(vp.MinZ, vp.MaxZ);
    // Pre-transformed vertices are not clipped when device clipping is off;
    // depth slightly outside 0..1 is clamped instead of cutting the triangle.
    if ((st.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW && rs[D3DRS_CLIPPING] == 0)
      glEnable(GL_DEPTH_CLAMP);
    else
      glDisable(GL_DEPTH_CLAMP);
    bool depth = rs[D3DRS_ZENABLE] != 0;
    if (depth)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
    // Without a depth test Direct3D writes no depth, so both states must be on.
    glDepthMask(rs[D3DRS_ZWRITEENABLE] && depth ? GL_TRUE : GL_FALSE);
    if (rs[D3DRS_ZBIAS]) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glEnable(GL_POLYGON_OFFSET_LINE);
      // A larger Z bias brings a surface nearer, while GL's offset pushes it away, hence the sign:
      // a bias of 8 becomes -8 units. The line offset is enabled too, so that wireframe triangles
      // get the same shift.
      glPolygonOffset(0, -float(rs[D3DRS_ZBIAS]));
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
      glDisable(GL_POLYGON_OFFSET_LINE);
    }
    if (rs[D3DRS_ALPHABLENDENABLE]) {
      glEnable(GL_BLEND);
      glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]));
      switch (rs[D3DRS_BLENDOP]) {
        case D3DBLENDOP_SUBTRACT:
          glBlendEquation(GL_FUNC_SUBTRACT);
          break;
        case D3DBLENDOP_REVSUBTRACT:
          glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
          break;
        case D3DBLENDOP_MIN:
          glBlendEquation(GL_MIN);
          break;
        case D3DBLENDOP_MAX:
          glBlendEquation(GL_MAX);
          break;
        default:
          glBlendEquation(GL_FUNC_ADD);
      }
    } else {
      glDisable(GL_BLEND);
    }
    // Framebuffer y equals screen y, so a clockwise triangle on screen is
    // counter-clockwise to GL.
    glFrontFace(GL_CCW);
    // Direct3D names the winding to drop. Clockwise triangles are GL's front faces here, so CW
    // culls the front and CCW the back.
    switch (rs[D3DRS_CULLMODE]) {
      case D3DCULL_CW:
        glEnable(GL_CULL_FACE), glCullFace(GL_FRONT);
        break;
      case D3DCULL_CCW:
        glEnable(GL_CULL_FACE), glCullFace(GL_BACK);
        break;
      default:
        glDisable(GL_CULL_FACE);
    }
    switch (rs[D3DRS_FILLMODE]) {
      case D3DFILL_POINT:
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        break;
      case D3DFILL_WIREFRAME:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
      default:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    DWORD cw = rs[D3DRS_COLORWRITEENABLE];
    // Bits 0 to 3 enable red, green, blue and alpha: 7 writes colour only, and 15 writes alpha
    // too, but only if the format has it.
    glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, dest_alpha_ && ((cw >> 3) & 1));
    if (rs[D3DRS_STENCILENABLE]) {
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(CompareFunc(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
      glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                  StencilOp(rs[D3DRS_STENCILPASS]));
      // The write mask need not be set when stencil is off, as nothing is written then and Clear
      // opens the mask itself.
      glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    } else {
      glDisable(GL_STENCIL_TEST);
    }
    if (rs[D3DRS_DITHERENABLE])
      glEnable(GL_DITHER);
    else
      glDisable(GL_DITHER);
  }

  // Values go to the program in use, so Draw must have selected p already. Parts the key rules out
  // are skipped: pre-transformed vertices need no matrices, and unlit ones no material or lights.
  void SetUniforms(Program& p, const StateKey& key, const DeviceState& st) {
    const D3DVIEWPORT8& vp = st.viewport;
    glUniform4f(p.U("u_vp"), float(vp.X), float(vp.Y), float(vp.Width), float(vp.Height));
    glUniform2f(p.U("u_depth"), vp.MinZ, vp.MaxZ);
    float c[4];
    ColourOf(st.rs[D3DRS_TEXTUREFACTOR], c);
    glUniform4fv(p.U("u_tfactor"), 1, c);
    ColourOf(st.rs[D3DRS_FOGCOLOR], c);
    glUniform3fv(p.U("u_fog_colour"), 1, c);
    // Direct3D passes float states as raw bits in a DWORD, so 0x3F800000 means 1.0; a numeric cast
    // would give over a billion.
    glUniform4f(p.U("u_fog"), BitsFloat(st.rs[D3DRS_FOGSTART]), BitsFloat(st.rs[D3DRS_FOGEND]),
                BitsFloat(st.rs[D3DRS_FOGDENSITY]), 0);
    // Stays on the 0 to 255 scale, so a reference of 128 arrives as 128.0.
    glUniform1f(p.U("u_alpha_ref"), float(st.rs[D3DRS_ALPHAREF] & 255));
    const UniformNames& names = Names();
    for (int i = 0; i < key.stage_count; ++i) {
      const auto& t = st.tss[i];
      DWORD op = t[D3DTSS_COLOROP];
      if (op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) {
        glUniform4f(p.U(names.bump[i]), BitsFloat(t[D3DTSS_BUMPENVMAT00]), BitsFloat(t[D3DTSS_BUMPENVMAT01]),
                    BitsFloat(t[D3DTSS_BUMPENVMAT10]), BitsFloat(t[D3DTSS_BUMPENVMAT11]));
        glUniform2f(p.U(names.bumpl[i]), BitsFloat(t[D3DTSS_BUMPENVLSCALE]),
                    BitsFloat(t[D3DTSS_BUMPENVLOFFSET]));
      }
      // Direct3D stores matrices by rows for row vectors and GL reads columns for column vectors.
      // The two differences cancel, so the memory is passed without transposing, here and for the
      // matrices below.
      if (key.stages[i].transform_count)
        glUniformMatrix4fv(p.U(names.texm[i]), 1, GL_FALSE, &st.texture[i].m[0][0]);
    }
    if (key.pretransformed) return;
    D3DMATRIX wv = Mul(st.world, st.view);
    glUniformMatrix4fv(p.U("u_world_view"), 1, GL_FALSE, &wv.m[0][0]);
    glUniformMatrix4fv(p.U("u_proj"), 1, GL_FALSE, &st.projection.m[0][0]);
    float nm[9];
    NormalMatrix(wv, nm);
    glUniformMatrix3fv(p.U("u_normal"), 1, GL_FALSE, nm);
    if (!key.lighting) return;
    const D3DMATERIAL8& m = st.material;
    // The colour structures hold four floats in the order r, g, b, a, so the address of r serves
    // as a vec4.
    glUniform4fv(p.U("u_mat_diffuse"), 1, &m.Diffuse.r);
    glUniform4fv(p.U("u_mat_ambient"), 1, &m.Ambient.r);
    glUniform4fv(p.U("u_mat_specular"), 1, &m.Specular.r);
    glUniform4fv(p.U("u_mat_emissive"), 1, &m.Emissive.r);
    glUniform1f(p.U("u_power"), m.Power);
    ColourOf(st.rs[D3DRS_AMBIENT], c);
    glUniform4fv(p.U("u_ambient"), 1, c);
    for (int i = 0; i < kShaderLights && i < kMaxLights; ++i) {
      // A zero type in the key means this program has no light in that slot.
      if (!key.light_type[i]) continue;
      const D3DLIGHT8& l = st.lights[i];
      const D3DMATRIX& v = st.view;
      float px = l.Position.x, py = l.Position.y, pz = l.Position.z;
      float ep[3], ed[3];
      for (int j = 0; j < 3; ++j) {
        // Lights are moved into view space to match the world-view matrix. The position takes the
        // view's translation row and the direction does not: with a view that only shifts z by 5,
        // position 1, 2, 3 becomes 1, 2, 8 and the direction is unchanged.
        ep[j] = px * v.m[0][j] + py * v.m[1][j] + pz * v.m[2][j] + v.m[3][j];
        ed[j] = l.Direction.x * v.m[0][j] + l.Direction.y * v.m[1][j] + l.Direction.z * v.m[2][j];
      }
      glUniform3fv(p.U(names.lpos[i]), 1, ep);
      glUniform3fv(p.U(names.ldir[i]), 1, ed);
      glUniform4fv(p.U(names.ldiff[i]), 1, &l.Diffuse.r);
      glUniform4fv(p.U(names.lspec[i]), 1, &l.Specular.r);
      glUniform4fv(p.U(names.lamb[i]), 1, &l.Ambient.r);
      glUniform4f(p.U(names.latt[i]), l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Range);
      // Theta and Phi are full cone angles, so half of each is measured from the axis: a Phi of 90
      // degrees gives cos 45, about 0.707. Passing cosines lets a shader compare them with a dot
      // product.
      glUniform4f(p.U(names.lspot[i]), std::cos(l.Theta * 0.5f), std::cos(l.Phi * 0.5f), l.Falloff, 0);
    }
  }

  // Leaves the texture bound on the active unit even when nothing needs uploading, because
  // BindTextures goes on to set its base level. Once the content version moves, all faces and
  // levels are sent again, not just the changed one.
  void UploadTexture(BaseTextureImpl& t) {
    auto* g = static_cast<GlTexture*>(t.gpu.get());
    if (!g) {
      auto fresh = std::make_unique<GlTexture>();
      glGenTextures(1, &fresh->name);
      fresh->target = t.type == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
      g = fresh.get();
      t.gpu = std::move(fresh);
    }
    glBindTexture(g->target, g->name);
    std::uint64_t v = t.ContentVersion();
    if (g->version == v) return;
    g->version = v;
    // GL expects a mipmap chain down to 1x1 unless told where it ends, and treats a shorter one as
    // incomplete. Four levels give a last level of 3.
    glTexParameteri(g->target, GL_TEXTURE_MAX_LEVEL, GLint(t.levels - 1));
    std::vector<BYTE> rgba;
    for (UINT face = 0; face < t.faces; ++face) {
      // GL numbers the six cube faces consecutively from +X, in the same order as Direct3D's
      // faces, so the face index can be added.
      GLenum target = t.faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D;
      for (UINT level = 0; level < t.levels; ++level) {
        Surface* s = t.Level(face, level);
        // Block-compressed data goes to GL as it is if the driver takes it; without the extension
        // it is decoded below like the other formats.
        if (IsBlockFormat(s->format) && s3tc_) {
          GLenum f = s->format == D3DFMT_DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                     : s->format == D3DFMT_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
          glCompressedTexImage2D(target, GLint(level), f, GLsizei(s->width), GLsizei(s->height), 0,
                                 GLsizei(s->bits.size()), s->bits.data());
          // The software driver decodes blocks at every sample, which makes
          // them far dearer to draw than plain texels: it decodes the level
          // once here instead, by its own rules, so every texel stays as it was.
          if (software_) {
            rgba.resize(std::size_t(s->width) * s->height * 4);
            glGetTexImage(target, GLint(level), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            glTexImage2D(target, GLint(level), GL_RGBA8, GLsizei(s->width), GLsizei(s->height), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, rgba.data());
          }
          continue;
        }
        // Four bytes for each texel: a 64x32 level needs 8192. The vector is reused across levels.
        rgba.resize(std::size_t(s->width) * s->height * 4);
        DecodeToRgba8(s->format, s->bits.data(), s->pitch, s->width, s->height, rgba.data());
        glTexImage2D(target, GLint(level), GL_RGBA8, GLsizei(s->width), GLsizei(s->height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
      }
    }
  }

  // Samples each used stage through its own sampler object, whose filter and address settings
  // override the texture's. One texture can thus be filtered differently on two stages.
  void BindTextures(Program& p, const StateKey& key, const DeviceState& st) {
    for (int i = 0; i < key.stage_count; ++i) {
      if (!key.stages[i].texture) continue;
      BaseTextureImpl* t = TextureImpl(st.textures[i]);
      if (!t) continue;
      glActiveTexture(GLenum(GL_TEXTURE0 + i));
      UploadTexture(*t);
      auto* g = static_cast<GlTexture*>(t->gpu.get());
      const auto& ts = st.tss[i];
      // Clamped to the last level, because a base beyond it would leave the texture incomplete: a
      // setting of 5 on three levels gives 2.
      GLint base = GLint(std::min<DWORD>(ts[D3DTSS_MAXMIPLEVEL], t->levels - 1));
      glTexParameteri(g->target, GL_TEXTURE_BASE_LEVEL, base);
      GLuint smp = samplers_[i];
      // Filters ranked above LINEAR, such as anisotropic, are drawn as linear.
      bool lin_min = ts[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR, lin_mag = ts[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR;
      // A texture with one level ignores the mip filter.
      DWORD mip = t->levels > 1 ? ts[D3DTSS_MIPFILTER] : D3DTEXF_NONE;
      // GL folds two Direct3D states into one: a linear MINFILTER with a point MIPFILTER becomes
      // LINEAR_MIPMAP_NEAREST, and with no MIPFILTER plain LINEAR.
      GLint minf = mip == D3DTEXF_NONE    ? (lin_min ? GL_LINEAR : GL_NEAREST)
                   : mip == D3DTEXF_POINT ? (lin_min ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                          : (lin_min ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
      glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minf);
      glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, lin_mag ? GL_LINEAR : GL_NEAREST);
      auto wrap = [](DWORD a) -> GLint {
        switch (a) {
          case D3DTADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
          case D3DTADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
          case D3DTADDRESS_BORDER:
            return GL_CLAMP_TO_BORDER;
          default:
            return GL_REPEAT;
        }
      };
      glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, wrap(ts[D3DTSS_ADDRESSU]));
      glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, wrap(ts[D3DTSS_ADDRESSV]));
      glSamplerParameteri(smp, GL_TEXTURE_WRAP_R, wrap(ts[D3DTSS_ADDRESSW]));
      float border[4];
      ColourOf(ts[D3DTSS_BORDERCOLOR], border);
      glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
      glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, BitsFloat(ts[D3DTSS_MIPMAPLODBIAS]));
      glBindSampler(GLuint(i), smp);
      glUniform1i(p.U(Names().tex[i]), i);
    }
    // Uploads and Reset bind textures on the active unit, so leaving unit 0 active gives them a
    // known one.
    glActiveTexture(GL_TEXTURE0);
  }

  // Brings the GL copy up to date and leaves it bound to target, which Draw relies on. Taking the
  // data also empties the dirty range, so only later writes are sent next time.
  void SyncBuffer(BufferStore& b, GLenum target) {
    auto* g = static_cast<GlBuffer*>(b.gpu.get());
    if (!g) {
      auto fresh = std::make_unique<GlBuffer>();
      glGenBuffers(1, &fresh->name);
      g = fresh.get();
      b.gpu = std::move(fresh);
    }
    glBindBuffer(target, g->name);
    // A new GL buffer, or one whose size no longer matches, is allocated and filled whole; this
    // covers the dirty bytes as well.
    if (g->size != b.data.size()) {
      glBufferData(target, GLsizeiptr(b.data.size()), b.data.data(), GL_DYNAMIC_DRAW);
      g->size = b.data.size();
      b.dirty_begin = b.dirty_end = 0;
    } else if (b.dirty_end > b.dirty_begin) {
      // Sends only the changed bytes: a range of 64 to 128 copies 64 bytes to offset 64. The end
      // is exclusive, so equal bounds mean nothing to do.
      glBufferSubData(target, GLintptr(b.dirty_begin), GLsizeiptr(b.dirty_end - b.dirty_begin),
                      b.data.data() + b.dirty_begin);
      b.dirty_begin = b.dirty_end = 0;
    }
    g->version = b.version;
  }

  // Attribute locations are fixed by number and must match the generated vertex shaders: 0
  // position, 1 normal, 2 diffuse, 3 specular, texture coordinates from 4.
  void SetAttributes(DWORD fvf, UINT stride, GLintptr base) {
    VertexLayout l = LayoutOf(fvf);
    // With a buffer bound, GL reads this pointer as a byte offset into it, not as an address.
    auto ptr = [&](int off) { return reinterpret_cast<const void*>(base + off); };
    auto attrib = [&](GLuint loc, int off, GLint size, GLenum type, GLboolean norm, float d0, float d1,
                      float d2, float d3) {
      if (off >= 0) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, size, type, norm, GLsizei(stride), ptr(off));
      } else {
        // A negative offset marks an element the vertex lacks. Its array is switched off, or GL
        // would go on reading the previous draw's layout, and a constant takes its place: white
        // for diffuse, black for specular.
        glDisableVertexAttribArray(loc);
        glVertexAttrib4f(loc, d0, d1, d2, d3);
      }
    };
    attrib(0, l.position, l.position_floats, GL_FLOAT, GL_FALSE, 0, 0, 0, 1);
    attrib(1, l.normal, 3, GL_FLOAT, GL_FALSE, 0, 0, 0, 0);
    // Colours are 0xAARRGGBB words: bytes blue, green, red, alpha.
    attrib(2, l.diffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 1, 1, 1, 1);
    attrib(3, l.specular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 0, 0, 0, 1);
    for (int i = 0; i < kShaderTexSets; ++i)
      attrib(GLuint(4 + i), i < l.tex_sets ? l.tex[i] : -1, l.tex_floats[i], GL_FLOAT, GL_FALSE, 0, 0, 0, 0);
  }

  SDL_Window* window_ = nullptr;
  bool own_window_ = false;
  SDL_GLContext context_ = nullptr;
  bool s3tc_ = false;
  bool software_ = false;  // a rasteriser on the processor (Mesa's llvmpipe or softpipe)
  GLuint vao_ = 0, stream_vbo_ = 0, stream_ibo_ = 0;
  // One sampler for each texture stage, made in Open and rewritten by BindTextures.
  GLuint samplers_[kShaderStages] = {};
  GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  // Whether the back buffer format has alpha; it decides the alpha that clears store and whether
  // draws may write alpha.
  bool dest_alpha_ = false;
  UINT width_ = 0, height_ = 0;
  // Owns the compiled programs until the renderer goes; it grows with each new combination of
  // states and survives Reset.
  std::unordered_map<StateKey, std::unique_ptr<Program>, StateKeyHash> programs_;
};

}  // namespace

// The result pointer is optional. The renderer returned has a context but no back buffer yet, so
// Reset must come before the first clear or draw.
std::unique_ptr<Renderer> MakeGLRenderer(HWND window, const D3DPRESENT_PARAMETERS& params, HRESULT* result) {
  auto r = std::make_unique<GLRenderer>();
  HRESULT hr = r->Open(window, params);
  if (result) *result = hr;
  if (FAILED(hr)) return nullptr;
  return r;
}

}  // namespace d3d8
