/*
 * Turns fixed-function device state into GLSL 3.30 source. MakeStateKey reduces the render states,
 * texture stages and vertex format to a StateKey holding just what changes the shader text; values
 * such as colours, matrices and fog distances stay uniforms. VertexShaderSource and
 * FragmentShaderSource then build the two shaders from that key alone, and must get the same key
 * so that their varyings agree. Keys are compared and hashed as raw bytes, so irrelevant state has
 * to be left at zero for equal shaders to share a key.
 */
#include "platform/d3d8/shader_gen.h"

#include <cstdio>
#include <cstring>

namespace d3d8 {

// Walks the vertex in the fixed order Direct3D lays it out, with off as the running byte offset.
// For XYZ, NORMAL and one two-float texture set, the position is at 0, the normal at 12, the
// coordinates at 24, and the stride is 32. An unknown position type returns the layout with its
// initial values.
VertexLayout LayoutOf(DWORD fvf) {
  VertexLayout l;
  int off = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
      l.position = 0, l.position_floats = 3, off = 12;
      break;
    case D3DFVF_XYZRHW:
      l.position = 0, l.position_floats = 4, off = 16;
      break;
    case 0x6:
    case 0x8:
    case 0xA:
    case 0xC:
    case 0xE:
      // Blend weights follow the position; the fixed-function blend is not offered, they are skipped.
      l.position = 0, l.position_floats = 3, off = 12 + 4 * int(((fvf & D3DFVF_POSITION_MASK) - 4) / 2);
      break;
    default:
      return l;
  }
  if (fvf & D3DFVF_NORMAL) l.normal = off, off += 12;
  if (fvf & D3DFVF_PSIZE) off += 4;
  if (fvf & D3DFVF_DIFFUSE) l.diffuse = off, off += 4;
  if (fvf & D3DFVF_SPECULAR) l.specular = off, off += 4;
  l.tex_sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  if (l.tex_sets > kShaderTexSets) l.tex_sets = kShaderTexSets;
  for (int i = 0; i < l.tex_sets; ++i) {
    // The two format bits per set are not a count: 0 means two floats, 1 three, 2 four and 3 one.
    // Set i has its bits at 16 + 2 * i.
    static constexpr int kFloats[4] = {2, 3, 4, 1};
    l.tex[i] = off;
    l.tex_floats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
    off += 4 * l.tex_floats[i];
  }
  l.stride = off;
  return l;
}

namespace {

// Looks at the selectors whether or not the operation reads them, so SELECTARG2 with the texture
// in argument 1 still counts as sampling. The modifier bits are masked off first.
bool UsesArg(const StageKey& s, DWORD which) {
  for (int i = 0; i < 3; ++i)
    if ((s.colour_arg[i] & D3DTA_SELECTMASK) == which || (s.alpha_arg[i] & D3DTA_SELECTMASK) == which)
      return true;
  return false;
}

bool IsTernary(DWORD op) { return op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP; }

}  // namespace

StateKey MakeStateKey(const DeviceState& st, DWORD fvf) {
  StateKey k;
  // Clears padding along with the members, because operator== and StateKeyHash read every byte of
  // the key. Fields skipped below rely on this zero too.
  std::memset(&k, 0, sizeof k);
  VertexLayout l = LayoutOf(fvf);
  const auto& rs = st.rs;
  k.pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  k.has_normal = l.normal >= 0;
  k.has_diffuse = l.diffuse >= 0;
  k.has_specular = l.specular >= 0;
  k.tex_sets = std::uint8_t(l.tex_sets);
  for (int i = 0; i < l.tex_sets; ++i) k.tex_size[i] = std::uint8_t(l.tex_floats[i]);
  // Pre-transformed vertices are never lit. With lighting off, the material sources and light
  // types stay zero, so changing those states does not create another shader.
  k.lighting = !k.pretransformed && rs[D3DRS_LIGHTING] != 0;
  if (k.lighting) {
    k.colour_vertex = rs[D3DRS_COLORVERTEX] != 0;
    k.source_ambient = std::uint8_t(rs[D3DRS_AMBIENTMATERIALSOURCE] & 3);
    k.source_diffuse = std::uint8_t(rs[D3DRS_DIFFUSEMATERIALSOURCE] & 3);
    k.source_specular = std::uint8_t(rs[D3DRS_SPECULARMATERIALSOURCE] & 3);
    k.source_emissive = std::uint8_t(rs[D3DRS_EMISSIVEMATERIALSOURCE] & 3);
    k.local_viewer = rs[D3DRS_LOCALVIEWER] != 0;
    k.normalize_normals = rs[D3DRS_NORMALIZENORMALS] != 0;
    for (int i = 0; i < kShaderLights && i < kMaxLights; ++i)
      k.light_type[i] = st.light_on[i] ? std::uint8_t(st.lights[i].Type) : 0;
  }
  k.specular = rs[D3DRS_SPECULARENABLE] != 0;
  if (rs[D3DRS_FOGENABLE]) {
    k.fog = 1;
    k.fog_table = std::uint8_t(rs[D3DRS_FOGTABLEMODE] & 3);
    // Table fog takes precedence: vertex fog is used only when the table mode is zero, and range
    // fog only when vertex fog is active.
    k.fog_vertex = k.fog_table ? 0 : std::uint8_t(rs[D3DRS_FOGVERTEXMODE] & 3);
    k.range_fog = k.fog_vertex && rs[D3DRS_RANGEFOGENABLE] != 0;
  }
  k.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  // A test that always passes is the same as no test, so both cases share one key.
  if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS) {
    k.alpha_test = 1;
    k.alpha_func = std::uint8_t(rs[D3DRS_ALPHAFUNC] & 15);
  }
  int n = 0;
  // The first disabled or unsupported colour operation ends the cascade. Later stages stay zero
  // even if they are set up, and n becomes the stage count.
  for (; n < kShaderStages; ++n) {
    const auto& t = st.tss[n];
    if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE || t[D3DTSS_COLOROP] == 0 || t[D3DTSS_COLOROP] > D3DTOP_LERP)
      break;
    StageKey& s = k.stages[n];
    s.colour_op = std::uint8_t(t[D3DTSS_COLOROP]);
    s.colour_arg[0] = std::uint8_t(t[D3DTSS_COLORARG1]);
    s.colour_arg[1] = std::uint8_t(t[D3DTSS_COLORARG2]);
    // Only MULTIPLYADD and LERP read the third argument. For other operations a leftover value
    // would split equal shaders into different keys, and a leftover texture selector would make
    // UsesArg report sampling.
    s.colour_arg[2] = IsTernary(s.colour_op) ? std::uint8_t(t[D3DTSS_COLORARG0]) : 0;
    DWORD aop = t[D3DTSS_ALPHAOP];
    s.alpha_op = std::uint8_t(aop == 0 || aop > D3DTOP_LERP ? D3DTOP_DISABLE : aop);
    s.alpha_arg[0] = std::uint8_t(t[D3DTSS_ALPHAARG1]);
    s.alpha_arg[1] = std::uint8_t(t[D3DTSS_ALPHAARG2]);
    s.alpha_arg[2] = IsTernary(s.alpha_op) ? std::uint8_t(t[D3DTSS_ALPHAARG0]) : 0;
    // Zero is the D3DTA_DIFFUSE selector, so unused alpha arguments cannot look like a texture
    // read in UsesArg.
    if (s.alpha_op == D3DTOP_DISABLE) s.alpha_arg[0] = s.alpha_arg[1] = 0;
    s.to_temp = t[D3DTSS_RESULTARG] == D3DTA_TEMP;
    DWORD tci = t[D3DTSS_TEXCOORDINDEX];
    // The low bits choose the vertex coordinate set and the bits from 16 up choose a generated
    // source. An index of 0x20001 gives set 1 and generator 2, and the vertex shader then uses the
    // eye-space position and ignores the set.
    s.coord_set = std::uint8_t(tci & 7);
    s.coord_gen = std::uint8_t((tci >> 16) & 3);
    DWORD ttf = t[D3DTSS_TEXTURETRANSFORMFLAGS];
    s.transform_count = std::uint8_t(ttf & 7);
    // Projection divides by the last transformed component, so it needs at least two of them; a
    // lower count drops the flag.
    s.projected = (ttf & D3DTTFF_PROJECTED) && s.transform_count >= 2;
    if (BaseTextureImpl* tex = TextureImpl(st.textures[n]))
      s.texture = tex->type == D3DRTYPE_CUBETEXTURE ? 2 : 1;
    // Coordinates and texture matter only when the stage samples.
    bool samples = UsesArg(s, D3DTA_TEXTURE) || s.colour_op == D3DTOP_BUMPENVMAP ||
                   s.colour_op == D3DTOP_BUMPENVMAPLUMINANCE || s.colour_op == D3DTOP_BLENDTEXTUREALPHA ||
                   s.colour_op == D3DTOP_BLENDTEXTUREALPHAPM || s.alpha_op == D3DTOP_BLENDTEXTUREALPHA ||
                   s.alpha_op == D3DTOP_BLENDTEXTUREALPHAPM;
    // This must precede the next line: clearing the texture is what also clears the coordinate
    // fields. A stage that names the texture while none is bound reads opaque white in the
    // fragment shader.
    if (!samples) s.texture = 0;
    if (!s.texture) s.coord_set = s.coord_gen = s.transform_count = s.projected = 0;
  }
  k.stage_count = std::uint8_t(n);
  return k;
}

bool operator==(const StateKey& a, const StateKey& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Mixes in each byte by xor and multiply. It covers the same bytes as operator==, so equal keys
// get equal hashes, as an unordered container requires.
std::size_t StateKeyHash::operator()(const StateKey& k) const {
  const auto* p = reinterpret_cast<const unsigned char*>(&k);
  std::size_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

namespace {

// Text without arguments is appended as it stands; only formats with
// arguments go through printf.
void Add(std::string& s, const char* text) { s += text; }

// The buffer holds 511 characters and a terminator; snprintf would silently cut off anything
// longer. Keep each formatted piece below that and split long shader text over several calls.
void Add(std::string& s, const char* fmt, auto arg, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, arg, args...);
  s += buf;
}

const char* kVaryings = R"(
%s vec4 %s_diffuse;
%s vec4 %s_specular;
%s float %s_fog;
%s float %s_depth;
%s vec4 %s_tc[4];
)";

std::string Varyings(const StateKey& k, bool out) {
  const char* dir = out ? "out" : "in";
  std::string flat = k.flat ? std::string("flat ") + dir : dir;
  std::string s;
  // The arguments are pairs of qualifier and name prefix, in the order of the lines in kVaryings.
  // Only the two colours become flat; fog, depth and texture coordinates are interpolated even
  // under flat shading.
  Add(s, kVaryings, flat.c_str(), "v", flat.c_str(), "v", dir, "v", dir, "v", dir, "v");
  return s;
}

// Vertex colour of a material source: material, vertex colour 1 or 2 (when the vertex has it).
std::string Source(const StateKey& k, int source, const char* material) {
  if (k.colour_vertex && source == D3DMCS_COLOR1 && k.has_diffuse) return "a_diffuse";
  if (k.colour_vertex && source == D3DMCS_COLOR2 && k.has_specular) return "a_specular";
  return material;
}

}  // namespace

// Builds main() in dependency order: position, eye and n first, then lighting, fog and texture
// coordinates, which read them. The array sizes in the uniform text are literals, 8 for lights and
// 4 for stages, so raising kShaderLights or kShaderStages beyond them means changing the text as
// well.
std::string VertexShaderSource(const StateKey& k) {
  std::string s = "#version 330 core\n";
  s += "layout(location = 0) in vec4 a_position;\n"
       "layout(location = 1) in vec3 a_normal;\n"
       "layout(location = 2) in vec4 a_diffuse;\n"
       "layout(location = 3) in vec4 a_specular;\n";
  for (int i = 0; i < kShaderTexSets; ++i) Add(s, "layout(location = %d) in vec4 a_tex%d;\n", 4 + i, i);
  s +=
      "uniform mat4 u_world_view;\nuniform mat4 u_proj;\nuniform mat3 u_normal;\n"
      "uniform vec4 u_vp;\nuniform vec2 u_depth;\nuniform mat4 u_texm[4];\n"
      "uniform vec3 u_lpos[8];\nuniform vec3 u_ldir[8];\nuniform vec4 u_ldiff[8];\nuniform vec4 u_lspec[8];\n"
      "uniform vec4 u_lamb[8];\nuniform vec4 u_latt[8];\nuniform vec4 u_lspot[8];\n"
      "uniform vec4 u_mat_diffuse;\nuniform vec4 u_mat_ambient;\nuniform vec4 u_mat_specular;\n"
      "uniform vec4 u_mat_emissive;\nuniform float u_power;\nuniform vec4 u_ambient;\nuniform vec4 u_fog;\n";
  s += Varyings(k, true);
  s += "float fog_factor(float d) {\n";
  // The factor is the share of the original colour that remains, 1 meaning no fog. With linear fog
  // from 10 to 50, a distance of 20 gives (50 - 20) / 40 = 0.75. When start and end coincide, the
  // factor becomes a step at the end distance instead of dividing by zero.
  switch (k.fog_vertex) {
    case D3DFOG_LINEAR:
      s += "  float range = u_fog.y - u_fog.x;\n"
           "  return range != 0.0 ? clamp((u_fog.y - d) / range, 0.0, 1.0) : (d < u_fog.y ? 1.0 : 0.0);\n";
      break;
    case D3DFOG_EXP:
      s += "  return clamp(exp(-u_fog.z * d), 0.0, 1.0);\n";
      break;
    case D3DFOG_EXP2:
      s += "  return clamp(exp(-(u_fog.z * d) * (u_fog.z * d)), 0.0, 1.0);\n";
      break;
    default:
      s += "  return 1.0;\n";
  }
  s += "}\n";
  s += "void main() {\n";
  // Declared with zero values outside the branches, since later code may read them for vertices
  // without a normal or an eye position. A zero normal makes nl zero, so such vertices get no
  // diffuse or specular light.
  s += "  vec3 eye = vec3(0.0);\n  vec3 n = vec3(0.0);\n";
  if (k.pretransformed) {
    // Screen pixels with Direct3D's integer pixel centres; w = 1 / rhw keeps
    // the interpolation perspective-correct.
    s += "  float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
         "  vec2 ndc = (a_position.xy + 0.5 - u_vp.xy) / u_vp.zw * 2.0 - 1.0;\n"
         "  float span = u_depth.y - u_depth.x;\n"
         "  float z = span != 0.0 ? (a_position.z - u_depth.x) / span * 2.0 - 1.0 : 0.0;\n"
         "  gl_Position = vec4(ndc * w, z * w, w);\n"
         "  v_depth = w;\n";
  } else {
    // Clip space is 2 units wide, so one pixel is 2 / width and c.w / u_vp.z shifts by half a
    // pixel after the divide by w. For depth, 2z - w maps 0 to -w and w to +w.
    s += "  vec4 e = u_world_view * vec4(a_position.xyz, 1.0);\n"
         "  eye = e.xyz;\n"
         "  vec4 c = u_proj * e;\n"
         // Direct3D clip space to GL's: y down on screen (our framebuffer rows run top first),
         // half-pixel centres, depth 0..w.
         "  gl_Position = vec4(c.x + c.w / u_vp.z, -c.y + c.w / u_vp.w, 2.0 * c.z - c.w, c.w);\n"
         "  v_depth = eye.z;\n";
    if (k.has_normal) {
      s += "  n = u_normal * a_normal;\n";
      if (k.normalize_normals) s += "  if (dot(n, n) > 0.0) n = normalize(n);\n";
    }
  }
  if (k.lighting) {
    s += "  vec3 amb = vec3(0.0), dif = vec3(0.0), spe = vec3(0.0);\n";
    if (k.local_viewer)
      s += "  vec3 to_eye = dot(eye, eye) > 0.0 ? normalize(-eye) : vec3(0.0, 0.0, -1.0);\n";
    else
      s += "  vec3 to_eye = vec3(0.0, 0.0, -1.0);\n";
    for (int i = 0; i < kShaderLights; ++i) {
      int type = k.light_type[i];
      if (!type) continue;
      // Each light gets its own GLSL block, so that names such as l, att and d can repeat. For a
      // point or spot light with attenuation 1, 0.5, 0 at distance 2, den is 2 and att 0.5; beyond
      // the range in u_latt.w it is 0.
      Add(s, "  {\n    vec3 l; float att = 1.0;\n");
      if (type == D3DLIGHT_DIRECTIONAL) {
        Add(s, "    l = -normalize(u_ldir[%d]);\n", i);
      } else {
        Add(s,
            "    vec3 d = u_lpos[%d] - eye; float dist = length(d);\n"
            "    l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
            "    float den = u_latt[%d].x + u_latt[%d].y * dist + u_latt[%d].z * dist * dist;\n"
            "    att = dist > u_latt[%d].w ? 0.0 : (den > 0.0 ? 1.0 / den : 1.0);\n",
            i, i, i, i, i);
        // u_lspot holds the cosines of the inner and outer cone in x and y and the falloff
        // exponent in z. With 0.9, 0.7 and 1, a rho of 0.8 gives half strength. The 1e-6 floor
        // avoids a division by zero when the two cosines are equal.
        if (type == D3DLIGHT_SPOT)
          Add(s,
              "    float rho = dot(-l, normalize(u_ldir[%d]));\n"
              "    float sp = rho > u_lspot[%d].x ? 1.0 : (rho <= u_lspot[%d].y ? 0.0 :\n"
              "      pow(max((rho - u_lspot[%d].y) / max(u_lspot[%d].x - u_lspot[%d].y, 1e-6), 0.0), "
              "u_lspot[%d].z));\n"
              "    att *= sp;\n",
              i, i, i, i, i, i, i);
      }
      // Light colours may be negative (darkening lights): nothing is clamped before the sum.
      Add(s,
          "    amb += u_lamb[%d].rgb * att;\n"
          "    float nl = dot(n, l);\n"
          "    if (nl > 0.0) {\n"
          "      dif += u_ldiff[%d].rgb * nl * att;\n",
          i, i);
      if (k.specular)
        Add(s,
            "      vec3 h = normalize(l + to_eye);\n"
            "      float nh = max(dot(n, h), 0.0);\n"
            "      if (nh > 0.0) spe += u_lspec[%d].rgb * pow(nh, u_power) * att;\n",
            i);
      // Closes both the nl test and the light's block. The optional specular lines must therefore
      // be added before this point, where they also apply only to surfaces facing the light.
      s += "    }\n  }\n";
    }
    std::string ds = Source(k, k.source_diffuse, "u_mat_diffuse");
    std::string as = Source(k, k.source_ambient, "u_mat_ambient");
    std::string ss = Source(k, k.source_specular, "u_mat_specular");
    std::string es = Source(k, k.source_emissive, "u_mat_emissive");
    // Emissive, ambient and diffuse terms are summed and clamped once, at the end. The alpha comes
    // from the diffuse source alone; lights do not affect it.
    Add(s,
        "  v_diffuse = vec4(clamp(%s.rgb + %s.rgb * (u_ambient.rgb + amb) + %s.rgb * dif, 0.0, 1.0), "
        "%s.a);\n",
        es.c_str(), as.c_str(), ds.c_str(), ds.c_str());
    Add(s, "  v_specular = vec4(clamp(%s.rgb * spe, 0.0, 1.0), %s.a);\n", ss.c_str(), ss.c_str());
  } else {
    s += k.has_diffuse ? "  v_diffuse = a_diffuse;\n" : "  v_diffuse = vec4(1.0);\n";
    s += k.has_specular ? "  v_specular = a_specular;\n" : "  v_specular = vec4(0.0, 0.0, 0.0, 1.0);\n";
  }
  // Vertex fog: pre-transformed vertices carry it in the specular alpha.
  if (k.pretransformed)
    s += k.has_specular ? "  v_fog = a_specular.a;\n" : "  v_fog = 1.0;\n";
  else if (k.fog_vertex)
    s += k.range_fog ? "  v_fog = fog_factor(length(eye));\n" : "  v_fog = fog_factor(eye.z);\n";
  else
    s += "  v_fog = 1.0;\n";

  // Runs over all stages, not just the active ones, so that each v_tc entry a stage could use has
  // a defined value.
  for (int i = 0; i < kShaderStages; ++i) {
    const StageKey& st = k.stages[i];
    if (i >= k.stage_count || !st.texture) {
      Add(s, "  v_tc[%d] = vec4(0.0);\n", i);
      continue;
    }
    Add(s, "  {\n    vec4 t;\n");
    switch (st.coord_gen) {
      case 1:
        s += "    t = vec4(n, 1.0);\n";
        break;
      case 2:
        s += "    t = vec4(eye, 1.0);\n";
        break;
      case 3:
        s += k.local_viewer ? "    vec3 vd = dot(eye, eye) > 0.0 ? normalize(eye) : vec3(0.0, 0.0, 1.0);\n"
                            : "    vec3 vd = vec3(0.0, 0.0, 1.0);\n";
        s += "    t = vec4(dot(n, n) > 0.0 ? reflect(vd, normalize(n)) : vd, 1.0);\n";
        break;
      default:
        if (st.coord_set < k.tex_sets) {
          // Missing components: the first is 1, the rest 0.
          switch (k.tex_size[st.coord_set]) {
            case 1:
              Add(s, "    t = vec4(a_tex%d.x, 1.0, 0.0, 0.0);\n", st.coord_set);
              break;
            // The 1 in z makes the third column of u_texm act as a translation for two-component
            // coordinates: with a third column of 0.1, 0, 0, 0 and an otherwise identity matrix,
            // 0.25, 0.5 becomes 0.35, 0.5.
            case 2:
              Add(s, "    t = vec4(a_tex%d.xy, 1.0, 0.0);\n", st.coord_set);
              break;
            case 3:
              Add(s, "    t = vec4(a_tex%d.xyz, 1.0);\n", st.coord_set);
              break;
            default:
              Add(s, "    t = a_tex%d;\n", st.coord_set);
              break;
          }
        } else {
          s += "    t = vec4(0.0, 0.0, 1.0, 0.0);\n";
        }
    }
    // Only the matrix is applied here. The projective divide waits for the fragment shader,
    // because dividing per vertex and then interpolating gives different results inside a
    // triangle.
    if (st.transform_count) Add(s, "    t = u_texm[%d] * t;\n", i);
    Add(s, "    v_tc[%d] = t;\n  }\n", i);
  }
  s += "}\n";
  return s;
}

namespace {

// Returns a GLSL expression that is a single name, a constructor or a parenthesised term, so Op
// can multiply it without adding brackets. Alpha replication comes before the complement: with
// both flags and an alpha of 0.25, each channel reads 0.75.
std::string Arg(const StateKey&, int stage, DWORD arg, bool alpha) {
  std::string v;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
      v = "v_diffuse";
      break;
    case D3DTA_CURRENT:
      v = stage == 0 ? "v_diffuse" : "cur";
      break;
    case D3DTA_TEXTURE:
      v = "tex" + std::to_string(stage);
      break;
    case D3DTA_TFACTOR:
      v = "u_tfactor";
      break;
    case D3DTA_SPECULAR:
      v = "v_specular";
      break;
    case D3DTA_TEMP:
      v = "tmp";
      break;
    default:
      v = "vec4(1.0)";
      break;
  }
  if (arg & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
  if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
  (void)alpha;
  return v;
}

// The expression of one operation on vec4 arguments a1, a2, a0.
std::string Op(DWORD op, const std::string& a1, const std::string& a2, const std::string& a0, int stage) {
  std::string t = "tex" + std::to_string(stage);
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a1;
    case D3DTOP_SELECTARG2:
      return a2;
    case D3DTOP_MODULATE:
      return a1 + " * " + a2;
    case D3DTOP_MODULATE2X:
      return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X:
      return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD:
      return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED:
      return a1 + " + " + a2 + " - vec4(0.5)";
    case D3DTOP_ADDSIGNED2X:
      return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
    case D3DTOP_SUBTRACT:
      return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH:
      return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case D3DTOP_BLENDDIFFUSEALPHA:
      return "mix(" + a2 + ", " + a1 + ", v_diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA:
      return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case D3DTOP_BLENDFACTORALPHA:
      return "mix(" + a2 + ", " + a1 + ", u_tfactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case D3DTOP_BLENDCURRENTALPHA:
      return "mix(" + a2 + ", " + a1 + ", " + (stage ? "cur" : "v_diffuse") + ".a)";
    case D3DTOP_PREMODULATE:
      return a1;
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, " + a1 + ".a)";
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + " + a1 + ".a, " + a1 + ".a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, " + a1 + ".a)";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + " + a1 + ".a, " + a1 + ".a)";
    case D3DTOP_DOTPRODUCT3:
      // Moves both vectors from 0..1 to a signed range. Two inputs of 0.5, 0.5, 1.0 give 4 * 0.25
      // = 1.
      return "vec4(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5))";
    case D3DTOP_MULTIPLYADD:
      return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP:
      return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default:
      return stage ? "cur" : "v_diffuse";  // bump stages pass the colour on
  }
}

}  // namespace

// Emits one block per stage, passing the result on through cur or tmp, then adds specular, fog and
// the alpha test in that order. With no stages, the diffuse colour goes straight to these last
// steps.
std::string FragmentShaderSource(const StateKey& k) {
  std::string s = "#version 330 core\n";
  s += Varyings(k, false);
  s +=
      "out vec4 o_colour;\n"
      "uniform vec4 u_tfactor;\nuniform float u_alpha_ref;\nuniform vec4 u_fog;\nuniform vec3 u_fog_colour;\n"
      "uniform vec4 u_bump[4];\nuniform vec2 u_bumpl[4];\n";
  for (int i = 0; i < k.stage_count; ++i) {
    if (k.stages[i].texture == 1) Add(s, "uniform sampler2D u_tex%d;\n", i);
    if (k.stages[i].texture == 2) Add(s, "uniform samplerCube u_tex%d;\n", i);
  }
  s += "void main() {\n  vec4 cur = v_diffuse;\n  vec4 tmp = vec4(0.0);\n  vec2 bump = vec2(0.0);\n"
       "  float lum = 1.0;\n";
  for (int i = 0; i < k.stage_count; ++i) {
    const StageKey& st = k.stages[i];
    // A bump stage only computes an offset; the stage right after it applies that offset to its
    // own lookup. Only the 2D path adds it, so cube lookups are unaffected.
    bool after_bump = i > 0 && (k.stages[i - 1].colour_op == D3DTOP_BUMPENVMAP ||
                                k.stages[i - 1].colour_op == D3DTOP_BUMPENVMAPLUMINANCE);
    Add(s, "  // stage %d\n  vec4 tex%d = vec4(1.0);\n", i, i);
    if (st.texture) {
      std::string c = "v_tc[" + std::to_string(i) + "]";
      if (st.projected) {
        // The divisor is the last component the transform produced. With a count of 3, coordinates
        // 2, 1, 4 are sampled at 0.5, 0.25. A zero divisor is replaced by 1.
        const char* comp = st.transform_count == 2 ? "y" : st.transform_count == 3 ? "z" : "w";
        c = "(" + c + " / (" + c + "." + comp + " != 0.0 ? " + c + "." + comp + " : 1.0))";
      }
      if (st.texture == 2) {
        Add(s, "  tex%d = texture(u_tex%d, %s.xyz);\n", i, i, c.c_str());
      } else {
        std::string uv = c + ".xy";
        if (after_bump) uv = "(" + uv + " + bump)";
        Add(s, "  tex%d = texture(u_tex%d, %s);\n", i, i, uv.c_str());
        if (after_bump && k.stages[i - 1].colour_op == D3DTOP_BUMPENVMAPLUMINANCE)
          Add(s, "  tex%d.rgb *= lum;\n", i);
      }
    }
    // Undoes the byte bias and applies the 2x2 matrix in u_bump. Red 255 and green 128 give duv 1,
    // 0, and so an offset of u_bump.x, u_bump.y. This needs the texture sampled above, and the
    // stage's colour operation then passes the previous colour through.
    if (st.colour_op == D3DTOP_BUMPENVMAP || st.colour_op == D3DTOP_BUMPENVMAPLUMINANCE) {
      // Signed du, dv were stored biased by 128; luminance sits in blue.
      Add(s,
          "  {\n    vec2 duv = (tex%d.rg * 255.0 - 128.0) / 127.0;\n"
          "    bump = vec2(duv.x * u_bump[%d].x + duv.y * u_bump[%d].z, duv.x * u_bump[%d].y + duv.y * "
          "u_bump[%d].w);\n"
          "    lum = clamp(tex%d.b * u_bumpl[%d].x + u_bumpl[%d].y, 0.0, 1.0);\n  }\n",
          i, i, i, i, i, i, i, i);
    }
    std::string c1 = Arg(k, i, st.colour_arg[0], false), c2 = Arg(k, i, st.colour_arg[1], false),
                c0 = Arg(k, i, st.colour_arg[2], false);
    std::string colour = Op(st.colour_op, c1, c2, c0, i);
    std::string alpha;
    // A disabled alpha operation keeps the incoming alpha, even when the stage writes its colour
    // to tmp.
    if (st.alpha_op == D3DTOP_DISABLE) {
      alpha = i == 0 ? "v_diffuse.a" : "cur.a";
    } else {
      std::string a1 = Arg(k, i, st.alpha_arg[0], true), a2 = Arg(k, i, st.alpha_arg[1], true),
                  a0 = Arg(k, i, st.alpha_arg[2], true);
      alpha = "(" + Op(st.alpha_op, a1, a2, a0, i) + ").a";
    }
    // Colour and alpha go out in one assignment, so both expressions read the value of cur from
    // before the stage. Two separate writes would let the second see the first one's result.
    const char* dst = st.to_temp ? "tmp" : "cur";
    if (st.colour_op == D3DTOP_DOTPRODUCT3)
      Add(s, "  %s = clamp(%s, 0.0, 1.0);\n", dst, colour.c_str());  // replicated into alpha as well
    else
      Add(s, "  %s = clamp(vec4((%s).rgb, %s), 0.0, 1.0);\n", dst, colour.c_str(), alpha.c_str());
  }
  // Added after the stages and before fog, so highlights fade with distance too. Only rgb is
  // added, since specular alpha may carry the vertex fog factor.
  if (k.specular) s += "  cur.rgb = clamp(cur.rgb + v_specular.rgb, 0.0, 1.0);\n";
  if (k.fog) {
    if (k.fog_table) {
      // Table fog is evaluated per pixel from v_depth, which is eye-space z for transformed
      // vertices and 1 / rhw for pre-transformed ones.
      s += "  float d = v_depth;\n  float f = 1.0;\n";
      switch (k.fog_table) {
        case D3DFOG_LINEAR:
          s += "  float range = u_fog.y - u_fog.x;\n"
               "  f = range != 0.0 ? clamp((u_fog.y - d) / range, 0.0, 1.0) : (d < u_fog.y ? 1.0 : 0.0);\n";
          break;
        case D3DFOG_EXP:
          s += "  f = clamp(exp(-u_fog.z * d), 0.0, 1.0);\n";
          break;
        case D3DFOG_EXP2:
          s += "  f = clamp(exp(-(u_fog.z * d) * (u_fog.z * d)), 0.0, 1.0);\n";
          break;
      }
    } else {
      s += "  float f = clamp(v_fog, 0.0, 1.0);\n";
    }
    s += "  cur.rgb = mix(u_fog_colour, cur.rgb, f);\n";
  }
  if (k.alpha_test) {
    // Rounds alpha to a whole 8-bit step so that equality tests can succeed: 0.5 becomes 128.
    // u_alpha_ref must therefore be on the 0 to 255 scale.
    s += "  float a8 = floor(cur.a * 255.0 + 0.5);\n";
    static const char* kCmp[] = {"false",
                                 "false",
                                 "a8 < u_alpha_ref",
                                 "a8 == u_alpha_ref",
                                 "a8 <= u_alpha_ref",
                                 "a8 > u_alpha_ref",
                                 "a8 != u_alpha_ref",
                                 "a8 >= u_alpha_ref",
                                 "true"};
    // The key keeps four bits of the function, so values 9 to 15 can arrive here; they pass every
    // pixel instead of reading beyond the table.
    const char* cmp = k.alpha_func <= 8 ? kCmp[k.alpha_func] : "true";
    Add(s, "  if (!(%s)) discard;\n", cmp);
  }
  s += "  o_colour = cur;\n}\n";
  return s;
}

}  // namespace d3d8
