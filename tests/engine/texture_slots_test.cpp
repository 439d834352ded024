/*
 * Drives the engine's texture slots on a recording device, with texture and scene files written to
 * a scratch folder. Some tests fill a slot directly and read the texels back; others register user
 * textures or load scenes, and the engine fills the slots through the loader callback when a dirty
 * set is re-created at the next frame. The callback counts its calls by name, which shows what was
 * loaded and how often. A test that releases a texture by hand must also lower gE3D.live_textures,
 * because the teardown expects it to reach zero.
 */
#include "engine/texture_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/scene_3di.h"
#include "platform/d3d8/recording.h"
#include "writers/write_3di.h"
#include "writers/write_dds.h"
#include "writers/write_vis.h"
#include "fixtures/scratch_folder.h"

using namespace d3d8;

namespace {

// These are globals because the engine takes the loader as a plain function, which cannot carry
// the fixture with it. SetUp sets them anew for each test.
std::string gFolder;
// Keyed by the name exactly as the slot spells it, so "LOGO" and "logo" are counted apart.
std::map<std::string, int> gLoads;
int gRefusePool = -1;  // textures larger than one texel are refused in this pool

// The game's callback in small: "<folder>/<name>.vis", else ".dds".
int LoadFromFolder(E3D_texture_slot* slot) {
  // Counts before the files are tried, so a load that finds neither file is counted too.
  ++gLoads[slot->name ? slot->name : ""];
  std::string base = gFolder + "/" + (slot->name ? slot->name : "");
  if (E3D_load_texture((base + ".vis").c_str(), slot) == 0) return 0;
  return E3D_load_texture((base + ".dds").c_str(), slot) == 0 ? 0 : 1;
}

class Textures : public testing::Test {
 protected:
  // The order matters: the backend must be in place before E3D_init uses it, and the loader is set
  // once the engine is running.
  void SetUp() override {
    gFolder = dir_.string();
    gLoads.clear();
    setup_.log = std::make_shared<CallLog>();
    setup_.dxt1 = dxt1_;
    gRefusePool = -1;
    // Reads the global at each call, so a test can turn refusals on and off after the backend has
    // been set up. The 4-byte exception lets a one-texel 32-bit texture through.
    setup_.refuse_create = [](const char* what, D3DPOOL pool, UINT bytes) {
      return std::strcmp(what, "texture") == 0 && int(pool) == gRefusePool && bytes > 4 ? E_OUTOFMEMORY
                                                                                        : S_OK;
    };
    UseRecordingBackend(setup_);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), S_OK);
    E3D_set_texture_loader(LoadFromFolder);
    // Taken after the start, so textures the engine created for itself are part of the baseline.
    textures_before_ = gE3D.live_textures;
  }
  // User textures go first, while the records they point to and the engine both still exist. After
  // E3D_exit no texture or scene may remain. The detail and size limit are globals that tests
  // change, so they are put back for the next one.
  void TearDown() override {
    E3D_delete_all_user_textures();
    E3D_set_texture_loader(nullptr);
    E3D_exit();
    EXPECT_EQ(gE3D.live_textures, 0);
    EXPECT_EQ(I3D_loaded_3di_count(), 0);
    UseOpenGLBackend();
    gE3D.texture_detail = 0;
    gE3D.max_texture_size = 1024;
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (dir_ / name).string();
    EXPECT_TRUE(writers::write_file_atomic(path, bytes));
    return path;
  }
  // Level 0 of a loaded plain texture, read back from the device.
  std::vector<uint8_t> Level0(IDirect3DBaseTexture8* base) {
    auto* t = static_cast<IDirect3DTexture8*>(base);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), S_OK);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(lr.pBits), static_cast<uint8_t*>(lr.pBits) + desc.Size);
    t->UnlockRect(0);
    return bytes;
  }
  // The deque keeps its elements in place when it grows, so the returned references stay valid
  // through later calls.
  E3D_3di_handle& Handle() { return handles_.emplace_back(); }
  // User-texture records and their names live as long as the fixture: the
  // engine keeps their addresses until TearDown deletes the user textures.
  E3D_texture_ref& Ref(const std::string& name, int slot = -1) {
    // The name is stored first because the record points at its characters. In a vector, growth
    // would move short strings along with their characters and leave such pointers dangling.
    names_.push_back(name);
    return refs_.emplace_back(E3D_texture_ref{names_.back().c_str(), slot});
  }

  bool dxt1_ = true;
  RecordingSetup setup_;
  fixtures::ScratchFolder folder_{"textures"};
  // Refers to the path inside folder_, so it must be declared after it.
  const std::filesystem::path& dir_ = folder_.path();
  std::deque<E3D_3di_handle> handles_;
  std::deque<std::string> names_;
  std::deque<E3D_texture_ref> refs_;
  int textures_before_ = 0;
};

TEST_F(Textures, DetailAndLimitGiveTheCreatedSizeLevelsAndContents) {
  struct Case {
    int edge, stored, detail, limit;
    int width, levels, from_level;
  } cases[] = {
      {256, 5, 2, 1024, 64, 3, 2},
      {32, 2, 2, 1024, 32, 2, 0},
      {1024, 5, 0, 256, 256, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    writers::Image top = writers::gradient_image(c.edge, c.edge, 0xFF102030, 0xFFF0E0D0);
    std::string path = Write("level.vis", writers::write_vis_raw(top, 'B', c.stored));
    gE3D.texture_detail = c.detail;
    gE3D.max_texture_size = c.limit;
    E3D_texture_slot slot;
    ASSERT_EQ(E3D_load_texture(path.c_str(), &slot), 0);
    EXPECT_EQ(slot.width, c.width);
    EXPECT_EQ(slot.height, c.width);
    EXPECT_EQ(slot.levels, c.levels);
    EXPECT_EQ(slot.bits, 32);
    EXPECT_EQ(slot.texture->GetLevelCount(), DWORD(c.levels));
    writers::Image expected = top;
    // The number of halvings equals the number of dropped levels: 256 halved twice gives the 64 x
    // 64 image that becomes level 0.
    for (int i = 0; i < c.from_level; ++i) expected = writers::half_image(expected);
    std::vector<uint8_t> bytes = Level0(slot.texture);
    uint32_t px;
    // Looks at the last texel of the first row, so a picture taken from the wrong level or copied
    // at the wrong width is likely to show.
    std::memcpy(&px, bytes.data() + 4 * (c.width - 1), 4);
    EXPECT_EQ(px, expected.at(c.width - 1, 0));
    // A slot loaded directly belongs to the test and not to the engine's list, so its texture is
    // released here and the count is lowered to match.
    slot.texture->Release();
    --gE3D.live_textures;
  }
}

TEST_F(Textures, DdsLevelsAreCopiedAndCounted) {
  writers::Image top = writers::gradient_image(64, 64, 0xFF0000FF, 0xFFFF0000);
  std::vector<uint8_t> file = writers::write_dds(top, writers::Dxt::dxt1, 3);
  std::string path = Write("d.dds", file);
  gE3D.texture_detail = 1;
  gE3DStats.texture_bytes = 0;
  E3D_texture_slot slot;
  ASSERT_EQ(E3D_load_texture(path.c_str(), &slot), 0);
  EXPECT_EQ(slot.width, 32);
  EXPECT_EQ(slot.levels, 2);
  EXPECT_EQ(slot.bits, 0);
  std::vector<uint8_t> level = Level0(slot.texture);
  ASSERT_EQ(level.size(), 32u * 32 / 2);
  // DXT1 takes half a byte per texel. The dropped 64 x 64 level fills 2048 bytes after the
  // 128-byte header, and the 512 bytes of the 32 x 32 level follow.
  EXPECT_EQ(0, std::memcmp(level.data(), file.data() + 128 + 64 * 64 / 2, level.size()));
  EXPECT_EQ(gE3DStats.texture_bytes, 2048);  // DDS slots count no bits
  slot.texture->Release();
  --gE3D.live_textures;
}

TEST_F(Textures, CubeMapFromSixFacesOnlyWithTheExactPrefix) {
  for (int i = 0; i < 6; ++i)
    Write("@CMsky" + std::to_string(i) + ".vis",
          writers::write_vis_raw(writers::solid_image(32, 32, 0xFF000000u | uint32_t(i + 1)), 'B', 2));
  Write("@cmsky0.vis", writers::write_vis_raw(writers::solid_image(32, 32, 0xFF000007u), 'B', 2));
  E3D_texture_slot cube, plain;
  ASSERT_EQ(E3D_load_texture((dir_ / "@CMsky0.vis").c_str(), &cube), 0);
  ASSERT_EQ(cube.texture->GetType(), D3DRTYPE_CUBETEXTURE);
  // The faces store two levels each, but the cube map gets one; the plain texture below keeps
  // both.
  EXPECT_EQ(cube.levels, 1);
  auto* faces = static_cast<IDirect3DCubeTexture8*>(cube.texture);
  for (int i = 0; i < 6; ++i) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(faces->LockRect(D3DCUBEMAP_FACES(i), 0, &lr, nullptr, D3DLOCK_READONLY), S_OK);
    uint32_t px;
    // Reads the last texel of the face, going by the returned pitch. Each face has its own colour,
    // so swapped faces would be noticed.
    std::memcpy(&px, static_cast<uint8_t*>(lr.pBits) + lr.Pitch * 31 + 4 * 31, 4);
    EXPECT_EQ(px, 0xFF000000u | uint32_t(i + 1)) << i;
    faces->UnlockRect(D3DCUBEMAP_FACES(i), 0);
  }
  ASSERT_EQ(E3D_load_texture((dir_ / "@cmsky0.vis").c_str(), &plain), 0);
  EXPECT_EQ(plain.texture->GetType(), D3DRTYPE_TEXTURE);
  EXPECT_EQ(plain.levels, 2);

  // A missing face fails the load; the slot shows the white texture.
  std::filesystem::remove(dir_ / "@CMsky4.vis");
  E3D_texture_slot broken;
  EXPECT_NE(E3D_load_texture((dir_ / "@CMsky0.vis").c_str(), &broken), 0);
  EXPECT_EQ(broken.texture, gI3DShared.white_texture);
  for (E3D_texture_slot* s : {&cube, &plain, &broken}) {
    // The failed slot holds a reference to the shared white texture. That reference must be given
    // back, but it was never counted as a live texture, so the counter is lowered for the other
    // two alone.
    if (s->texture != gI3DShared.white_texture) --gE3D.live_textures;
    s->texture->Release();
  }
}

TEST_F(Textures, FailedFillShowsWhiteAndFails) {
  // A picture type without the codec, and a level whose size does not match.
  std::vector<uint8_t> picture = writers::write_vis_levels('I', 16, 16, {std::vector<uint8_t>(40, 1)});
  // The file header says 32 x 32 while its one level says 16 x 16.
  std::vector<uint8_t> mismatched = writers::write_vis_levels(
      'B', 32, 32, {writers::vis_raw_level(writers::solid_image(16, 16, 0xFFFFFFFF), 4)});
  for (const auto& bytes : {picture, mismatched}) {
    std::string path = Write("bad.vis", bytes);
    E3D_texture_slot slot;
    EXPECT_EQ(E3D_load_texture(path.c_str(), &slot), E_FAIL);
    EXPECT_EQ(slot.texture, gI3DShared.white_texture);
    // The texture made before the fill failed must have been released again, not just replaced.
    EXPECT_EQ(gE3D.live_textures, textures_before_);
    slot.texture->Release();
  }
  E3D_texture_slot none;
  EXPECT_EQ(E3D_load_texture((dir_ / "missing.vis").c_str(), &none), E_FAIL);
  // A file that cannot be read leaves the slot empty, unlike one that is read but cannot be
  // filled, which gets the white texture.
  EXPECT_EQ(none.texture, nullptr);
}

TEST_F(Textures, RefusedCreationShowsWhiteAndSetsTheFailureFlag) {
  std::string path = Write("t.vis", writers::write_vis_raw(writers::solid_image(32, 32, 0xFF112233), 'B', 2));
  // Refusal in the default pool raises the failure flag; refusal in system memory fails the load
  // in the same way but leaves the flag at 0.
  for (D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM}) {
    SCOPED_TRACE(int(pool));
    gRefusePool = int(pool);
    gE3DTextureCreateFailed = 0;
    E3D_texture_slot slot;
    EXPECT_EQ(E3D_load_texture(path.c_str(), &slot), E_OUTOFMEMORY);
    EXPECT_EQ(slot.texture, gI3DShared.white_texture);
    EXPECT_EQ(E3D_texture_create_failed(), pool == D3DPOOL_DEFAULT ? 1 : 0);
    EXPECT_EQ(gE3D.live_textures, textures_before_);
    slot.texture->Release();
    // A dynamic texture fails under the same refusal, and must leave no user record behind for a
    // later re-creation.
    EXPECT_EQ(E3D_add_user_texture_dynamic(&Ref(""), 32, 32), -1);
    EXPECT_EQ(I3D_user_texture_count(), 0);
  }
  // The next re-creation clears the flag.
  gRefusePool = -1;
  gE3DTextureCreateFailed = 1;
  // Creation does nothing unless the set is marked dirty, so without this the flag set by hand
  // would stay.
  I3D_mark_textures_dirty();
  E3D_create_textures();
  EXPECT_EQ(E3D_texture_create_failed(), 0);
}

class TexturesWithoutDxt1 : public Textures {
 protected:
  // Set in the constructor because SetUp copies the value into the backend's setup; changing it in
  // the test body would come too late.
  TexturesWithoutDxt1() { dxt1_ = false; }
};

// The file is DXT5, yet turning off dxt1 in the setup makes the fill fail as well.
TEST_F(TexturesWithoutDxt1, DdsFillFailsWithoutDeviceSupport) {
  std::string path =
      Write("d.dds", writers::write_dds(writers::solid_image(16, 16, 0xFF00FF00), writers::Dxt::dxt5, 1));
  E3D_texture_slot slot;
  EXPECT_EQ(E3D_load_texture(path.c_str(), &slot), E_FAIL);
  EXPECT_EQ(slot.texture, gI3DShared.white_texture);
  slot.texture->Release();
}

TEST_F(Textures, UserTexturesAreCappedAndRenumberedAfterRecreation) {
  // The 0 defers loading, so no files are needed for these names.
  for (int i = 0; i < kMaxUserTextures; ++i) ASSERT_EQ(E3D_add_user_texture(&Ref("U" + std::to_string(i)), 0), 0) << i;
  E3D_texture_ref& first = refs_.front();
  E3D_texture_ref& extra = Ref("EXTRA");
  EXPECT_EQ(E3D_add_user_texture(&extra, 0), -1);
  EXPECT_EQ(extra.slot, -1);
  EXPECT_EQ(I3D_user_texture_count(), kMaxUserTextures);
  EXPECT_EQ(I3D_slot_count(), kMaxUserTextures);

  E3D_delete_all_user_textures();
  EXPECT_EQ(first.slot, -1);
  E3D_texture_ref& again = Ref("U0");
  ASSERT_EQ(E3D_add_user_texture(&again, 0), 0);
  EXPECT_EQ(again.slot, kMaxUserTextures);  // the old slots stay until the re-creation
  E3D_create_textures();
  // Re-creation drops the abandoned slots and writes the new number into the record, here from
  // kMaxUserTextures down to 0. A slot number copied elsewhere would be stale after it.
  EXPECT_EQ(again.slot, 0);
  EXPECT_EQ(I3D_slot_count(), 1);
}

TEST_F(Textures, UserTextureLoadsNowOrAtTheNextFrame) {
  Write("LOGO.vis", writers::write_vis_raw(writers::solid_image(16, 16, 0xFF0000FF), 'B', 1));
  E3D_texture_ref &now = Ref("LOGO"), &later = Ref("logo");
  ASSERT_EQ(E3D_add_user_texture(&now, 1), 0);
  EXPECT_EQ(gLoads["LOGO"], 1);
  // Passing 1 loads the texture within the call, before a frame has started.
  ASSERT_NE(I3D_slot(now.slot)->texture, nullptr);
  ASSERT_EQ(E3D_add_user_texture(&later, 0), 0);
  EXPECT_EQ(later.slot, now.slot);  // same name in another case
  EXPECT_TRUE(I3D_textures_dirty());
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_end_scene();
  EXPECT_FALSE(I3D_textures_dirty());
  // Both records share one slot, which is loaded again once, under the name given first.
  EXPECT_EQ(gLoads["LOGO"], 2);
  EXPECT_EQ(I3D_slot_count(), 1);
  // Not dirty: nothing is created again, even for a slot without a texture.
  I3D_slot(0)->texture->Release();
  // Keeps the live count right for the texture released by hand above.
  --gE3D.live_textures;
  I3D_slot(0)->texture = nullptr;
  E3D_create_textures();
  EXPECT_EQ(gLoads["LOGO"], 2);
}

TEST_F(Textures, DynamicTextureLocksAndUpdates) {
  // Neither value survives: the call clears the name, since no file stands behind the texture, and
  // replaces the slot number.
  E3D_texture_ref& video = Ref("ignored", 7);
  ASSERT_EQ(E3D_add_user_texture_dynamic(&video, 64, 32), 0);
  EXPECT_EQ(video.name, nullptr);
  E3D_texture_slot* slot = I3D_slot(video.slot);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->dynamic, 1);
  EXPECT_EQ(slot->bits, 16);
  ASSERT_NE(slot->staging, nullptr);
  E3D_locked_texture locked;
  ASSERT_EQ(E3D_lock_texture_surface(&video, &locked), 0);
  EXPECT_EQ(locked.width, 64);
  EXPECT_EQ(locked.height, 32);
  // One row is 64 texels of 2 bytes, and the device may pad it further, hence the lower bound.
  EXPECT_GE(locked.pitch, 128);
  std::memset(locked.bits, 0x5A, 2);
  // Emptied so that the count below covers the unlock alone, which copies the staging texture to
  // the one that is drawn.
  setup_.log->Clear();
  E3D_unlock_texture_surface(&video);
  EXPECT_EQ(setup_.log->Count("UpdateTexture"), 1);
  EXPECT_EQ(Level0(slot->texture)[0], 0x5A);

  E3D_texture_ref& none = Ref("X");
  EXPECT_EQ(E3D_lock_texture_surface(&none, &locked), E_FAIL);
  // The re-creation makes it again from its record.
  I3D_mark_textures_dirty();
  E3D_create_textures();
  // Fetched again because the re-creation may renumber the slots; the pointer from before must not
  // be used.
  slot = I3D_slot(video.slot);
  ASSERT_NE(slot, nullptr);
  EXPECT_NE(slot->staging, nullptr);
  EXPECT_EQ(slot->width, 64);
}

// Lists every given texture in the scene but makes materials only for the indices in used, so a
// texture can be named without being needed.
writers::Scene3di SceneUsing(const std::vector<std::string>& textures, const std::vector<int>& used) {
  writers::Scene3di s;
  s.textures = textures;
  for (int t : used) {
    writers::Scene3diMaterial m;
    m.name = "M" + std::to_string(t);
    m.stage_textures[0] = t;
    m.stage_flags[0] = 1;
    s.materials.push_back(m);
  }
  int leaf = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 1), {0, 1, 2}, 0);
  s.objects = {{"O", leaf}};
  return s;
}

TEST_F(Textures, SceneTexturesLoadOnceWhenUsedAndAgainAfterReset) {
  for (const char* name : {"ROAD", "BRICK", "UNUSED"})
    Write(std::string(name) + ".vis",
          writers::write_vis_raw(writers::solid_image(32, 32, 0xFF808080), 'B', 1));
  E3D_3di_handle& a = Handle();
  E3D_3di_handle& b = Handle();
  ASSERT_EQ(
      E3D_load_3di(
          Write("a.3di", writers::write_3di(SceneUsing({"ROAD", "BRICK", "UNUSED"}, {0, 1}))).c_str(), &a),
      0);
  ASSERT_EQ(E3D_load_3di(Write("b.3di", writers::write_3di(SceneUsing({"road"}, {0}))).c_str(), &b), 0);
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_end_scene();
  EXPECT_EQ(gLoads["ROAD"], 1);
  EXPECT_EQ(gLoads["BRICK"], 1);
  // Asks with count, since indexing the map would insert the missing name.
  EXPECT_EQ(gLoads.count("UNUSED"), 0u);
  EXPECT_EQ(gLoads.count("road"), 0u);
  EXPECT_EQ(a.textures[2].slot, -1);
  // Scene b spells the name in lower case but gets the slot of ROAD, so two slots serve three
  // uses.
  EXPECT_EQ(b.textures[0].slot, a.textures[0].slot);
  EXPECT_EQ(I3D_slot_count(), 2);
  const int live = gE3D.live_textures;

  // Makes the device report that it needs a reset, so the next frame resets it and loads both
  // textures again. The live count must end where it was, or the old textures were not released.
  setup_.loss->state = DeviceLoss::kNotReset;
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_end_scene();
  EXPECT_EQ(setup_.loss->resets, 1);
  EXPECT_EQ(gLoads["ROAD"], 2);
  EXPECT_EQ(gLoads["BRICK"], 2);
  EXPECT_EQ(gE3D.live_textures, live);
  ASSERT_NE(I3D_slot(a.textures[1].slot), nullptr);
  EXPECT_NE(I3D_slot(a.textures[1].slot)->texture, nullptr);

  EXPECT_EQ(E3D_unload_3di(&a), 0);
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_end_scene();
  EXPECT_EQ(gLoads.count("BRICK") ? gLoads["BRICK"] : 0, 2);
  // Unloading the first scene takes away the one user of BRICK, so the next frame rebuilds just
  // the slot that scene b still needs.
  EXPECT_EQ(I3D_slot_count(), 1);
  EXPECT_EQ(gLoads["road"], 1);  // the remaining scene names it in its own case
}

}  // namespace
