// The texture loader over folders and library archives, on the recording
// device: which file fills a slot, what a miss reports, the protocol and the
// counters.
#include "world/texture_lookup.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "base/config.h"
#include "core/crt.h"
#include "core/library_archive.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/texture_slots.h"
#include "fixtures/scratch_folder.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/messagebox.h"
#include "world/game.h"
#include "world/level_services.h"
#include "writers/write_dds.h"
#include "writers/write_library.h"
#include "writers/write_vis.h"

namespace {

std::string Text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }
// A solid square whose size serves as its marker: tests give rival files different sizes and tell
// from the slot's width which one was loaded.
std::string Vis(int size) { return Text(writers::write_vis_raw(writers::solid_image(size, size, 0xFF808080), 'B', 1)); }
std::string Dds(int size) { return Text(writers::write_dds(writers::solid_image(size, size, 0xFF808080), writers::Dxt::dxt1, 1)); }

class TextureLookup : public testing::Test {
 protected:
  void SetUp() override {
    win32::SetMessageBoxObserver(
        [this](const std::string&, const std::string& text, win32::UINT) { boxes.push_back(text); });
    setup_.log = std::make_shared<d3d8::CallLog>();
    d3d8::UseRecordingBackend(setup_);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), 0);
    E3D_set_texture_loader(TextureLoadCallback);
    gTextureFolders.Free();
    for (const char* f : {"A\\", "B\\"}) {
      PathEntry e;
      crt::snprintf(e.path, sizeof e.path, "%s", f);
      gTextureFolders.Push(e);
    }
    ResetTextureLookup();
    gTextureLookup.loadingBar = kLoadingBarNone;
    gTextureLookup.copySwitch = 0;
    Game.ProtokollTextureFile[0] = 0;
    Game.copyUsedTexturesFromPath[0] = 0;
    Game.frameCounter = 0;
    crt::snprintf(Game.currentCity, sizeof Game.currentCity, "CITY");
  }
  void TearDown() override {
    // The textures go before the engine shuts down, while the names and references they were
    // registered with still exist; the live count below must then be zero.
    E3D_delete_all_user_textures();
    E3D_set_texture_loader(nullptr);
    E3D_exit();
    EXPECT_EQ(gE3D.live_textures, 0);
    d3d8::UseOpenGLBackend();
    gTextureFolders.Free();
    gConfig = ConfigSettings{};
    gTextureLookupHooks = {};
    gLevelHooks.showLoadingProgress = nullptr;
    Game.ProtokollTextureFile[0] = 0;
    Game.copyUsedTexturesFromPath[0] = 0;
    CloseLibraries();
    gUseLibraries = 1;
    // The observer captured this fixture, so it must not outlive it.
    win32::SetMessageBoxObserver({});
  }
  // Registers the names as user textures and creates them through the loader.
  std::vector<const E3D_texture_slot*> Load(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      refs_.push_back(E3D_texture_ref{});
      names_.push_back(n);
    }
    // The references must stay put while the engine knows them.
    std::vector<const E3D_texture_slot*> slots;
    // Index of the first reference added by this call, so a repeated Load does not register
    // earlier ones again: after three old names and one new, 4 - 1 = 3.
    const size_t first = refs_.size() - names.size();
    for (size_t k = first; k < refs_.size(); ++k) {
      refs_[k].name = names_[k].c_str();
      EXPECT_EQ(E3D_add_user_texture(&refs_[k], 0), 0);
    }
    // The result is 1 even when some names have no file; a miss shows only in the slot or the
    // counters.
    EXPECT_EQ(LoadLevelTextures(), 1);
    for (size_t k = first; k < refs_.size(); ++k) slots.push_back(I3D_slot(refs_[k].slot));
    return slots;
  }

  fixtures::WorkingFolder folder;
  std::vector<std::string> boxes;
  d3d8::RecordingSetup setup_;
  // Deques, because push_back leaves existing elements in place. The engine is given the address
  // of each reference and the characters of each name, and a growing vector would move both.
  std::deque<E3D_texture_ref> refs_;
  std::deque<std::string> names_;
};

TEST_F(TextureLookup, TheFolderThatHeldTheLastTextureIsTriedFirst) {
  folder.Write("A/both.VIS", Vis(16));
  folder.Write("B/both.VIS", Vis(64));
  folder.Write("B/onlyb.VIS", Vis(32));
  // "both2" is in neither folder. Its miss must leave the remembered folder at B, which "onlyb"
  // set.
  auto slots = Load({"both", "onlyb", "both2"});
  EXPECT_EQ(slots[0]->width, 16);  // first folder first
  EXPECT_EQ(slots[1]->width, 32);
  EXPECT_EQ(gTextureLookup.folder, 1);
  // Now B is remembered: a texture in both folders comes from B.
  E3D_delete_all_user_textures();
  slots = Load({"both"});
  EXPECT_EQ(slots[0]->width, 64);
}

TEST_F(TextureLookup, CompressionPrefersDdsAndFallsBackToVis) {
  folder.Write("A/t.VIS", Vis(64));
  folder.Write("A/t.DDS", Dds(16));
  folder.Write("A/v.VIS", Vis(32));
  gConfig.textureCompression = 1;
  auto slots = Load({"t", "v"});
  EXPECT_EQ(slots[0]->width, 16);
  // A DXT1 slot reports 0 bits per pixel, which confirms that the DDS was used.
  EXPECT_EQ(slots[0]->bits, 0);
  EXPECT_EQ(slots[1]->width, 32);
  E3D_delete_all_user_textures();
  gConfig.textureCompression = 0;
  slots = Load({"t"});
  EXPECT_EQ(slots[0]->width, 64);
}

TEST_F(TextureLookup, TexturesComeFromTheLibraryArchives) {
  std::string error;
  const std::string vis = Vis(64);
  // No loose texture is written here, so the folder for the archive has to be made by hand.
  folder.MakeFolder("B");
  ASSERT_TRUE(writers::WriteLibrary(folder / "B/Textures.lib",
                                    {{"packed.VIS", std::vector<std::uint8_t>(vis.begin(), vis.end())}},
                                    writers::LibraryPacking::kPacked, &error))
      << error;
  folder.Write("Lib.ini", "[PATHS]\r\nLibrary=B\\Textures.lib\r\n");
  gUseLibraries = 1;
  ASSERT_EQ(OpenLibraries("Lib.ini"), 1);
  auto slots = Load({"packed"});
  EXPECT_EQ(slots[0]->width, 64);
  EXPECT_EQ(gTextureLookup.texturesLoaded, 1);
}

// A texture in no folder is a miss whether or not it is reported: it is not
// counted, not in the protocol, and the engine keeps asking for it.
TEST_F(TextureLookup, AMissIsNotReportedAsLoaded) {
  folder.Write("A/there.VIS", Vis(16));
  Game.ProtokollTextureFile[0] = 0;
  crt::snprintf(Game.ProtokollTextureFile, sizeof Game.ProtokollTextureFile, "protocol.txt");
  struct Case {
    int debugKeys;
    int frames;
    std::vector<std::string> boxes;
    std::vector<std::string> info;
  };
  // Static because the hook is a plain function pointer, so its lambda can capture nothing.
  static std::vector<std::string> info;
  gTextureLookupHooks.showInfoText = [](const char* t) { info.push_back(t); };
  // Without debug keys a miss is silent. With them it opens a message box at frame 0 and shows an
  // info text once frames are running.
  for (const Case& c : {Case{0, 0, {}, {}}, Case{1, 0, {"could not load texture <missing>"}, {}},
                        Case{1, 5, {}, {"Texture <missing> not found"}}}) {
    boxes.clear();
    info.clear();
    gConfig.ActivateCheatDebugKeys = c.debugKeys;
    Game.frameCounter = c.frames;
    E3D_texture_slot slot;
    slot.name = "missing";
    // The callback is called directly to see its result: it returns 1 for a miss too, and only the
    // null texture tells the difference.
    EXPECT_EQ(TextureLoadCallback(&slot), 1);
    EXPECT_EQ(slot.texture, nullptr);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(info, c.info);
  }
  EXPECT_EQ(gTextureLookup.texturesLoaded, 0);
  EXPECT_FALSE(folder.Exists("protocol.txt"));
}

TEST_F(TextureLookup, ProtocolHasHeaderOneLinePerTextureAndTotal) {
  folder.Write("A/a.VIS", Vis(64));   // 64 x 64 x 32 bits: 16 KB, then 4, 1, 0 ...
  folder.Write("B/b.VIS", Vis(32));
  crt::snprintf(Game.ProtokollTextureFile, sizeof Game.ProtokollTextureFile, "protocol.txt");
  auto slots = Load({"a", "b", "nowhere"});
  const std::string p = folder.Read("protocol.txt");
  const std::string a = "0) a 64 x 64 x " + std::to_string(slots[0]->bits) + " mipmap " + std::to_string(slots[0]->levels);
  EXPECT_EQ(p.find("\n--- Textureprotokoll for Level CITY ---\n\n"), 0u) << p;
  EXPECT_NE(p.find(a + "\n"), std::string::npos) << p;
  EXPECT_NE(p.find("1) b 32 x 32"), std::string::npos) << p;
  // The miss takes no number, so the lines stop at 1.
  EXPECT_EQ(p.find("2)"), std::string::npos) << p;
  EXPECT_NE(p.find(" MB Texturememory for Level CITY ---\n"), std::string::npos) << p;
  // Each texture is cut to whole KB before adding: at 32 bits this is 16 + 4 = 20. The depth is
  // read from the slots rather than assumed.
  const int kb = slots[0]->bits / 8 * 64 * 64 / 1024 + slots[1]->bits / 8 * 32 * 32 / 1024;
  EXPECT_EQ(gTextureLookup.textureMemoryKB, kb);
  // This total includes the smaller mipmap levels, so it cannot be below the base levels alone.
  EXPECT_GE(gTextureLookup.textureMemoryMipKB, kb);
}

TEST_F(TextureLookup, FastLoadGivesEverySlotTheSubstitute) {
  folder.Write("B/Brick.VIS", Vis(16));
  folder.Write("A/real.VIS", Vis(64));
  gConfig.FastLoad = 1;
  crt::snprintf(Game.ProtokollTextureFile, sizeof Game.ProtokollTextureFile, "protocol.txt");
  auto slots = Load({"real", "other", "third"});
  for (const E3D_texture_slot* s : slots) {
    EXPECT_NE(s->texture, nullptr);
    // 16 is the size of Brick.VIS; "real" has its own 64 pixel file and still gets the substitute.
    EXPECT_EQ(s->width, 16);
  }
  EXPECT_STREQ(slots[1]->name, "other");
  const std::string p = folder.Read("protocol.txt");
  // The protocol keeps the requested name but gives the substitute's size.
  EXPECT_NE(p.find("2) third 16 x 16"), std::string::npos) << p;
}

TEST_F(TextureLookup, FastLoadWithoutSubstituteMissesEverything) {
  folder.Write("A/real.VIS", Vis(64));
  gConfig.FastLoad = 1;
  gConfig.ActivateCheatDebugKeys = 1;
  Load({"real", "other"});
  // "real" misses although its file exists, since fast loading looks only for the substitute. The
  // boxes appear because SetUp left the frame counter at 0.
  EXPECT_EQ(boxes, (std::vector<std::string>{"could not load texture <real>", "could not load texture <other>"}));
  EXPECT_EQ(gTextureLookup.texturesLoaded, 0);
}

TEST_F(TextureLookup, LoadingBarAdvancesAndStopsAtItsEnd) {
  for (const char* n : {"A/a.VIS", "A/b.VIS", "A/c.VIS"}) folder.Write(n, Vis(16));
  static std::vector<int> shown;
  shown.clear();
  gLevelHooks.showLoadingProgress = [](int at, const char*) { shown.push_back(at); };
  gTextureLookup.loadingBar = 998;
  Load({"a", "b", "c"});
  // The position is shown first and advanced afterwards, so the starting 998 appears; the third
  // texture finds the bar at its end and repeats 999.
  EXPECT_EQ(shown, (std::vector<int>{998, 999, 999}));
  EXPECT_EQ(gTextureLookup.loadingBar, kLoadingBarLast);
}

TEST_F(TextureLookup, UsedTexturesAreCopiedFromTheNamedFolderOnly) {
  folder.Write("A/a.VIS", Vis(16));
  folder.Write("A/a.DDS", Dds(16));
  folder.Write("A/used/a.DDS", "kept");
  folder.Write("B/b.VIS", Vis(16));
  // Lower case on purpose: it must still match the search folder "A\".
  crt::snprintf(Game.copyUsedTexturesFromPath, sizeof Game.copyUsedTexturesFromPath, "a\\");
  gTextureLookup.copySwitch = 1;
  // A scene's texture name that climbs out of the folder is read, never written outside "used\".
  folder.Write("top.VIS", Vis(16));
  Load({"b", "a", "..\\top"});
  EXPECT_EQ(folder.Read("A/used/a.VIS"), Vis(16));
  // A file already in "used" is not overwritten.
  EXPECT_EQ(folder.Read("A/used/a.DDS"), "kept");
  EXPECT_FALSE(folder.Exists("B/used"));
  EXPECT_FALSE(folder.Exists("A/top.VIS"));
  EXPECT_EQ(gTextureLookup.texturesLoaded, 3);
}

}  // namespace
