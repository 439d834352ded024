/*
 * Checks the table that gives each texture name one engine reference, and the materials built on
 * top of it. The fixture starts the engine before a test body runs and collects message boxes in
 * `dialogs`, so a refusal shows both as a null or 0 result and as a text. CreateMat fills the same
 * texture table that AddUserTexture does, and keeps material names in a second table with its own
 * limit. Clearing either table is what makes room for new names again.
 */
#include "base/user_textures.h"

#include <gtest/gtest.h>

#include <string>

#include "base/two_d_fixture.h"

namespace {

class UserTextures : public RecordingEngine {
 protected:
  void SetUp() override { StartEngine(); }
  DialogCapture dialogs;
};

TEST_F(UserTextures, NamesIgnoringCaseShareOneRegistration) {
  const int before = I3D_user_texture_count();
  E3D_texture_ref* a = AddUserTexture("smoke001", 0);
  E3D_texture_ref* b = AddUserTexture("SMOKE001", 7);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Two calls add one registration: the second finds the first entry, so its value 7 is dropped
  // and the first spelling stays.
  EXPECT_EQ(I3D_user_texture_count(), before + 1);
  EXPECT_EQ(gUserTextures.entries[0].value, 0);
  EXPECT_STREQ(a->name, "smoke001");
  // After the purge the name is registered again.
  ClearUserTextures();
  ASSERT_NE(AddUserTexture("smoke001", 0), nullptr);
  // Clearing empties the game's table but does not lower the engine's count, so adding the same
  // name again brings it to before + 2.
  EXPECT_EQ(I3D_user_texture_count(), before + 2);
  EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(UserTextures, TableLimitAndEngineRefusalsReturnNull) {
  for (int i = 0; i < kMaxGameUserTextures; ++i)
    ASSERT_NE(AddUserTexture(("t" + std::to_string(i)).c_str(), 0), nullptr);
  EXPECT_EQ(AddUserTexture("t0", 0), nullptr);  // full: also for a known name
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0], "AddUserTexture: To many Textures is 64");
  ClearUserTextures();

  // Fill the engine's own user table so that it refuses the next one.
  static E3D_texture_ref refs[kMaxUserTextures];
  static char names[kMaxUserTextures][16];
  // Starts at the engine's current count because the 64 textures added above still occupy its
  // table; only the remaining slots are filled.
  for (int i = I3D_user_texture_count(), n = 0; i < kMaxUserTextures; ++i, ++n) {
    std::snprintf(names[n], sizeof names[n], "engine%d", n);
    refs[n].name = names[n];
    ASSERT_EQ(E3D_add_user_texture(&refs[n], 0), 0);
  }
  dialogs.texts.clear();
  EXPECT_EQ(AddUserTexture("refused", 0), nullptr);
  EXPECT_EQ(AddUserTexture("refused", 0), nullptr);  // refused again, never a handle
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[1], "AddUserTexture: unknown Texture refused");
  // A refused name must leave no entry behind, or the second call would have found it and returned
  // a reference the engine never accepted.
  EXPECT_EQ(gUserTextures.count, 0);
  E3D_material m{};
  EXPECT_EQ(CreateMat(&m, "refused", "refused_zmat", 2), 0);
  EXPECT_EQ(dialogs.texts.back(), "CreateMat: unknown Texture 'refused'");
}

TEST_F(UserTextures, CreateMatFillsByModeAndSharesTheName) {
  const struct {
    int mode;
    std::uint32_t flags;
  } modes[] = {{0, 0x8020}, {1, 0x8025}, {2, 0x8029}, {3, 0x8031}, {4, 0x8026}, {5, 0x1234}, {-1, 0x1234}};
  // Modes 0 to 4 replace the flags completely, while 5 and -1 leave the caller's 0x1234 in place,
  // yet the call still succeeds and fills the stage.
  for (const auto& c : modes) {
    E3D_material m{};
    m.flags = 0x1234;
    m.reserved = 99;
    ASSERT_EQ(CreateMat(&m, "flare001", "flare001_zmat", c.mode), 1);
    EXPECT_EQ(m.flags, c.flags) << c.mode;
    EXPECT_EQ(m.stage_count, 1);
    EXPECT_EQ(m.stage_flags[0], 1u);
    EXPECT_EQ(m.stage_textures[0], &gUserTextures.entries[0].ref);
    // Compares pointers, not text: all seven materials share the one stored name.
    EXPECT_EQ(m.name, gMaterialNames.names[0]);
    EXPECT_EQ(m.reserved, 99u);  // the caller's other fields stay
  }
  EXPECT_EQ(gMaterialNames.count, 1);
  EXPECT_EQ(gUserTextures.count, 1);
  EXPECT_EQ(gUserTextures.entries[0].value, 2);
}

TEST_F(UserTextures, MaterialLimitRefusesOnlyNewNames) {
  E3D_material m{};
  // One texture name serves all the materials, so only the table of material names fills up.
  for (int i = 0; i < kMaxMaterialNames; ++i)
    ASSERT_EQ(CreateMat(&m, "tex", ("mat" + std::to_string(i)).c_str(), 2), 1) << i;
  EXPECT_TRUE(dialogs.texts.empty());
  EXPECT_EQ(CreateMat(&m, "tex", "one_more", 2), 0);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0], "CreateMat: To many Materials Maximum is 50");
  // The name is looked up before the limit is tested, and the stored spelling is returned.
  EXPECT_EQ(CreateMat(&m, "tex", "MAT7", 2), 1);  // stored names are still found
  EXPECT_STREQ(m.name, "mat7");
  ClearMaterials();
  EXPECT_EQ(CreateMat(&m, "tex", "one_more", 2), 1);
}

TEST_F(UserTextures, LongNamesAreCut) {
  const std::string name(300, 'n');
  E3D_material m{};
  ASSERT_EQ(CreateMat(&m, name.c_str(), name.c_str(), 0), 1);
  EXPECT_EQ(std::string(m.name).size(), 127u);
  EXPECT_EQ(std::string(m.stage_textures[0]->name).size(), 127u);
}

TEST_F(UserTextures, ClearScreenClearsEveryBufferOfTheChain) {
  ClearScreen(0xFF102030);
  // A clear reaches only the current back buffer, so a present has to follow to bring up the next
  // one.
  EXPECT_EQ(setup.log->Count("Clear 0 0x1 0xff102030"), 16);
  EXPECT_EQ(setup.log->Count("Present"), 16);
}

}  // namespace
