/*
 * Follows a hull from its bytes in a .ch file through the parser into the linked topology of
 * vertices, edges and faces, and finally into bodies that share it. The parser tests change one
 * thing in a valid box and expect a refusal with a fixed reason. The topology tests add the
 * vertices first, because a face is given as a ring of pointers to vertices already in the
 * topology, and edges come from the faces. The loading test runs the same path through Physics.ini
 * and body creation. Files hold millimetres, while loaded bodies use metres.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "physics_fixture.h"

using tamotion::PlaneValue;

namespace {

std::vector<unsigned char> Bytes(const writers::HullData& h) { return writers::hull_bytes(h); }

// Writes the low byte first on any machine. The cast to unsigned makes the shift well defined for
// negative values: -5 becomes FB FF FF FF. The caller must make sure that four bytes exist from
// the given position.
void PutInt(std::vector<unsigned char>& b, std::size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}

}  // namespace

TEST(HullFile, RefusesTruncatedAndCorruptedFiles) {
  const writers::HullData box = writers::box_hull(1000, 2000, 3000, 10);
  const std::vector<unsigned char> good = Bytes(box);
  tamotion::HullFileData out;
  ASSERT_TRUE(tamotion::ParseHullFile(good.data(), good.size(), out, nullptr));
  EXPECT_EQ(out.vertices.size(), 24u);
  EXPECT_EQ(out.faces.size(), 6u);

  using tamotion::kHullCountOffset;
  using tamotion::kHullVertexOffset;
  using tamotion::kHullVertexSize;
  // The face list begins behind the eight vertices: 100 + 12 * 8 = 196. Cutting at 195 bytes
  // therefore takes one byte from the last vertex.
  const std::size_t faces = kHullVertexOffset + kHullVertexSize * 8;
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* why;
  };
  std::vector<Case> bad;
  bad.push_back({"empty", {}, "file shorter than its header"});
  bad.push_back({"header cut", std::vector<unsigned char>(good.begin(), good.begin() + kHullVertexOffset - 1),
                 "file shorter than its header"});
  bad.push_back({"vertices cut", std::vector<unsigned char>(good.begin(), good.begin() + faces - 1),
                 "file shorter than its vertex count"});
  auto patched = [&](std::size_t at, int32_t v) {
    std::vector<unsigned char> b = good;
    PutInt(b, at, v);
    return b;
  };
  bad.push_back({"no vertex", patched(kHullCountOffset, 0), "no vertex"});
  bad.push_back({"negative count", patched(kHullCountOffset, -5), "no vertex"});
  bad.push_back(
      {"count beyond the file", patched(kHullCountOffset, 0x7FFFFFFF), "file shorter than its vertex count"});
  // The box has vertices 0 to 7, so 8 is the first index out of range.
  bad.push_back({"face index beyond the vertices", patched(faces, 8), "face index beyond the vertices"});
  writers::HullData two = box;
  two.faces.insert(two.faces.begin(), {0, 1});
  bad.push_back({"face of two vertices", Bytes(two), "face of fewer than three vertices"});
  // Faces the topology cannot build: each would leave an edge with one face
  // on both sides, an edge without direction or a face without normal.
  auto with_face = [&](std::vector<int32_t> face, writers::HullPoint extra = {0, 900, 0}) {
    writers::HullData h = box;
    h.vertices.push_back(extra);
    h.faces.push_back(std::move(face));
    return Bytes(h);
  };
  bad.push_back({"repeated vertex", with_face({5, 8, 6, 8}), "face repeats a vertex"});
  bad.push_back({"repeated neighbours", with_face({1, 3, 3, 7}), "face repeats a vertex"});
  // Indices 1 and 8 differ, so the test for repeated vertices does not catch this face. Their
  // equal positions show only in the length of the edge.
  bad.push_back({"two vertices at one place", with_face({0, 1, 8}, box.vertices[1]), "face edge of zero length"});
  // Vertices 0, 1 and a point between them.
  bad.push_back({"collinear start", with_face({0, 8, 1, 3}, {0, -1000, -1500}),
                 "face whose first three vertices are collinear"});
  // The value goes into the y coordinate of vertex 3, despite the parameter's name.
  auto with_vertex = [&](float x) {
    writers::HullData h = box;
    h.vertices[3].y = x;
    return Bytes(h);
  };
  bad.push_back({"infinite vertex", with_vertex(std::numeric_limits<float>::infinity()), "vertex not finite"});
  bad.push_back({"NaN vertex", with_vertex(std::nanf("")), "vertex not finite"});
  // 1e30 is finite and passes the test before it, yet its square would overflow a float. Hence the
  // separate limit on coordinates.
  bad.push_back({"vertex far away", with_vertex(1e30f), "vertex beyond the coordinate range"});
  writers::HullData nan_inertia = box;
  nan_inertia.inverse_inertia[4] = std::nanf("");
  bad.push_back({"NaN inertia", Bytes(nan_inertia), "inverse inertia not finite"});
  for (const Case& c : bad) {
    // Starts at null for each case, so a reason left from the case before cannot make the
    // comparison pass.
    const char* why = nullptr;
    EXPECT_FALSE(tamotion::ParseHullFile(c.bytes.data(), c.bytes.size(), out, &why)) << c.what;
    EXPECT_STREQ(why, c.why) << c.what;
  }
}

TEST(HullFile, FaceListEnds) {
  writers::HullData box = writers::box_hull(1000, 1000, 1000, 1);
  std::vector<unsigned char> b = Bytes(box);
  tamotion::HullFileData out;
  // A run cut off by the end of the file is no face.
  std::vector<unsigned char> cut(b.begin(), b.end() - 4 - 4);  // drop the list end and the last face's end
  // The four indices of the sixth face are still in the file, but without the closing -1 they are
  // dropped. The file as a whole is accepted with the five complete faces.
  ASSERT_TRUE(tamotion::ParseHullFile(cut.data(), cut.size(), out, nullptr));
  EXPECT_EQ(out.faces.size(), 5u);
  // Two negative values in a row end the list even when indices follow.
  writers::HullData early = box;
  std::vector<unsigned char> e = Bytes(early);
  // Header and vertices take 100 + 96 bytes, and each face takes 20: four indices and its end. The
  // second face thus ends at 236, where one more -1 makes two in a row and hides the other four
  // faces.
  const std::size_t second_face_end = 100 + 12 * 8 + 4 * 5 + 4 * 5;
  e.insert(e.begin() + static_cast<std::ptrdiff_t>(second_face_end), {0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(tamotion::ParseHullFile(e.data(), e.size(), out, nullptr));
  EXPECT_EQ(out.faces.size(), 2u);
}

TEST(HullTopology, ClosedBoxHasFullNeighbourhoods) {
  TAMotion_HullTopology t;
  writers::HullData box = writers::box_hull(2000, 2000, 2000, 1);
  std::vector<TAMotion_Vertex*> v;
  // The writer's points are in millimetres and the topology gets metres, so the cube reaches from
  // -1 to 1 on each axis. The pointers are kept in file order, because the faces name their
  // vertices by index.
  for (const auto& p : box.vertices) v.push_back(tamotion::AddHullVertex(&t, tamotion::V(p.x / 1000, p.y / 1000, p.z / 1000)));
  for (const auto& f : box.faces) {
    std::vector<TAMotion_Vertex*> ring;
    for (int32_t i : f) ring.push_back(v[static_cast<std::size_t>(i)]);
    tamotion::AddHullFace(&t, ring.data(), static_cast<int>(ring.size()));
  }
  ASSERT_EQ(t.vertices.size(), 8u);
  // Six faces with four sides give 24 sides. Two neighbouring faces must share one edge, which
  // leaves 12.
  ASSERT_EQ(t.edges.size(), 12u);
  ASSERT_EQ(t.faces.size(), 6u);
  const cVector centre = tamotion::V(0, 0, 0);
  for (const auto& vx : t.vertices) {
    // Three edges meet at each corner of a box. Every plane of the corner's cone has to pass
    // through the corner itself.
    EXPECT_EQ(vx->cone.size(), 3u);
    for (const auto& c : vx->cone) EXPECT_NEAR(PlaneValue(*c.plane, vx->position), 0, 1e-6);
  }
  for (const auto& f : t.faces) {
    EXPECT_EQ(f->vertex_count, 4);
    EXPECT_LT(tamotion::Dot(f->normal, centre) + f->offset, 0);  // outward normal
    ASSERT_EQ(f->cone.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const TAMotion_FaceConeEntry* e = f->cone[i].get();
      EXPECT_EQ(e->index, static_cast<int>(i));
      // The cone entries form a linked ring, so stepping forward and back must return to the same
      // entry.
      EXPECT_EQ(e->next->previous, e);
      // The face's centre is on the positive side of its cone planes.
      cVector fc = tamotion::Scale(-f->offset, f->normal);
      // The point is the foot of the origin on the face's plane. It is the face's centre only
      // because the box is centred on the origin: offset -1 and normal (1, 0, 0) give (1, 0, 0).
      EXPECT_GT(PlaneValue(*e->plane, fc), 0);
    }
  }
  for (const auto& e : t.edges) {
    // A null right face would mean an open edge, and the same face on both sides a broken one.
    // Neither may occur in a closed hull.
    ASSERT_NE(e->right, nullptr);
    EXPECT_NE(e->right, e->left);
    EXPECT_FLOAT_EQ(e->length, 2.0f);
    // Each plane is positive towards the feature it leads to.
    EXPECT_GT(PlaneValue(e->tail_plane, tamotion::Sub(e->tail->position, e->direction)), 0);
    EXPECT_LT(PlaneValue(e->tail_plane, e->head->position), 0);
    // The middle of the edge must not be on the face's side of the plane. The small allowance is
    // for rounding.
    EXPECT_LT(PlaneValue(e->left_plane, tamotion::Scale(0.5f, tamotion::Add(e->tail->position, e->head->position))), 1e-6);
    cVector left_centre = tamotion::Scale(-e->left->offset, e->left->normal);
    cVector right_centre = tamotion::Scale(-e->right->offset, e->right->normal);
    EXPECT_GT(PlaneValue(e->left_plane, left_centre), 0);
    EXPECT_GT(PlaneValue(e->right_plane, right_centre), 0);
  }
}

TEST(HullWriter, ConvexHullOfPointsIsClosedAndOutward) {
  std::vector<writers::HullPoint> pts;
  // The three low bits of i choose the signs of x, y and z, which gives the eight corners of a
  // cube of 1 m.
  for (int i = 0; i < 8; ++i) pts.push_back({i & 1 ? 500.f : -500.f, i & 2 ? 500.f : -500.f, i & 4 ? 500.f : -500.f});
  pts.push_back({100, 0, 0});    // inside: no vertex of the hull
  pts.push_back({500, 0, 0});    // inside a face
  pts.push_back({500, 500, 0});  // along an edge
  writers::HullData h = writers::convex_hull(pts, 10);
  std::vector<unsigned char> b = writers::hull_bytes(h);
  tamotion::HullFileData data;
  ASSERT_TRUE(tamotion::ParseHullFile(b.data(), b.size(), data, nullptr));
  TAMotion_HullTopology t;
  for (std::size_t i = 0; i < data.vertices.size(); i += 3) {
    // The millimetres go in unscaled here, since the counts and the signs checked below do not
    // depend on the unit.
    tamotion::AddHullVertex(&t, tamotion::V(data.vertices[i], data.vertices[i + 1], data.vertices[i + 2]));
  }
  for (const auto& f : data.faces) {
    std::vector<TAMotion_Vertex*> ring;
    for (int32_t i : f) ring.push_back(t.vertices[static_cast<std::size_t>(i)].get());
    tamotion::AddHullFace(&t, ring.data(), static_cast<int>(ring.size()));
  }
  EXPECT_EQ(t.vertices.size(), 8u);  // only the corners
  // The writer has to join triangles in one plane into a single face. A cube left in triangles
  // would have 12 faces and 18 edges.
  EXPECT_EQ(t.faces.size(), 6u);
  EXPECT_EQ(t.edges.size(), 12u);
  for (const auto& e : t.edges) EXPECT_NE(e->right, nullptr);
  for (const auto& f : t.faces) EXPECT_LT(f->offset, 0);  // the origin is behind every face
  // A cube with 1 m sides and a mass of 10 has inertia 10 * (1 + 1) / 12, about 1.67, so the
  // inverse is 0.6. The points are in millimetres but the inertia is in metres.
  EXPECT_FLOAT_EQ(data.inverse_inertia[0], 1 / (10 * 2.0f / 12));
}

TEST(HullTopology, OpenSheetAndTriangles) {
  TAMotion_HullTopology t;
  TAMotion_Vertex* v[3] = {tamotion::AddHullVertex(&t, tamotion::V(0, 0, 0)),
                           tamotion::AddHullVertex(&t, tamotion::V(1, 0, 0)),
                           tamotion::AddHullVertex(&t, tamotion::V(0, 1, 0))};
  tamotion::AddHullFace(&t, v, 3);
  ASSERT_EQ(t.edges.size(), 3u);
  // No second face uses these edges, so their right side stays empty.
  for (const auto& e : t.edges) EXPECT_EQ(e->right, nullptr);

  TAMotion_TriangleTopology tri;
  // Built once and then given new corners by each SetTriangle call. Its two faces are the front
  // and back of the same triangle.
  tamotion::BuildTriangleTopology(&tri);
  ASSERT_EQ(tri.faces.size(), 2u);
  EXPECT_EQ(tri.hull, nullptr);
  cVector n;
  // Three points on one line have no normal, which the return value 0 reports.
  EXPECT_EQ(tamotion::SetTriangle(&tri, tamotion::V(0, 0, 0), tamotion::V(1, 0, 0), tamotion::V(2, 0, 0), &n), 0);
  // Two equal points make a zero normal; a very thin triangle is still valid.
  EXPECT_EQ(tamotion::SetTriangle(&tri, tamotion::V(0, 0, 0), tamotion::V(0, 0, 0), tamotion::V(2, 0, 1), &n), 0);
  // The cross product has a y of 1e-6 * 2 = 2e-6. That is small but not zero, so the triangle
  // counts.
  EXPECT_EQ(tamotion::SetTriangle(&tri, tamotion::V(0, 0, 0), tamotion::V(1, 0, 1e-6f), tamotion::V(2, 0, 0), &n), 1);
  // The order of the corners decides the front: z before x gives +y, and the second face gets the
  // opposite normal.
  ASSERT_EQ(tamotion::SetTriangle(&tri, tamotion::V(0, 0, 0), tamotion::V(0, 0, 1), tamotion::V(1, 0, 0), &n), 1);
  EXPECT_FLOAT_EQ(n.y, 1.0f);
  EXPECT_FLOAT_EQ(tri.faces[1]->normal.y, -1.0f);
  for (const auto& e : tri.edges) {
    EXPECT_EQ(e->left, tri.faces[0].get());
    EXPECT_EQ(e->right, tri.faces[1].get());
  }
  for (const auto& f : tri.faces) EXPECT_EQ(f->cone.size(), 3u);
}

class HullLoading : public PhysicsScratch {};

TEST_F(HullLoading, RadiusScalingSharingAndFailures) {
  WriteFile("Physics.ini",
            "[global]\r\nradius_factor = 2\r\n[collision]\r\nhulls_scaling = 3\r\n[default]\r\n"
            "[pt]\r\n[crate]\r\n[broken]\r\n");
  writers::HullData pt = writers::box_hull(2, 2, 2, 1);
  // Puts one vertex 5 m from the origin (3, 4, 0), while the others stay within about 2 mm. It
  // alone sets the radius.
  pt.vertices[7] = {3000, 4000, 0};
  WriteHull("pt", pt);
  WriteHull("crate", writers::box_hull(1000, 1000, 1000, 1));
  std::vector<unsigned char> broken = writers::hull_bytes(writers::box_hull(1000, 1000, 1000, 1));
  // Byte 96 holds the vertex count, and a count of 0 makes the parser refuse the file.
  PutInt(broken, 96, 0);
  WriteFile("broken.ch", std::string(broken.begin(), broken.end()));
  InitWorld();
  // The hulls created below must still be found in the test's own folder with this path in the
  // list.
  TAMotion_AddHullPath("nowhere-without-separator");

  TAMotion_body a = TAMotion_CreateBody(nullptr, At(0, 0, 0), "pt", -1);
  const TAMotion_BodyRecord* ba = tamotion::BodyOf(a);
  EXPECT_FLOAT_EQ(ba->radius, 5.0f * 3 * 2);  // metres, times hulls_scaling, times radius_factor
  // 3 m times hulls_scaling gives 9. radius_factor changes only the radius and leaves the vertices
  // alone.
  EXPECT_FLOAT_EQ(ba->topology->vertices[7]->position.x, 9.0f);

  TAMotion_body c1 = TAMotion_CreateBody(nullptr, At(0, 0, 0), "crate", -1);
  TAMotion_body c2 = TAMotion_CreateBody(nullptr, At(0, 0, 0), "CRATE", -1);
  // The same pointer means that the hull was loaded once and that its name is compared without
  // regard to case.
  EXPECT_EQ(tamotion::BodyOf(c1)->topology, tamotion::BodyOf(c2)->topology);

  tamotion::ClearShownBoxes();
  TAMotion_body b1 = TAMotion_CreateBody(nullptr, At(0, 0, 0), "broken", -1);
  TAMotion_body b2 = TAMotion_CreateBody(nullptr, At(0, 0, 0), "broken", -1);
  EXPECT_EQ(tamotion::BodyOf(b1)->topology, nullptr);
  EXPECT_EQ(tamotion::BodyOf(b2)->topology, nullptr);
  ASSERT_EQ(tamotion::ShownBoxes().size(), 1u);  // the failed hull stays listed: reported once
  EXPECT_EQ(tamotion::ShownBoxes()[0].text, "Konnte H\xFClle broken nicht laden!\n" + Folder() + "broken.ch: no vertex");
  // A body without hull never collides.
  TAMotion_SetFlags(b1, TAMOTION_COL_WORLD);
  // The flag set just before must not stick on a body without topology.
  EXPECT_EQ(TAMotion_TestFlags(b1, TAMOTION_COLLISION_BITS), 0u);
  // pt, crate and broken. The second spelling of crate and the second try at broken add no entry.
  EXPECT_EQ(tamotion::World().hulls.size(), 3u);

  // Sound in millimetres, flat in metres: the normal's square vanishes in floats.
  WriteHull("speck", writers::box_hull(2e-10f, 2e-10f, 2e-10f, 0));
  tamotion::ClearShownBoxes();
  EXPECT_EQ(tamotion::BodyOf(TAMotion_CreateBody(nullptr, At(0, 0, 0), "speck", -1))->topology, nullptr);
  ASSERT_EQ(tamotion::ShownBoxes().size(), 1u);
  EXPECT_NE(tamotion::ShownBoxes()[0].text.find("speck.ch: face whose first three vertices are collinear"),
            std::string::npos);
}
