// Material.ini against a few engine materials.
#include "world/material_ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/user_textures.h"
#include "engine/materials.h"
#include "engine/texture_slots.h"
#include "fixtures/scratch_folder.h"
#include "platform/win32/messagebox.h"

namespace {

// Loads small Material.ini texts and checks the flags they set on engine materials and the
// animation and scrolling slots they fill. SetUp registers three materials and collects message
// box texts in boxes; Load writes the text into a scratch folder and reads it into tables. The
// material list, the user textures and the message box observer outlive a test, so TearDown resets
// them. The tables stay in use from one Load to the next within a test, which lets the tests see
// that each load starts afresh.
class MaterialIni : public testing::Test {
 protected:
  void SetUp() override {
    win32::SetMessageBoxObserver(
        [this](const std::string&, const std::string& text, win32::UINT) { boxes.push_back(text); });
    I3D_clear_material_lists();
    // Distinct flags keep the three from merging into one entry.
    const char* names[] = {"SIGN_MAT", "SKY_MAT", "GLASS_MAT"};
    for (std::uint32_t k = 0; k < 3; ++k) {
      E3D_material m;
      m.name = names[k];
      m.stage_flags[1] = k + 1;
      ASSERT_EQ(I3D_add_material(&m), 0);
    }
  }
  void TearDown() override {
    // Slots point at materials and textures, and scrolled materials point back at their slot, so
    // the tables are cleared while both still exist.
    tables.Clear();
    I3D_clear_material_lists();
    E3D_delete_all_user_textures();
    ClearUserTextures();
    // The observer captures this fixture and must be gone before the fixture is destroyed.
    win32::SetMessageBoxObserver({});
  }
  int Load(const std::string& text) {
    folder.Write("City/Material.ini", text);
    // The folder argument carries its own trailing backslash; the file name is appended to it.
    return LoadMaterialIniFile(tables, "City\\");
  }
  E3D_material* Find(const char* name) { return E3D_find_material(name, nullptr); }

  fixtures::WorkingFolder folder;
  std::vector<std::string> boxes;
  cMaterialTables tables;
};

TEST_F(MaterialIni, FlagsAnimationsAndScrollings) {
  // Sections may repeat and each one counts. Names match without regard to case, and what follows
  // a name in the flag sections, such as "= 1" or ", 2", is ignored. An unknown name there is
  // reported but the load still returns 1.
  ASSERT_EQ(Load("[MaterialNoCollision]\r\nsky_mat\r\nnothing_mat\r\n"
                 "[MaterialNoRender]\r\nglass_mat = 1\r\n"
                 "[MaterialNoCollision]\r\nsign_mat, 2\r\n"
                 "[TextureAnimation]\r\n#ExchangeMaterial=sign_mat\r\nchecker=0.5\r\nbrick = 0.25\r\n"
                 "[TextureAnimation]\r\n#ExchangeFilterMaterial=glass_mat\r\nglow1=1\r\n"
                 "[TextureScrolling]\r\n#ExchangeMaterial=sky_mat\r\nDiffuseScrollX=0.5\r\nFilterScrollY=-2\r\n"),
            1);
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "LoadMaterialIniFile: unknown Material nothing_mat in [MaterialNoCollision]"}));
  // Masking with both flags and comparing with one proves that the other is not set.
  EXPECT_EQ(Find("SKY_MAT")->flags & (kMaterialNoCollision | kMaterialNoRender), kMaterialNoCollision);
  EXPECT_EQ(Find("SIGN_MAT")->flags & kMaterialNoCollision, kMaterialNoCollision);
  EXPECT_EQ(Find("GLASS_MAT")->flags & (kMaterialNoCollision | kMaterialNoRender), kMaterialNoRender);

  ASSERT_EQ(tables.textureAnimationCount, 2);
  const cTextureAnimation& a = tables.textureAnimations[0];
  EXPECT_EQ(a.stage, kExchangeStageBase);
  EXPECT_EQ(a.material, Find("SIGN_MAT"));
  // The total is the sum of the frame times, 0.5 + 0.25.
  EXPECT_FLOAT_EQ(a.totalTime, 0.75f);
  ASSERT_EQ(a.frames.count, 2);
  // The blanks around the equals sign in "brick = 0.25" do not become part of the name.
  EXPECT_STREQ(a.frames[1].textureName, "brick");
  EXPECT_FLOAT_EQ(a.frames[1].time, 0.25f);
  ASSERT_NE(a.frames[0].texture, nullptr);
  EXPECT_STREQ(a.frames[0].texture->name, "checker");
  EXPECT_EQ(tables.textureAnimations[1].stage, kExchangeStageFilter);

  ASSERT_EQ(tables.textureScrollingCount, 1);
  const cTextureScrolling& s = tables.textureScrollings[0];
  EXPECT_FLOAT_EQ(s.DiffuseScrollX, 0.5f);
  // A scroll key that the section leaves out reads as 0.
  EXPECT_FLOAT_EQ(s.DiffuseScrollY, 0);
  EXPECT_FLOAT_EQ(s.FilterScrollY, -2);
  // The material holds a pointer to the slot's offsets, not a copy, so the slot must stay where it
  // is while the material uses it.
  EXPECT_EQ(Find("SKY_MAT")->scroll, s.offsets);
  EXPECT_EQ(Find("SKY_MAT")->flags & kMaterialScroll, kMaterialScroll);

  // Without the file the tables are empty again.
  std::filesystem::remove(folder.Host("City/Material.ini"));
  // A missing file counts as success, unlike a refused one.
  EXPECT_EQ(LoadMaterialIniFile(tables, "City\\"), 1);
  EXPECT_EQ(tables.textureAnimationCount, 0);
  EXPECT_EQ(tables.textureScrollingCount, 0);
}

TEST_F(MaterialIni, EmptyAnimationSectionsKeepTheirSlots) {
  ASSERT_EQ(Load("[TextureAnimation]\r\n"
                 "[TextureAnimation]\r\n#ExchangeMaterial=sign_mat\r\n"
                 "[TextureAnimation]\r\n#ExchangeMaterial=sky_mat\r\nclouds=2\r\n"),
            1);
  // Each section takes a slot even without a key or frames, so slot k belongs to the k-th section.
  ASSERT_EQ(tables.textureAnimationCount, 3);
  EXPECT_EQ(tables.textureAnimations[0].material, nullptr);
  EXPECT_EQ(tables.textureAnimations[0].totalTime, 0);
  // A key and no frames: a slot with nothing to play.
  EXPECT_EQ(tables.textureAnimations[1].material, Find("SIGN_MAT"));
  EXPECT_EQ(tables.textureAnimations[1].totalTime, 0);
  EXPECT_EQ(tables.textureAnimations[2].totalTime, 2);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MaterialIni, RefusedFiles) {
  std::string animations, scrollings;
  // One section more than the 32 slots of each table; the load fails at the last one and the count
  // stays at 32.
  for (int k = 0; k < 33; ++k) {
    animations += "[TextureAnimation]\r\n#ExchangeMaterial=sign_mat\r\nchecker=1\r\n";
    scrollings += "[TextureScrolling]\r\n#ExchangeMaterial=sky_mat\r\n";
  }
  // One character over the limit of 127, which leaves room for the terminating NUL in a table of
  // 128.
  const std::string longName(128, 'x');
  struct Case {
    std::string text;
    std::string message;
    int animations, scrollings;  // slots counted
  };
  // What was read before the refusal stays counted, but the failing section does not: with an
  // unknown material in the second animation the count is 1, and a frame name too long in the
  // first leaves 0.
  const Case cases[] = {
      {animations, "Too many TextureAnmations", 32, 0},
      {scrollings, "Too many TextureScrollings", 0, 32},
      {"[TextureAnimation]\r\n#ExchangeMaterial=sign_mat\r\na=1\r\n[TextureAnimation]\r\n#ExchangeMaterial=none\r\nb=1\r\n",
       "LoadMaterialIniFile: unknown Material none in textureanimation", 1, 0},
      {"[TextureScrolling]\r\n#ExchangeMaterial=none\r\n", "LoadMaterialIniFile: unknown Material none in textureScrolling",
       0, 0},
      // A name longer than a table holds is refused, not cut into another name.
      {"[MaterialNoRender]\r\n" + longName + "\r\n", "LoadMaterialIniFile: name " + longName + " is to long (max 127 Chars)",
       0, 0},
      {"[TextureAnimation]\r\n#ExchangeMaterial=sign_mat\r\n" + longName + "=1\r\n",
       "LoadMaterialIniFile: name " + longName + " is to long (max 127 Chars)", 0, 0},
  };
  for (const Case& c : cases) {
    boxes.clear();
    // Cases run on the same tables, so the 32 animations of the first must be gone when the second
    // expects 0.
    EXPECT_EQ(Load(c.text), 0) << c.message;
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), c.message);
    EXPECT_EQ(tables.textureAnimationCount, c.animations) << c.message;
    EXPECT_EQ(tables.textureScrollingCount, c.scrollings) << c.message;
  }
}

}  // namespace
