/*
 * Builds four small scenes in memory and serialises each with write_3di, so that fuzzing begins
 * from files with varied structure. Records refer to each other by their index in the scene's
 * vectors, which makes the order of the push_back and add_mesh_leaf calls part of the data. The
 * scenes cover a node group with materials, shared vertex arrays, bone groups and an animated
 * model.
 */
#include "fuzz_3di_input.h"
#include "writers/write_3di.h"

std::vector<std::vector<uint8_t>> fuzz_3di_seeds() {
  using namespace writers;
  std::vector<std::vector<uint8_t>> seeds;

  Scene3di s;
  s.textures = {"ROAD", "BRICK"};
  Scene3diMaterial road;
  road.name = "ROAD";
  road.stage_textures[0] = 0;
  road.stage_flags[0] = 1;
  // Copied after road is complete, so glass keeps the stage 0 texture and adds BRICK, index 1, on
  // stage 1.
  Scene3diMaterial glass = road;
  glass.name = "GLASS";
  glass.flags = 0x20001;
  glass.stage_textures[1] = 1;
  glass.stage_flags[1] = 4;
  glass.scroll = true;
  s.materials = {road, glass};
  int a = add_mesh_leaf(s, square_vertices(0, 0, 1), {0, 1, 2, 0, 2, 3}, 0, 0x10 | 0x800);
  int b = add_mesh_leaf(s, square_vertices(4, 0, 1), {0, 1, 2}, 1);
  // Entry 1 belongs to the second leaf, b. Its two groups hold 2 vertices each and together cover
  // the 4 corners of the square.
  s.vertex_data[1].flags |= 0x400;
  s.vertex_data[1].bone_groups = {{0, 2}, {48, 2}};
  Scene3diNode group;
  group.flags = 0x101;
  group.properties = "#HOUSE";
  group.first_child = a;
  group.second_child = b;
  s.nodes.push_back(group);
  // The group was pushed last, so its index is size - 1. PIECE names leaf a directly, which makes
  // that node reachable both from its own object and through HOUSE.
  s.objects = {{"HOUSE", int(s.nodes.size()) - 1}, {"PIECE", a}};
  seeds.push_back(write_3di(s));

  // Several batches on one shared vertex array, and the other index layout.
  Scene3di shared;
  shared.materials.resize(1);
  shared.materials[0].name = "M";
  Scene3diVertexData vd;
  for (int i = 0; i < 9; ++i) vd.vertices.push_back({float(i), 0, 0});
  shared.vertex_data.push_back(vd);
  shared.index_data.push_back({1, {0, 1, 2, 3, 4, 5, 6, 7, 8}});
  shared.index_data.push_back({0, {0, 1, 2}});
  Scene3diNode leaf;
  leaf.flags = 0x6;
  // The fields are vertex array, first vertex, vertex count, index array, first triangle, triangle
  // count and material. The second batch thus uses vertices 3 to 8 and triangles 1 and 2, whose
  // indices are also 3 to 8; the third switches to index array 1.
  leaf.batches.push_back({0, 0, 3, 0, 0, 1, 0});
  leaf.batches.push_back({0, 3, 6, 0, 1, 2, 0});
  leaf.batches.push_back({0, 0, 3, 1, 0, 1, 0});
  shared.nodes.push_back(leaf);
  shared.objects = {{"SHARED", 0}};
  seeds.push_back(write_3di(shared));

  // Bone groups on a run that starts past vertex 0, and a run of the other
  // index layout on its own.
  Scene3di bones;
  bones.materials.resize(1);
  bones.materials[0].name = "B";
  Scene3diVertexData grouped;
  grouped.flags = 0x400 | 0x1;
  for (int i = 0; i < 8; ++i) grouped.vertices.push_back({float(i), 1, 2});
  // The groups add up to 1 + 3 = 4 vertices, matching the first batch below, which starts at
  // vertex 4 of 8.
  grouped.bone_groups = {{0, 1}, {48, 3}};
  bones.vertex_data.push_back(grouped);
  bones.index_data.push_back({1, {4, 5, 6, 5, 6, 7}});
  bones.index_data.push_back({0, {0, 1, 2, 1, 2, 3}});
  Scene3diNode limb;
  limb.flags = 0x6;
  limb.batches.push_back({0, 4, 4, 0, 0, 2, 0});
  // Starts at triangle 1 of index array 1, which is {1, 2, 3}, within its 4 vertices.
  limb.batches.push_back({0, 0, 4, 1, 1, 1, 0});
  bones.nodes.push_back(limb);
  bones.objects = {{"LIMB", 0}};
  seeds.push_back(write_3di(bones));

  // An animated model: two bones, a controller, two sequences (one in an
  // extra key block) and a flip-book slot.
  Scene3di rig;
  rig.materials.resize(1);
  rig.materials[0].name = "SKIN";
  int mesh = add_mesh_leaf(rig, square_vertices(0, 0, 1), {0, 1, 2}, 0, 0x400);
  // Uses back() because the leaf just added owns the newest vertex array.
  rig.vertex_data.back().bone_groups = {{0, 2}, {48, 2}};
  Scene3diAnimation anim;
  anim.bones.resize(2);
  anim.bones[1].parent = 0;
  anim.bones[1].rotation_controller[2] = 0;
  anim.controllers.push_back({0x8000 | 32, 0, 90, 1});
  anim.boxes.push_back({1, {-1, -1, -1}, {1, 1, 1}});
  Scene3diSequence walk;
  walk.channels.resize(2);
  walk.channels[0][0] = {{{1, 2, 3}, 4}, {{9}, 2}};
  walk.channels[1][5] = {{{100, -100}, 2}};
  // Wave copies the finished channels of walk, so the two sequences differ only in the fields set
  // next.
  Scene3diSequence wave = walk;
  wave.extra_block = 2;
  wave.root_lock = 5;
  anim.sequences = {walk, wave};
  // The mesh leaf is not listed as an object; this slot is the link to it from the animated node.
  anim.slots.push_back({3, {mesh, -1}});
  anim.blend_weight = 0.5f;
  // Index 1 is wave; with a blend weight of 0.5 the second sequence takes part beside the first.
  anim.sequence_b = 1;
  anim.time_a = 1.5f;
  rig.animations.push_back(anim);
  Scene3diNode animated;
  animated.flags = 0x20;
  animated.animation = 0;
  rig.nodes.push_back(animated);
  rig.objects = {{"RIG", int(rig.nodes.size()) - 1}};
  seeds.push_back(write_3di(rig));
  return seeds;
}
