#include "mkdemo/cars.h"

#include <algorithm>
#include <cmath>

#include "writers/write_dds.h"
#include "writers/write_hull.h"
#include "writers/write_image.h"

namespace mkdemo {
namespace {

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The parts of a model, one batch each.
enum Part { kPaint, kGlass, kTrim, kHeadLight, kTailLight, kCopBlue, kCopRed, kLampOff, kPartCount };

struct PartInfo {
  const char* material;
  const char* texture;  // "" = the car's own paint
};
const PartInfo kParts[kPartCount] = {
    {"paint", ""},
    {"carglass_mat", "car_glass"},
    {"cartrim_mat", "car_trim"},
    {"headlight_mat", "car_headlight"},
    {"taillight_mat", "car_taillight"},
    {"copblue_mat", "car_copblue"},
    {"copred_mat", "car_copred"},
    {"lampoff_mat", "car_lampoff"},
};

// A model being built: one mesh per part, every position relative to the
// hull's centre.
class CarMesh {
 public:
  explicit CarMesh(Vec3 size) : size_(size) {}

  // A convex solid from its bottom and top quads, each corner order
  // (-x,-z), (+x,-z), (+x,+z), (-x,+z).
  void Solid(Part part, const Vec3 (&b)[4], const Vec3 (&t)[4]) {
    Vec3 c{};
    for (int i = 0; i < 4; ++i) c = {c.x + b[i].x + t[i].x, c.y + b[i].y + t[i].y, c.z + b[i].z + t[i].z};
    c = {c.x / 8, c.y / 8, c.z / 8};
    Quad(part, c, b[0], b[1], b[2], b[3]);
    Quad(part, c, t[0], t[1], t[2], t[3]);
    Quad(part, c, b[0], b[1], t[1], t[0]);
    Quad(part, c, b[1], b[2], t[2], t[1]);
    Quad(part, c, b[2], b[3], t[3], t[2]);
    Quad(part, c, b[3], b[0], t[0], t[3]);
  }
  // A box; the top quad may be narrower (inset x) and shorter (z from z0 to z1).
  void Block(Part part, Vec3 lo, Vec3 hi) { Taper(part, lo, hi, 0, lo.z, hi.z); }
  void Taper(Part part, Vec3 lo, Vec3 hi, float insetX, float topZ0, float topZ1) {
    const Vec3 b[4] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
    const Vec3 t[4] = {{lo.x + insetX, hi.y, topZ0},
                       {hi.x - insetX, hi.y, topZ0},
                       {hi.x - insetX, hi.y, topZ1},
                       {lo.x + insetX, hi.y, topZ1}};
    Solid(part, b, t);
  }
  // A body whose top falls from tailTop at +z to noseTop at -z and which narrows to noseWidth at the nose.
  void Wedge(Part part, float width, float noseWidth, float bottom, float noseTop, float tailTop, float z0,
             float z1) {
    const float w = width / 2, n = noseWidth / 2;
    const Vec3 b[4] = {{-n, bottom, z0}, {n, bottom, z0}, {w, bottom, z1}, {-w, bottom, z1}};
    const Vec3 t[4] = {{-n, noseTop, z0}, {n, noseTop, z0}, {w, tailTop, z1}, {-w, tailTop, z1}};
    Solid(part, b, t);
  }
  // A pair of lamps at +-x of centre, facing along z (dir -1 front, +1 back).
  void Lamps(Part part, Vec3 centre, float w, float h, float dir) {
    for (float side : {-1.0f, 1.0f}) {
      const float x = centre.x * side;
      const float z0 = dir < 0 ? centre.z - 40 : centre.z - 30, z1 = dir < 0 ? centre.z + 30 : centre.z + 40;
      Block(part, {x - w / 2, centre.y - h / 2, z0}, {x + w / 2, centre.y + h / 2, z1});
    }
  }

  // The lamps and flashers switched off: the parked look of the "_nf" model.
  CarMesh Parked() const {
    CarMesh parked = *this;
    Mesh& off = parked.meshes_[kLampOff];
    for (Part lamp : {kHeadLight, kTailLight, kCopBlue, kCopRed}) {
      Mesh& m = parked.meshes_[lamp];
      const auto first = std::uint16_t(off.vertices.size());
      off.vertices.insert(off.vertices.end(), m.vertices.begin(), m.vertices.end());
      for (std::uint16_t i : m.indices) off.indices.push_back(std::uint16_t(first + i));
      m = Mesh{};
    }
    return parked;
  }

  bool Empty(int part) const { return meshes_[part].empty(); }
  const Mesh& Of(int part) const { return meshes_[part]; }

 private:
  void Quad(Part part, Vec3 inside, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3) {
    Vec3 n = Cross(Sub(p1, p0), Sub(p2, p0));
    if (Dot(n, n) == 0) n = Cross(Sub(p2, p0), Sub(p3, p0));
    const float len = std::sqrt(Dot(n, n));
    if (len == 0) return;  // a face folded flat
    n = {n.x / len, n.y / len, n.z / len};
    const Vec3 mid{(p0.x + p2.x) / 2, (p0.y + p2.y) / 2, (p0.z + p2.z) / 2};
    // The engine keeps triangles whose (b - a) x (c - a) points into the solid.
    const bool flip = Dot(n, Sub(mid, inside)) > 0;
    if (flip) n = {-n.x, -n.y, -n.z};
    const Vec3 outward{-n.x, -n.y, -n.z};
    Mesh& m = meshes_[part];
    const auto first = std::uint16_t(m.vertices.size());
    for (const Vec3& p : {p0, p1, p2, p3}) {
      writers::Scene3diVertex v;
      v.x = p.x, v.y = p.y, v.z = p.z;
      // The paint's stripe runs along the middle of u: over the top and the
      // nose along the car's centre line, along the sides at half height.
      const float ax = std::abs(outward.x), ay = std::abs(outward.y), az = std::abs(outward.z);
      if (ax >= ay && ax >= az) {
        v.u = 0.5f - p.y / size_.y, v.v = 0.5f + p.z / size_.z;
      } else if (ay >= az) {
        v.u = 0.5f + p.x / size_.x, v.v = 0.5f + p.z / size_.z;
      } else {
        v.u = 0.5f + p.x / size_.x, v.v = 0.5f - p.y / size_.y;
      }
      // Faces turned up read lighter, so the shape shows without lights.
      const float shade = std::clamp(0.78f + 0.22f * outward.y - 0.08f * outward.x + 0.05f * outward.z, 0.5f, 1.0f);
      const auto g = std::uint32_t(std::lround(shade * 255.0f));
      v.diffuse = 0xFF000000u | g << 16 | g << 8 | g;
      m.vertices.push_back(v);
    }
    const std::uint16_t keep[6] = {0, 1, 2, 0, 2, 3}, turned[6] = {0, 2, 1, 0, 3, 2};
    for (std::uint16_t k : flip ? turned : keep) m.indices.push_back(std::uint16_t(first + k));
  }

  Vec3 size_;
  Mesh meshes_[kPartCount];
};

// How far the detail is taken: 0 the model, 1 and 2 its plainer levels.
void Shape(const CarDesign& car, int detail, CarMesh& m) {
  const float W = car.size.x, H = car.size.y, L = car.size.z;
  const float hw = W / 2, hh = H / 2, hl = L / 2;
  if (detail == 2) {
    m.Taper(kPaint, {-hw, -hh, -hl}, {hw, hh * 0.4f, hl}, W * 0.1f, -hl * 0.4f, hl * 0.7f);
    return;
  }
  switch (car.shape) {
    case CarShape::kRacer: {
      // Low wedge, a canopy set back, hover pods and a rear wing.
      const float deck = -hh + 0.55f * H;
      m.Wedge(kPaint, W * 0.92f, W * 0.62f, -hh + 0.12f * H, -hh + 0.33f * H, deck, -hl, hl);
      m.Taper(kGlass, {-W * 0.30f, deck - 40, -0.25f * L}, {W * 0.30f, hh * 0.85f, 0.2f * L}, W * 0.09f, -0.04f * L,
              0.16f * L);
      if (detail == 1) return;
      for (float side : {-1.0f, 1.0f}) {
        const float x0 = side < 0 ? -hw : hw - 0.16f * W, x1 = side < 0 ? -hw + 0.16f * W : hw;
        m.Taper(kTrim, {x0, -hh, -0.32f * L}, {x1, -hh + 0.3f * H, 0.42f * L}, 0, -0.26f * L, 0.38f * L);
        m.Block(kTrim, {side * W * 0.3f - 40, deck - 20, 0.4f * L}, {side * W * 0.3f + 40, hh * 0.62f, 0.46f * L});
      }
      m.Block(kPaint, {-hw, hh * 0.6f, 0.37f * L}, {hw, hh * 0.75f, hl});
      break;
    }
    case CarShape::kSaloon:
    case CarShape::kCop: {
      // Bonnet lower than the boot, a glass cabin under a painted roof.
      const float waist = -hh + 0.5f * H, roof = car.shape == CarShape::kCop ? hh * 0.9f : hh;
      m.Wedge(kPaint, W, W * 0.9f, -hh + 0.08f * H, -hh + 0.4f * H, waist, -hl, hl);
      m.Taper(kGlass, {-W * 0.45f, waist - 30, -0.2f * L}, {W * 0.45f, roof - 60, 0.3f * L}, W * 0.06f, -0.06f * L,
              0.22f * L);
      m.Block(kPaint, {-W * 0.39f, roof - 60, -0.06f * L}, {W * 0.39f, roof, 0.22f * L});
      if (detail == 1) return;
      m.Block(kTrim, {-hw * 0.85f, -hh, -0.4f * L}, {hw * 0.85f, -hh + 0.1f * H, 0.4f * L});
      if (car.hasRoofLight) {
        // The light bar; the flashes sit at its ends.
        const Vec3 r = car.roofLight;
        m.Block(kTrim, {-r.x - 60, roof, r.z - 150}, {r.x + 60, r.y - 60, r.z + 150});
        m.Block(kCopBlue, {r.x - 160, r.y - 60, r.z - 130}, {r.x + 100, r.y + 60, r.z + 130});
        m.Block(kCopRed, {-r.x - 100, r.y - 60, r.z - 130}, {-r.x + 160, r.y + 60, r.z + 130});
      }
      break;
    }
    case CarShape::kVan: {
      // A cab in front of a tall cargo box.
      const float cabBack = -hl + 0.28f * L;
      m.Block(kPaint, {-hw, -hh + 0.1f * H, cabBack}, {hw, hh, hl});
      m.Taper(kPaint, {-hw * 0.95f, -hh + 0.08f * H, -hl}, {hw * 0.95f, hh * 0.5f, cabBack}, 0, -hl + 0.12f * L,
              cabBack);
      m.Block(kGlass, {-hw * 0.8f, 0, -hl + 0.09f * L}, {hw * 0.8f, hh * 0.42f, -hl + 0.12f * L});
      if (detail == 1) return;
      m.Block(kTrim, {-hw * 0.9f, -hh, -0.45f * L}, {hw * 0.9f, -hh + 0.1f * H, 0.45f * L});
      break;
    }
  }
  m.Lamps(kHeadLight, car.frontLight, 0.16f * W, 0.1f * H, -1);
  m.Lamps(kTailLight, car.backLight, 0.2f * W, 0.1f * H, 1);
}

// One leaf whose parts are batches of their own materials.
int AddCarLeaf(writers::Scene3di& s, const CarMesh& m, const int (&materials)[kPartCount], const std::string& type,
               Vec3 at) {
  writers::Scene3diNode node;
  node.flags = 0x6;
  if (!type.empty()) node.properties = "#" + type;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int p = 0; p < kPartCount; ++p) {
    if (m.Empty(p)) continue;
    const Mesh& mesh = m.Of(p);
    for (const auto& v : mesh.vertices) {
      const float q[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], q[k]), hi[k] = std::max(hi[k], q[k]);
    }
    writers::Scene3diVertexData vd;
    vd.flags = 0x1;
    vd.vertices = mesh.vertices;
    s.vertex_data.push_back(vd);
    writers::Scene3diIndexData id;
    id.indices = mesh.indices;
    s.index_data.push_back(id);
    writers::Scene3diBatch b;
    b.vertex_data = int(s.vertex_data.size()) - 1;
    b.vertex_count = std::uint32_t(mesh.vertices.size());
    b.index_data = int(s.index_data.size()) - 1;
    b.triangle_count = std::uint32_t(mesh.indices.size() / 3);
    b.material = materials[p];
    node.batches.push_back(b);
  }
  // The vertices are relative to the hull's centre, which is where the node sits.
  float r2 = 0;
  const float centre[3] = {at.x, at.y, at.z};
  for (int k = 0; k < 3; ++k) {
    node.centre[k] = centre[k];
    node.half_extents[k] = std::max(-lo[k], hi[k]);
    r2 += node.half_extents[k] * node.half_extents[k];
  }
  node.radius = std::sqrt(r2);
  s.nodes.push_back(node);
  return int(s.nodes.size()) - 1;
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t) {
  std::uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
    out |= std::uint32_t(std::clamp(std::lround(ca + (cb - ca) * t), 0L, 255L)) << shift;
  }
  return out;
}

// The paint: the car's colour with a stripe down the middle of u and a
// darker edge on each side of it.
writers::Image PaintImage(const CarDesign& car) {
  const int size = 64;
  writers::Image img = writers::solid_image(size, size, car.paint);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint32_t c = Mix(car.paint, 0xFFFFFFFF, 0.12f * float(size - y) / float(size));
      if (x >= 26 && x < 38) c = car.stripe;
      if (x == 25 || x == 38) c = Mix(car.paint, 0xFF000000, 0.5f);
      img.pixels[std::size_t(y) * size + x] = c;
    }
  return img;
}

// The driver's portrait the race screens show beside a car ("k<name>"): a
// head and shoulders on the car's paint.
writers::Image PortraitImage(const CarDesign& car) {
  const int size = 64;
  writers::Image img = writers::solid_image(size, size, Mix(car.paint, 0xFF000000, 0.35f));
  auto inside = [](float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
  };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      std::uint32_t c = img.pixels[std::size_t(y) * size + x];
      if (inside(fx, fy, 32, 66, 26, 18)) c = car.stripe;                       // shoulders
      if (inside(fx, fy, 32, 30, 13, 16)) c = 0xFFD8A888;                       // face
      if (inside(fx, fy, 32, 20, 14, 9) && fy < 22) c = 0xFF302018;            // hair
      if (inside(fx, fy, 26.5f, 30, 2, 2) || inside(fx, fy, 37.5f, 30, 2, 2)) c = 0xFF202020;  // eyes
      if (fy > 38 && fy < 40 && fx > 27 && fx < 37) c = 0xFF804040;              // mouth
      img.pixels[std::size_t(y) * size + x] = c;
    }
  return img;
}

writers::Image GlassTint() {
  const int size = 32;
  writers::Image img = writers::solid_image(size, size, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool sheen = std::abs(x - y) < 3;
      img.pixels[std::size_t(y) * size + x] = sheen ? 0xFF8AA8C0 : Mix(0xFF1C2A3A, 0xFF3A5A78, float(y) / size);
    }
  return img;
}

void AddCarTexture(DemoOutput& out, const std::string& name, const writers::Image& img) {
  std::vector<std::uint8_t> dds = writers::write_dds(img, writers::Dxt::dxt1, 3);
  out.AddPacked("Data\\Textures.lib", "Data\\Textures\\" + name + ".DDS", Bytes(dds.begin(), dds.end()));
}

std::string PaintTexture(const CarDesign& car) {
  std::string lower = car.name;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return "car_" + lower;
}

}  // namespace

const std::vector<CarDesign>& DemoCars() {
  auto racer = [](const char* name, Vec3 size, std::uint32_t paint, std::uint32_t stripe) {
    CarDesign c;
    c.name = name, c.shape = CarShape::kRacer, c.size = size, c.paint = paint, c.stripe = stripe;
    c.frontLight = {size.x * 0.22f, -size.y / 2 + 0.26f * size.y, -size.z / 2};
    c.backLight = {size.x * 0.33f, -size.y / 2 + 0.46f * size.y, size.z / 2};
    c.drivable = true;
    return c;
  };
  auto saloon = [](const char* name, CarShape shape, Vec3 size, std::uint32_t paint, std::uint32_t stripe) {
    CarDesign c;
    c.name = name, c.shape = shape, c.size = size, c.paint = paint, c.stripe = stripe;
    c.frontLight = {size.x * 0.32f, -size.y / 2 + 0.3f * size.y, -size.z / 2};
    c.backLight = {size.x * 0.36f, -size.y / 2 + 0.4f * size.y, size.z / 2};
    return c;
  };
  static const std::vector<CarDesign> cars = [&] {
    std::vector<CarDesign> v;
    v.push_back(racer("BViper", {2000, 1100, 4600}, 0xFFB01818, 0xFFE8E8E8));
    v.push_back(racer("Racer01", {1900, 1100, 4400}, 0xFFE0B020, 0xFF202020));
    CarDesign gangsta = saloon("Gangsta01", CarShape::kSaloon, {2000, 1300, 4600}, 0xFF5A2A80, 0xFFD8B040);
    gangsta.drivable = true;
    v.push_back(gangsta);
    v.push_back(saloon("TRAFFIC01", CarShape::kSaloon, {1800, 1200, 4200}, 0xFF4A7AB0, 0xFFE0E0E0));
    v.push_back(saloon("TRANSPORT01", CarShape::kVan, {2000, 1800, 5200}, 0xFFD07020, 0xFF909090));
    // The cops' light and gun offsets are fixed by the cop code: the roofs sit just below them.
    CarDesign cop1 = saloon("traffic_cop1", CarShape::kCop, {1900, 1400, 4400}, 0xFFF0F0F0, 0xFF2040C0);
    cop1.roofLight = {528, 744, -118};
    cop1.hasRoofLight = true;
    v.push_back(cop1);
    CarDesign cop2 = saloon("traffic_cop2", CarShape::kCop, {2300, 2100, 5200}, 0xFF203060, 0xFFF0F0F0);
    cop2.roofLight = {820, 1128, -628};
    cop2.hasRoofLight = true;
    v.push_back(cop2);
    // The police cars a player drives: the cops' bodies, their bolts leaving the light bars.
    CarDesign police1 = cop1;
    police1.name = "PoliceCar1";
    police1.drivable = true;
    v.push_back(police1);
    CarDesign police = cop2;
    police.name = "PoliceCar2";
    police.drivable = true;
    v.push_back(police);
    return v;
  }();
  return cars;
}

writers::Scene3di BuildCarScene(const CarDesign& car) {
  std::vector<CarMesh> levels(3, CarMesh(car.size));
  for (int detail = 0; detail < 3; ++detail) Shape(car, detail, levels[std::size_t(detail)]);
  // The parked model that the menus show and the thief mission swaps in: untyped, found by its name.
  levels.push_back(levels[0].Parked());
  writers::Scene3di s;
  int materials[kPartCount];
  for (int p = 0; p < kPartCount; ++p) {
    materials[p] = -1;
    // The plainer levels use fewer parts.
    if (levels[0].Empty(p) && levels[3].Empty(p)) continue;
    const bool paint = kParts[p].texture[0] == '\0';
    materials[p] = AddMaterial(s, paint ? PaintTexture(car) + "_mat" : kParts[p].material,
                               paint ? PaintTexture(car) : kParts[p].texture);
  }
  const char* suffix[4] = {"", "_D1", "_D2", "_nf"};
  for (int k = 0; k < 4; ++k) {
    // Side by side, as the scene's own layout; a placed copy takes its body's matrix.
    const Vec3 at{float(k) * 10000.0f, car.size.y / 2, -50000};
    const std::string name = car.name + suffix[k];
    std::string type = k == 3 ? "" : name;
    for (char& c : type) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    AddObject(s, name, AddCarLeaf(s, levels[std::size_t(k)], materials, type, at));
  }
  return s;
}

void AddCars(DemoOutput& out) {
  for (const CarDesign& car : DemoCars()) {
    out.AddLoose("Data\\Cars\\" + car.name + ".3di", SceneBytes(BuildCarScene(car)));
    // Physics.ini's section of the type gives the mass; the box's inertia is for 1000 kg.
    std::vector<unsigned char> hull = writers::hull_bytes(writers::box_hull(car.size.x, car.size.y, car.size.z, 1000));
    out.AddLoose("Hulls\\" + car.name + ".ch", Bytes(hull.begin(), hull.end()));
    AddCarTexture(out, PaintTexture(car), PaintImage(car));
    if (car.drivable) {
      std::vector<std::uint8_t> dds = writers::write_dds(PortraitImage(car), writers::Dxt::dxt1, 1);
      out.AddLoose("Textures\\k" + car.name + ".DDS", Bytes(dds.begin(), dds.end()));
    }
  }
  AddCarTexture(out, "car_glass", GlassTint());
  AddCarTexture(out, "car_trim", writers::solid_image(16, 16, 0xFF2A2C30));
  AddCarTexture(out, "car_headlight", writers::solid_image(16, 16, 0xFFFFF6D8));
  AddCarTexture(out, "car_taillight", writers::solid_image(16, 16, 0xFFE01010));
  AddCarTexture(out, "car_copblue", writers::solid_image(16, 16, 0xFF2050FF));
  AddCarTexture(out, "car_copred", writers::solid_image(16, 16, 0xFFFF2020));
  AddCarTexture(out, "car_lampoff", writers::solid_image(16, 16, 0xFF505458));
}

void AddShowroomCar(DemoOutput& out, const CarDesign& car) {
  // Only the parked look: the driving models carry types the level's type list does not know.
  writers::Scene3di s = BuildCarScene(car);
  std::erase_if(s.objects, [&](const auto& o) { return o.name != car.name + "_nf"; });
  out.AddLoose("Data\\Cars\\" + car.name + ".3di", SceneBytes(s));
  AddCarTexture(out, PaintTexture(car), PaintImage(car));
}

}  // namespace mkdemo
