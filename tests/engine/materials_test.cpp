/*
 * Checks how materials are sorted into global lists, merged when their definitions agree, and
 * found again by name and texture. Tests build materials on the stack, add them through
 * I3D_add_material and compare the returned pointers with entries of the lists. As the lists
 * outlive a test, the fixture clears them after each one.
 */
#include "engine/materials.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

class Materials : public testing::Test {
 protected:
  void TearDown() override { I3D_clear_material_lists(); }

  E3D_texture_ref* Texture(const char* name, int slot) {
    // A deque does not move its elements when it grows at the end, so references handed out
    // earlier stay valid for the materials holding them.
    refs_.push_back({name, slot});
    return &refs_.back();
  }
  E3D_material Material(const char* name, E3D_texture_ref* stage0 = nullptr, uint32_t flags = 0,
                        uint32_t stage0_flags = 1) {
    E3D_material m;
    m.name = name;
    m.flags = flags;
    m.stage_textures[0] = stage0;
    m.stage_flags[0] = stage0_flags;
    return m;
  }

  std::deque<E3D_texture_ref> refs_;
};

TEST_F(Materials, DefinitionsDifferingOnlyInNameMergeIntoTheFirst) {
  E3D_texture_ref* brick = Texture("BRICK", 3);
  E3D_material a = Material("WALL", brick), b = Material("FENCE", brick);
  // These two fields differ from a's as well, yet must not prevent the merge.
  b.stage_count = 4;
  b.reserved = 9;
  ASSERT_EQ(I3D_add_material(&a), 0);
  ASSERT_EQ(I3D_add_material(&b), 0);
  EXPECT_EQ(I3D_opaque_materials.count, 1);
  EXPECT_NE(E3D_find_material("WALL", nullptr), nullptr);
  EXPECT_EQ(E3D_find_material("FENCE", nullptr), nullptr);
  // Looks up by definition, not name, so b leads to the entry stored as WALL.
  EXPECT_EQ(compare_material_defs(&b), &I3D_opaque_materials.entries[0]);

  // Another slot is another material, as is a missing texture.
  E3D_material c = Material("WALL", Texture("OTHER", 4)), d = Material("WALL");
  EXPECT_FALSE(I3D_materials_equal(a, c));
  EXPECT_FALSE(I3D_materials_equal(a, d));
  // A texture without a slot (-1) counts the same as no texture, and the differing name is
  // ignored.
  EXPECT_TRUE(I3D_materials_equal(d, Material("X", Texture("NOSLOT", -1))));
}

TEST_F(Materials, ListFollowsBlendFlagsBeforeAlphaTest) {
  // The first row has both a blend flag and the alpha test, and blending wins. Flag 0x4 does not
  // affect the choice, so the last row is opaque.
  struct Case {
    uint32_t flags, stage0;
    I3D_material_list* list;
  } cases[] = {
      {0x1, kStageAlphaTest, &I3D_blended_materials},
      {0x2, 0, &I3D_blended_materials},
      {0x0, kStageAlphaTest | 1, &I3D_alpha_test_materials},
      {0x4, 1, &I3D_opaque_materials},
  };
  for (const Case& c : cases) {
    E3D_material m = Material("M", nullptr, c.flags, c.stage0);
    EXPECT_EQ(I3D_material_list_of(m), c.list);
    ASSERT_EQ(I3D_add_material(&m), 0);
    ASSERT_NE(compare_material_defs(&m), nullptr);
    EXPECT_GE(compare_material_defs(&m), c.list->entries);
    EXPECT_LT(compare_material_defs(&m), c.list->entries + c.list->count);
  }
}

TEST_F(Materials, UnmergedMaterialHasNoEntry) {
  E3D_material m = Material("HIDDEN", nullptr, kMaterialNotMerged);
  // Returns 0, the success value, though nothing is stored.
  EXPECT_EQ(I3D_add_material(&m), 0);
  EXPECT_EQ(I3D_opaque_materials.count, 0);
  EXPECT_EQ(compare_material_defs(&m), nullptr);
}

TEST_F(Materials, FindUpperCasesTheQueryOnly) {
  // The flag 0x20 keeps the two from merging, as names alone would not. The stored "grass" can't
  // be found in either case, because the query becomes "GRASS" and the entry's name is left as it
  // is.
  E3D_material upper = Material("ROAD"), lower = Material("grass", nullptr, 0x20);
  ASSERT_EQ(I3D_add_material(&upper), 0);
  ASSERT_EQ(I3D_add_material(&lower), 0);
  EXPECT_EQ(E3D_find_material("road", nullptr), &I3D_opaque_materials.entries[0].material);
  EXPECT_EQ(E3D_find_material("grass", nullptr), nullptr);
  EXPECT_EQ(E3D_find_material("GRASS", nullptr), nullptr);
}

TEST_F(Materials, FindByTextureName) {
  E3D_texture_ref* asphalt = Texture("ASPHALT", 0);
  E3D_material textured = Material("ROAD", asphalt);
  // The flags 0x40 here and 0x80 below make the three definitions distinct, so they become entries
  // 0, 1 and 2 in the order added.
  E3D_material plain = Material("ROAD", nullptr, 0x40, 0);
  E3D_material second_stage = Material("LINES", nullptr, 0x80, 0);
  second_stage.stage_textures[1] = asphalt;
  second_stage.stage_flags[1] = 1;
  for (E3D_material* m : {&textured, &plain, &second_stage}) ASSERT_EQ(I3D_add_material(m), 0);
  ASSERT_EQ(I3D_opaque_materials.count, 3);
  EXPECT_EQ(E3D_find_material("road", "asphalt"), &I3D_opaque_materials.entries[0].material);
  EXPECT_EQ(E3D_find_material("road", ""), &I3D_opaque_materials.entries[1].material);
  EXPECT_EQ(E3D_find_material("lines", "ASPHALT"), &I3D_opaque_materials.entries[2].material);
  EXPECT_EQ(E3D_find_material("road", "GRAVEL"), nullptr);
  // A texture on an unused stage does not count.
  I3D_opaque_materials.entries[2].material.stage_flags[1] = 0;
  EXPECT_EQ(E3D_find_material("lines", "ASPHALT"), nullptr);
}

TEST_F(Materials, FullListRefusesTheLastEntry) {
  std::deque<std::string> names;
  for (int i = 0; i < kMaxOpaqueMaterials - 1; ++i) {
    names.push_back("M" + std::to_string(i));
    // Each index gives different flags, without which all of them would merge into one entry.
    // Shifting by 8 leaves the low bits that select the list clear.
    E3D_material m = Material(names.back().c_str(), nullptr, uint32_t(i) << 8);
    ASSERT_EQ(I3D_add_material(&m), 0) << i;
  }
  EXPECT_EQ(I3D_opaque_materials.count, 999);
  // This bit lies above the largest value used in the loop, 998 << 8, so the material matches no
  // entry and needs a new one.
  E3D_material extra = Material("EXTRA", nullptr, 0x01000000);
  EXPECT_EQ(I3D_add_material(&extra), -1);
  EXPECT_EQ(I3D_opaque_materials.count, 999);
  // Flags of 0 equal those of M0, so this merges and needs no room.
  E3D_material again = Material("AGAIN", nullptr, 0);
  EXPECT_EQ(I3D_add_material(&again), 0);  // an equal one still merges
}

}  // namespace
