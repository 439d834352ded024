// The options pages: the chooser, graphics, view distances, sound, key
// bindings, gameplay and joystick axes. Changes apply at once (some after a
// question); the page's writer puts them into config.ini when it is left.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/input.h"
#include "base/mapper.h"
#include "core/report.h"
#include "core/timer.h"
#include "media/cd_audio.h"
#include "media/sound_interface.h"
#include "menu/menu.h"
#include "menu/menu_frame.h"
#include "menu/menu_layer.h"
#include "menu/menu_slider.h"
#include "menu/menu_sounds.h"
#include "menu/options_pages.h"
#include "missions/text_tables.h"
#include "platform/win32/types.h"
#include "world/game.h"

namespace {

// Question box of the options pages; what its yes applies.
constexpr int kOptionsQuestion = 8;
// Names the change that waits for the question box. There is one box for these pages, so one
// change can wait at a time.
enum class Pending { kNone, kResolution, kHardware, kWindow, kLighting, kTextureDetail, kDefaults };

constexpr std::int32_t kIdDefaults = 30;
// Lies outside 20 to 24, the ids of the steering choices on the same page.
constexpr std::int32_t kIdJoystickPage = 15;
// Rows of the resolution list count up from here, clear of the graphics toggles, whose ids end at
// 27.
constexpr std::int32_t kListBase = 100;

// Holds what must survive between calls, since the page functions run anew each time and otherwise
// keep nothing but the settings themselves.
struct OptionsState {
  Pending pending = Pending::kNone;
  // Its meaning depends on pending: a hardware mode, a lighting level or a texture detail. The
  // other questions do not read it.
  std::int32_t pendingValue = 0;
  std::int32_t capturing = -1;  // the action whose binding is being captured
  std::int32_t bindingsChanged = 0;
  std::int32_t joystick = 0;
  std::int32_t hardwareMixing = 0;
  // Volumes seen by the last call of the sound page, kept to notice a change.
  std::int32_t lastMaster = -1, lastCD = -1;
  float lastDistances[6] = {};
  // Shared by the pages and bound again on entry. The largest user is the joystick page with 6
  // axes of 3 sliders, 18 in total; sound takes 12 and view distances 6.
  cMenuSlider sliders[24];
  int sliderCount = 0;
  // List index of the resolution in use. The list's own selection may differ from it while the
  // question is open.
  std::int32_t selectedMode = 0;
};
OptionsState gOptions;

// One row per preset, from the shortest distances to the longest. The columns follow the order of
// ViewDistance.
constexpr float kViewPresets[5][6] = {
    {300000, 250000, 150000, 50000, 50000, 100000},    {500000, 350000, 350000, 200000, 200000, 200000},
    {700000, 450000, 500000, 300000, 250000, 250000},  {900000, 600000, 550000, 400000, 400000, 400000},
    {1300000, 800000, 800000, 600000, 600000, 600000},
};
// Lowest and highest slider value of each distance, again in the order of ViewDistance.
constexpr float kViewRanges[6][2] = {{300000, 1300000}, {150000, 800000}, {150000, 800000},
                                     {50000, 600000},   {50000, 500000},  {100000, 500000}};

// Fixes the order of the six distances for presets, ranges, sliders and label texts; changing it
// means changing those too. It returns a pointer into the configuration, so callers write through
// it. The index must be 0 to 5, as nothing checks it.
float* ViewDistance(int i) {
  ConfigSettings& c = gConfig;
  float* const d[6] = {&c.ViewingDistance,    &c.MiscViewDistance,   &c.CarViewDistance,
                       &c.ManViewDistance,    &c.EffectViewDistance, &c.GlowViewDistance};
  return d[i];
}

int Alpha() { return int(gMenu.pageFade.Linear(255.0f)); }
int Slide() { return int(gMenu.pageFade.LinearInverse(320.0f)); }
bool Busy() { return AnyFadeRunning() || gMenuModal; }

cMenuQuestionBox& Question() { return gMenu.questions[kOptionsQuestion]; }

// Only records the change and opens the box. The change itself is made by Answer, in the call of
// OptionsPages that receives the reply.
void Ask(int text, Pending what, std::int32_t value) {
  gOptions.pending = what;
  gOptions.pendingValue = value;
  Question().Open(GetText(text), kQuestionYesNo);
}

// The scale is a menu-wide setting, so it is put back after the heading; otherwise later text
// would be drawn larger too.
void Title(int text) {
  const float saved = gMenu.textScale;
  gMenu.textScale = 1.2f;
  gMenu.PrintText(19, 37, GetText(text), Alpha(), 0, 3);
  gMenu.textScale = saved;
}

void Label(int x, int y, int text) { gMenu.items.AddText(x, y, GetText(text), Alpha(), -1, kItemRightAlign, 1); }
void LeftLabel(int x, int y, int text) { gMenu.items.AddText(x, y, GetText(text), Alpha(), -1, 0, 1); }

// A toggle that changed something plays "MenuOk".
void Toggle(int x, int y, int text, std::int32_t id, bool ticked, bool greyed = false) {
  // Draws the state and nothing more; the caller tests the same id with Confirmed and changes the
  // setting.
  gMenu.items.AddToggle(x, y, GetText(text), Alpha(), id, ticked ? 1 : 0, greyed ? kItemGreyed : 0, 1);
}

bool Confirmed(std::int32_t id) { return !Busy() && gMenu.focusId == id && IsMenuConfirmPressed(); }

void DefaultsButton(int x, int y) {
  gMenu.items.AddButton(x, y, GetText(220), MenuAlpha(float(Alpha()), 0xFFFFFF), Alpha(), kIdDefaults, 0);
  if (Confirmed(kIdDefaults)) Ask(260, Pending::kDefaults, 0);
}

// The device keeps three separate flags, and the first one set in this order decides: with both
// use_sse and use_3dnow set the result is 2. The numbers are the ones HardwareAvailable takes and
// Answer turns back into flags.
int CurrentHardware() {
  const E3D_device_settings& d = gDeviceSettings;
  return d.use_hw_tnl ? 3 : d.use_sse ? 2 : d.use_3dnow ? 1 : 0;
}

// Mode 0 needs no special hardware, so there is always one mode that can be chosen.
bool HardwareAvailable(int mode) {
  switch (mode) {
    case 0: return true;
    case 1: return gDeviceCaps.has_3dnow != 0;
    case 2: return gDeviceCaps.has_sse != 0;
    default: return gDeviceCaps.has_hw_tnl != 0;
  }
}

// Passes the whole settings structure on, so callers change their field in gDeviceSettings first.
bool ApplyDevice() { return win32::SUCCEEDED(E3D_set_device_properties(&gDeviceSettings)); }

// Clears before it sets, so a bit named in both masks ends up set. For example flags 0x14 with
// clear 0x18 become 0x04, and set 0x20 then makes 0x24.
void SetMode(std::int32_t& flags, std::int32_t set, std::int32_t clear) { flags = (flags & ~clear) | set; }

// ---- answers ----

void ApplyDefaults(std::int32_t page);

// An answer of 0 is yes, and anything else declines. The pending change is taken out first, so it
// is applied at most once.
void Answer(std::int32_t page, std::int32_t answer) {
  const Pending what = gOptions.pending;
  gOptions.pending = Pending::kNone;
  // The list has already moved to the new row when the question opens, so a refusal must move it
  // back. The toggles need no such step because they are drawn from the settings.
  if (what == Pending::kResolution && answer != 0) {
    gMenu.scrollList.Select(gOptions.selectedMode);
    return;
  }
  if (answer != 0) return;
  const std::int32_t v = gOptions.pendingValue;
  switch (what) {
    case Pending::kResolution: {
      // The chosen mode is read from the list's current selection, and its text is what the hook
      // receives.
      const MenuScrollEntry& e = gMenu.scrollList.entries[gMenu.scrollList.selected];
      E3D_clear(0, 1.0f, 0, 1, 1);
      // The mode in use is updated only if the change worked. Without a hook, or when it fails,
      // the list returns to the previous row.
      if (gMenuHooks.changeResolution != nullptr && gMenuHooks.changeResolution(e.text))
        gOptions.selectedMode = gMenu.scrollList.selected;
      else
        gMenu.scrollList.Select(gOptions.selectedMode);
      break;
    }
    case Pending::kHardware:
      // At most one of the three flags ends up set: 2 sets only use_sse, and 0 clears them all.
      gDeviceSettings.use_3dnow = v == 1;
      gDeviceSettings.use_sse = v == 2;
      gDeviceSettings.use_hw_tnl = v == 3;
      if (!ApplyDevice()) ErrorDialog("3D Beschleunigungsmodus konnte nicht ge\xE4ndert werden");
      break;
    case Pending::kWindow:
      // The device flag is flipped first, because the configuration, which stores the opposite
      // sense, and the input state are both derived from its new value. The mouse level is reset
      // last, once both are up to date.
      gDeviceSettings.fullscreen = gDeviceSettings.fullscreen ? 0 : 1;
      gConfig.Windowed = gDeviceSettings.fullscreen ? 0 : 1;
      E3D_toggle_fullscreen();
      gInputFullScreen = gDeviceSettings.fullscreen;
      ResetMouseCooperativeLevel();
      break;
    case Pending::kLighting:
      gConfig.DynamicLighting = v;
      // The configuration keeps three levels, but the device only knows on and off, so levels 1
      // and 2 both switch it on.
      gDeviceSettings.dynamic_lighting = v != 0;
      if (!ApplyDevice()) ErrorDialog("Dynamische Beleuchtung konnte nicht ge\xE4ndert werden");
      break;
    case Pending::kTextureDetail:
      gConfig.textureDetail = v;
      gDeviceSettings.texture_detail = v;
      ApplyDevice();
      break;
    case Pending::kDefaults: ApplyDefaults(page); break;
    case Pending::kNone: break;
  }
}

// Resets only what the given page shows. The values are written directly, and the sliders are
// brought into line at the end.
void ApplyDefaults(std::int32_t page) {
  switch (page) {
    case kPageSound: {
      cSoundInterface& s = gSoundInterface;
      // Master and CD volume run to 65535, the others to 100. The sound page runs right after this
      // in the same call, sees the two large values differ from the last ones and passes them to
      // the mixer.
      s.MasterSound = 55481, s.PlayerCarSound = 85, s.EnemyCarSound = 84, s.TrafficCarSound = 83;
      s.TrafficHornSound = 86, s.CopSound = 86, s.EnviromentSound = 90, s.HitSound = 90, s.SignalSound = 95;
      s.SpeechSound = 100, s.MenuSound = 87, s.CDAudioSound = 7820;
      // Keeps the bits above the low byte and the two top bits of that byte, and replaces the
      // lower six by 0x14. For example 0x1E9 gives 0x100, 0xC0 and 0x14, together 0x1D4.
      s.SoundModeFlags = (s.SoundModeFlags & ~0xFF) | (s.SoundModeFlags & 0xC0) | 0x14;
      // Follows the line above because that may have changed the mixing bit; hardware mixing is
      // the default only where the probe found it.
      if (gOptions.hardwareMixing) s.SoundModeFlags &= ~kSoundSoftwareMixing;
      else s.SoundModeFlags |= kSoundSoftwareMixing;
      Game.headupTextSpeechMode = 1;
      break;
    }
    case kPageKeys: gMapper.ReadIni("DefaultKeys.ini"); break;
    case kPageGameplay:
      Game.DrivingAidMode = 1;
      Game.PlayerCamera = 0;
      Game.RotatingMapMode = 1;
      break;
    case kPageJoystick:
      for (int a = 0; a < 6; ++a) {
        JoystickState[gOptions.joystick].axes[a].deadZone = 2000;
        JoystickState[gOptions.joystick].axes[a].saturation = 6000;
      }
      ApplyJoystickAxisSettings(gOptions.joystick);
      // Builds the sliders anew for the same joystick, so they start from the values just written.
      gMenu.BuildJoystickSliders(gOptions.joystick);
      break;
    default: break;
  }
  // The settings changed without the sliders being moved, so their stored positions are derived
  // again. On a page without sliders the count is 0 and nothing happens.
  for (int i = 0; i < gOptions.sliderCount; ++i) gOptions.sliders[i].SyncFraction();
}

// ---- the pages ----

void ChooserPage() {
  cMenu& m = gMenu;
  struct Entry {
    std::int32_t id, text, page;
  } const entries[] = {{0, 131, kPageGraphics}, {2, 146, kPageView}, {3, 132, kPageSound},
                       {4, 133, kPageKeys},     {5, 345, kPageGameplay}};
  // Used for both the navigation and the drawing, so the two cannot disagree about which entries
  // exist. The benchmark edition offers graphics and sound only; elsewhere sound depends on the
  // sound hardware being on.
  auto shown = [&](const Entry& e) {
    if (m.modeIndex == kModeBenchmarkEdition) return e.id == 0 || e.id == 3;
    return e.id != 3 || gSoundInterface.hardwareOn != 0;
  };
  if (m.pageEntered) {
    m.items.ResetNavigation(0);
    // The flag belongs to the first entry that is shown, whichever that is, so it is tracked here
    // instead of being tied to an id.
    bool head = true;
    for (const Entry& e : entries)
      if (shown(e)) m.items.AddNavigation(e.id, head), head = false;
    m.items.AddNavigation(kMenuIdBack, 1);
    m.pageEntered = 0;
  }
  Title(207);
  int y = 150;
  for (const Entry& e : entries) {
    // Skipping before y advances closes the gap: the entry after a hidden one takes its place.
    if (!shown(e)) continue;
    m.items.AddText(0, y, GetText(e.text), Alpha(), e.id, kItemCentre, 1);
    y += 30;
    if (Confirmed(e.id)) {
      PlayMenuOk();
      m.RequestPage(e.page, 1);
    }
  }
}

void GraphicsPage() {
  cMenu& m = gMenu;
  cMenuScrollList& list = m.scrollList;
  const bool edition = m.modeIndex == kModeBenchmarkEdition;
  // The benchmark edition has no hardware row, so the block starts 28 higher and its first visible
  // row, at y0 + 28, stands at 203, where the hardware row is otherwise.
  const int y0 = edition ? 175 : 203;
  if (m.pageEntered) {
    list.Init(337, 94, 12, 5, 0, kListBase, 1, 1.0f);
    list.alphaFactor = 180;
    char text[48];
    for (std::int32_t i = 0; i < gDeviceCaps.mode_count && i < kE3DMaxModes; ++i) {
      const E3D_display_mode& mode = gDeviceCaps.modes[i];
      std::snprintf(text, sizeof text, "%ldx%ldx%ld", long(mode.width), long(mode.height), long(mode.bits));
      list.AddEntry(text, i, 1);
      // Entries are added in the order of the device modes, so the mode index i is also the list
      // index.
      if (mode.width == gDeviceSettings.width && mode.height == gDeviceSettings.height &&
          mode.bits == gDeviceSettings.bits)
        gOptions.selectedMode = i;
    }
    list.Select(gOptions.selectedMode);
    m.items.ResetNavigation(0);
    // Only the visible lines get an id; the list is limited to fewer lines than there may be
    // modes.
    for (std::int32_t i = 0; i < list.entries.count && i < list.visibleLines; ++i)
      m.items.AddNavigation(kListBase + i, i == 0);
    if (!edition)
      for (std::int32_t id = 0; id <= 3; ++id) m.items.AddNavigation(id, id == 0);
    // In the order of the rows on screen, not of the numbers: window, lighting, aspect,
    // compression, texture detail. The flag is set on the first id of each row.
    for (std::int32_t id : {23, 24, 25, 26, 27, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
      m.items.AddNavigation(id, id == 23 || id == 25 || id == 5 || id == 10 || id == 12);
    m.items.AddNavigation(kMenuIdBack, 1);
    m.pageEntered = 0;
  }
  Title(131);
  const int slide = Slide(), alpha = Alpha();
  const int lx = 180 - slide, tx = 196 - slide;

  m.items.AddText(337, 64, GetText(135), alpha, -1, 0, 1);
  const bool listActive = !AnyFadeRunning() && !gMenuModal;
  const bool confirm = listActive && IsMenuConfirmPressed();
  // Update stands first in the condition because it has to run on each call, also during a fade or
  // a question. The question opens only for a row other than the mode in use.
  if (list.Update(m.items, m.focusId, confirm ? 1 : 0, float(alpha)) && listActive &&
      list.selected != gOptions.selectedMode)
    Ask(147, Pending::kResolution, list.selected);

  if (!edition) {
    Label(lx, y0, 136);
    const int texts[4] = {137, 430, 138, 139};
    const int current = CurrentHardware();
    for (int i = 0; i < 4; ++i) {
      const bool available = HardwareAvailable(i);
      // A mode the device lacks is still shown, greyed and at a quarter of the alpha: 200 becomes
      // 50.
      m.items.AddToggle(tx + 65 * i, y0, GetText(texts[i]), available ? alpha : alpha / 4, i, i == current,
                        available ? 0 : kItemGreyed, 1);
      if (available && i != current && Confirmed(i)) Ask(140, Pending::kHardware, i);
    }
  }
  const bool full = gDeviceSettings.fullscreen != 0;
  Label(lx, y0 + 28, 141);
  Toggle(tx, y0 + 28, 142, 23, !full);
  Toggle(tx + 130, y0 + 28, 143, 24, full);
  // Only the toggle that is not ticked asks. No value has to be passed, since the answer simply
  // flips the current state.
  if ((full && Confirmed(23)) || (!full && Confirmed(24))) Ask(144, Pending::kWindow, 0);

  Label(lx, y0 + 56, 437);
  const int lightTexts[3] = {143, 157, 159};
  for (int v = 0; v < 3; ++v) {
    Toggle(tx + 100 * v, y0 + 56, lightTexts[v], 25 + v, gConfig.DynamicLighting == v);
    if (v != gConfig.DynamicLighting && Confirmed(25 + v)) Ask(438, Pending::kLighting, v);
  }

  Label(lx, y0 + 84, 145);
  static const char* const kAspectTexts[5] = {"-2", "-1", "0", "+1", "+2"};
  // Compared exactly, so a ratio from the configuration that is none of these five leaves the row
  // without a tick. A choice applies at once, with no question.
  const float aspects[5] = {0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  for (int i = 0; i < 5; ++i) {
    m.items.AddToggle(tx + 50 * i, y0 + 84, kAspectTexts[i], alpha, 5 + i, gConfig.AspectRatio == aspects[i], 0, 1);
    if (Confirmed(5 + i) && gConfig.AspectRatio != aspects[i]) {
      gConfig.AspectRatio = aspects[i];
      PlayMenuOk();
    }
  }

  Label(lx, y0 + 112, 270);
  // Without DXT1 both toggles are greyed and the row shows off, but the configured value itself is
  // left alone.
  const bool compress = gDeviceCaps.has_dxt1 != 0;
  const bool on = compress && gConfig.textureCompression != 0;
  Toggle(tx, y0 + 112, 142, 10, on, !compress);
  Toggle(tx + 130, y0 + 112, 143, 11, !on, !compress);
  if (compress && (Confirmed(10) || Confirmed(11))) gConfig.textureCompression = gConfig.textureCompression ? 0 : 1;

  Label(lx, y0 + 140, 431);
  const int detailTexts[3] = {157, 158, 159};
  for (int i = 0; i < 3; ++i) {
    // The row runs from high to low: the first toggle stands for detail 2 and the last for 0.
    const std::int32_t detail = 2 - i;
    Toggle(tx + 100 * i, y0 + 140, detailTexts[i], 12 + i, gConfig.textureDetail == detail);
    if (detail != gConfig.textureDetail && Confirmed(12 + i)) Ask(452, Pending::kTextureDetail, detail);
  }
}

// Sliders and presets write the same six settings. The sliders are handled first, then the
// presets, and a single comparison at the end finds what either of them changed.
void ViewPage() {
  cMenu& m = gMenu;
  if (m.pageEntered) {
    gOptions.sliderCount = 6;
    for (int i = 0; i < 6; ++i) {
      gOptions.sliders[i].BindFloat(ViewDistance(i), kViewRanges[i][0], kViewRanges[i][1], kSliderLinear, i);
      // Taken on entry so that the first call does not mistake the existing distances for a
      // change.
      gOptions.lastDistances[i] = *ViewDistance(i);
    }
    m.items.ResetNavigation(0);
    for (std::int32_t id = 0; id <= 4; ++id) m.items.AddNavigation(id, id == 0);
    // Id 5 is unused, and 11, the greyed preset row, gets no entry because it cannot be chosen.
    for (std::int32_t id = 6; id <= 10; ++id) m.items.AddNavigation(id, id == 6);
    m.items.AddNavigation(kMenuIdBack, 1);
    m.pageEntered = 0;
  }
  Title(148);
  const int slide = Slide(), alpha = Alpha();
  for (int j = 0; j < 6; ++j) {
    Label(352 - slide, 86 + 18 * j, 149 + j);
    cMenuSlider& s = gOptions.sliders[j];
    // The alpha goes into the top byte above white, so it is clamped first: 128 gives 0x80FFFFFF,
    // while a value outside 0 to 255 would spoil the colour.
    s.colour = std::uint32_t(std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFF;
    s.UpdateFloat(372 + slide, 86 + 18 * j);
  }

  // Computed after the sliders were updated, so dragging one away from a preset moves the tick in
  // the same call.
  const int ticked = TickedViewPreset();
  Label(126 - slide, 234, 155);
  for (int p = 0; p < 5; ++p) {
    Toggle(146 - slide, 234 + 18 * p, 156 + p, p, ticked == p);
    if (Confirmed(p)) {
      // All six values are written before the sliders are synchronised; without that step the
      // handles would keep their old places.
      for (int i = 0; i < 6; ++i) *ViewDistance(i) = kViewPresets[p][i];
      for (int i = 0; i < 6; ++i) gOptions.sliders[i].SyncFraction();
      PlayMenuOk();
    }
  }
  // The sixth row, 18 below the last preset at 306, is only a display: it is ticked when the
  // distances match no preset.
  Toggle(146 - slide, 324, 161, 11, ticked == 5, true);

  bool moved = false;
  for (int i = 0; i < 6; ++i) {
    // The same tolerance as in TickedViewPreset. The last values are refreshed even for distances
    // after the first one that moved.
    moved = moved || std::fabs(*ViewDistance(i) - gOptions.lastDistances[i]) > 0.25f;
    gOptions.lastDistances[i] = *ViewDistance(i);
  }
  // One update covers any number of changed distances, and none is made while they stay the same.
  if (moved) UpdateViewDistances();

  Label(418 + slide, 234, 206);
  for (int d = 0; d < 5; ++d) {
    Toggle(438 + slide, 234 + 18 * d, 156 + d, 6 + d, gConfig.EnviromentDetail == d);
    if (Confirmed(6 + d) && gConfig.EnviromentDetail != d) {
      gConfig.EnviromentDetail = d;
      PlayMenuOk();
    }
  }
}

void SoundPage() {
  cMenu& m = gMenu;
  cSoundInterface& s = gSoundInterface;
  const bool edition = m.modeIndex == kModeBenchmarkEdition;
  // Row i drives slider i, both when binding and when drawing. The table is rebuilt on each call,
  // but the pointers lead to the global sound settings, so the bound sliders stay valid.
  struct Row {
    int y, text;
    std::int32_t* setting;
    float high;
  } const rows[] = {
      {80, 239, &s.MasterSound, 65535},      {104, 181, &s.PlayerCarSound, 100},  {120, 182, &s.EnemyCarSound, 100},
      {136, 183, &s.TrafficCarSound, 100},   {152, 184, &s.TrafficHornSound, 100}, {168, 185, &s.CopSound, 100},
      {184, 186, &s.EnviromentSound, 100},   {200, 188, &s.HitSound, 100},         {216, 189, &s.SignalSound, 100},
      {232, 380, &s.SpeechSound, 100},       {248, 190, &s.MenuSound, 100},        {264, 436, &s.CDAudioSound, 65535},
  };
  constexpr int kRows = int(sizeof rows / sizeof rows[0]);
  if (m.pageEntered) {
    gOptions.sliderCount = kRows;
    for (int i = 0; i < kRows; ++i) gOptions.sliders[i].BindInt(rows[i].setting, 0, rows[i].high, kSliderLinear, i);
    const int support = s.Probe3DSupport();
    // The sign is tested before the bit because a negative result could have that bit set as well:
    // -1 has them all.
    gOptions.hardwareMixing = support > 0 && (support & kSound3DHardware) != 0;
    // Starting from the current volumes keeps the mere opening of the page from writing to the
    // mixer.
    gOptions.lastMaster = s.MasterSound;
    gOptions.lastCD = s.CDAudioSound;
    m.items.ResetNavigation(0);
    for (std::int32_t id : {5, 6, 7, 0, 1, 2, 10, 11, 12, 8, 9, 3, 4}) m.items.AddNavigation(id, id == 5 || id == 0 || id == 10 || id == 8 || id == 3);
    if (!edition)
      for (std::int32_t id : {13, 14, 15, 16, 17}) m.items.AddNavigation(id, id == 13 || id == 16);
    m.items.AddNavigation(kIdDefaults, 1);
    m.items.AddNavigation(kMenuIdBack, 1);
    m.pageEntered = 0;
  }
  Title(180);
  const int slide = Slide(), alpha = Alpha();
  for (int i = 0; i < kRows; ++i) {
    Label(393 + slide, rows[i].y, rows[i].text);
    cMenuSlider& slider = gOptions.sliders[i];
    slider.colour = std::uint32_t(std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFF;
    slider.UpdateInt(413 + slide, rows[i].y);
  }
  std::int32_t& mode = s.SoundModeFlags;
  // Plays the sound on each confirm, even if the value was already set; the change is made before
  // the sound plays.
  auto pick = [&](std::int32_t id, auto&& apply) {
    if (Confirmed(id)) {
      apply();
      PlayMenuOk();
    }
  };

  LeftLabel(20 - slide, 199, 191);
  for (int q = 0; q < 3; ++q) {
    Toggle(30 - slide, 215 + 16 * q, 192 + q, q, s.Soundquality == q);
    pick(q, [&] { s.Soundquality = q; });
  }

  LeftLabel(188 - slide, 199, 195);
  const bool mixing = gOptions.hardwareMixing != 0;
  Toggle(198 - slide, 215, 196, 3, (mode & kSoundSoftwareMixing) != 0, !mixing);
  Toggle(198 - slide, 231, 197, 4, (mode & kSoundSoftwareMixing) == 0, !mixing);
  // Without hardware mixing the two toggles are drawn greyed and cannot change the flag.
  if (mixing) {
    pick(3, [&] { mode |= kSoundSoftwareMixing; });
    pick(4, [&] { mode &= ~kSoundSoftwareMixing; });
  }

  LeftLabel(20 - slide, 120, 198);
  // Off takes precedence: with the off bit set neither 2D nor 3D is ticked, whatever the other
  // bits say.
  const bool off = (mode & kSoundEffectsOff) != 0, three = !off && (mode & kSoundMode3D) != 0;
  Toggle(30 - slide, 136, 199, 5, off);
  Toggle(30 - slide, 152, 200, 6, !off && !three);
  Toggle(30 - slide, 168, 201, 7, three);
  // The three modes share the low three bits. SetMode clears before it sets, so the picked mode's
  // own bit may be part of its clear mask.
  pick(5, [&] { SetMode(mode, kSoundEffectsOff, 0x6); });
  pick(6, [&] { SetMode(mode, kSoundMode2D, 0x3); });
  pick(7, [&] {
    SetMode(mode, kSoundMode3D, 0x7);
    // Comes after the mode flag, so the listener is created with 3D already switched on.
    s.CreateListener();
  });

  LeftLabel(188 - slide, 120, 273);
  Toggle(198 - slide, 136, 142, 8, gConfig.CDAudio != 0);
  Toggle(198 - slide, 152, 143, 9, gConfig.CDAudio == 0);
  // Needs both the hook and a nonzero value behind it. Without a drive the CD setting can still be
  // changed, but nothing is played or stopped.
  const bool drive = gMenuHooks.cdMusicDrive != nullptr && *gMenuHooks.cdMusicDrive != 0;
  pick(8, [&] {
    // Confirming the ticked toggle must not start the track again from the beginning.
    if (gConfig.CDAudio != 0) return;
    gConfig.CDAudio = 1;
    // A result of -1 means no track to play. It is reported only when there is a drive, since
    // without one it is expected.
    const int track = drive && gMenuHooks.findCDTrack != nullptr ? gMenuHooks.findCDTrack("MENU") : -1;
    if (track >= 0) gCDAudio.Play(track);
    else if (drive) ErrorDialog("'MENU' is not in CD Audio List");
  });
  pick(9, [&] {
    if (gConfig.CDAudio == 0) return;
    if (drive) gCDAudio.Stop();
    gConfig.CDAudio = 0;
  });

  // The virtualisation choices matter for 3D sound only, so outside it they are greyed and the
  // picks below are skipped.
  const bool threeD = (mode & kSoundMode3D) != 0 && !off;
  LeftLabel(20 - slide, 280, 202);
  Toggle(30 - slide, 296, 203, 10, (mode & kSoundVirtualizationNone) != 0, !threeD);
  Toggle(30 - slide, 312, 204, 11, (mode & kSoundVirtualizationLight) != 0, !threeD);
  Toggle(30 - slide, 328, 205, 12, (mode & kSoundVirtualizationFull) != 0, !threeD);
  if (threeD) {
    // Each mask holds two of the three bits 0x08, 0x10 and 0x20, so earlier choices among those
    // are dropped before the new flag is set.
    pick(10, [&] { SetMode(mode, kSoundVirtualizationNone, 0x18); });
    pick(11, [&] { SetMode(mode, kSoundVirtualizationLight, 0x28); });
    pick(12, [&] { SetMode(mode, kSoundVirtualizationFull, 0x30); });
  }

  if (!edition) {
    LeftLabel(188 - slide, 280, 381);
    for (int k = 0; k < 3; ++k) {
      Toggle(198 - slide, 296 + 16 * k, 382 + k, 13 + k, Game.headupTextSpeechMode == k);
      pick(13 + k, [&] { Game.headupTextSpeechMode = k; });
    }
    LeftLabel(188 - slide, 361, 450);
    Toggle(198 - slide, 377, 142, 16, gConfig.enemySpeech != 0);
    Toggle(268 - slide, 377, 143, 17, gConfig.enemySpeech == 0);
    pick(16, [&] { gConfig.enemySpeech = 1; });
    pick(17, [&] { gConfig.enemySpeech = 0; });
  }
  DefaultsButton(478 + slide, 309);

  // Runs after the sliders and toggles, so it works with this call's values.
  s.UpdateVolumes();
  // The mixer lines are written only when the page's value changed. Writing them on each call
  // would keep undoing a volume set outside the game.
  if (s.CDAudioSound != gOptions.lastCD) SetMixerVolume(s.CDAudioSound, kMixerLineCD);
  if (s.MasterSound != gOptions.lastMaster) SetMixerVolume(s.MasterSound, kMixerLineWave);
  // Stored only after the comparisons above, which need the previous values.
  gOptions.lastCD = s.CDAudioSound;
  gOptions.lastMaster = s.MasterSound;
}

// A key press while a binding is captured; 1 when it ended the capture.
int CaptureKey(std::int32_t action) {
  for (int key = 0; key < kKeyCount; ++key) {
    // A count of 1 marks a key in its first frame; keys already held down are passed over.
    if (gKeyFrames[key] != 1) continue;
    // Raising the count uses the press up, so later tests for a first frame in the same call do
    // not see it.
    gKeyFrames[key] = 2;
    // F1 to F10 cannot be bound. The capture still ends, with a message and the old binding kept.
    if (key >= KEY_F1 && key <= KEY_F10) {
      InfoDialog("%s", GetText(208));
      return 1;
    }
    MapperSlot& mine = gMapper.actions[action].slots[0];
    // Escape removes the key binding instead of being bound; joystick slots are untouched.
    if (key == KEY_ESC) {
      mine.bound = 0;
    } else {
      // A key belongs to one action, so its previous owner takes over this action's old binding.
      // If A has key 30 and B has 44, pressing 44 for A leaves A with 44 and B with 30; if A had
      // none, B ends up with none.
      for (int a = 0; a < kMapperActions; ++a) {
        MapperSlot& other = gMapper.actions[a].slots[0];
        if (a != action && other.bound && other.number == key) other = mine;
      }
      mine = {1, 0, key};
    }
    gOptions.bindingsChanged = 1;
    return 1;
  }
  return 0;
}

// Swaps like the key capture, but within one joystick's slot. Part and number must both match,
// since button 3 and axis 3 are different inputs. The old binding is handed over before it is
// overwritten.
void BindJoystick(std::int32_t action, int slot, std::int32_t part, std::int32_t number) {
  MapperSlot& mine = gMapper.actions[action].slots[slot];
  for (int a = 0; a < kMapperActions; ++a) {
    MapperSlot& other = gMapper.actions[a].slots[slot];
    if (a != action && other.bound && other.part == part && other.number == number) other = mine;
  }
  mine = {1, part, number};
  gOptions.bindingsChanged = 1;
}

// Takes the first input found: joysticks in order, and on each one buttons, then hats, then axes.
// Slot 0 holds the key, so joystick j is stored in slot j + 1.
int CaptureJoystick(std::int32_t action) {
  for (int j = 0; j < kMaxJoysticks; ++j) {
    if (!IsJoystickAttached(j)) continue;
    JoystickRecord& r = JoystickState[j];
    for (int b = 0; b < r.buttonCount && b < kMaxJoystickButtons; ++b)
      if (r.buttons[b] == 1) return BindJoystick(action, j + 1, cMapper::BUTTON, b), 1;
    for (int p = 0; p < r.povCount && p < kMaxJoystickPovs; ++p) {
      const JoystickPov& pov = r.povs[p];
      // Only a direction in its first frame counts. When two begin together, as on a diagonal, the
      // earlier test wins: up and right give up.
      const std::int32_t part = pov.up == 1      ? cMapper::POV_U
                                : pov.right == 1 ? cMapper::POV_R
                                : pov.down == 1  ? cMapper::POV_D
                                : pov.left == 1  ? cMapper::POV_L
                                                 : -1;
      if (part >= 0) return BindJoystick(action, j + 1, part, p), 1;
    }
    for (int x = 0; x < r.axisCount && x < kMaxJoystickAxes; ++x) {
      // An axis has to reach 1000 in either direction, so small movements are ignored: 400 binds
      // nothing, -1200 binds the minus side.
      if (r.axes[x].value >= 1000) return BindJoystick(action, j + 1, cMapper::AXE_PLUS, x), 1;
      if (r.axes[x].value <= -1000) return BindJoystick(action, j + 1, cMapper::AXE_MINUS, x), 1;
    }
  }
  return 0;
}

// Indexed by action, so the order has to follow that of the mapper's actions.
constexpr int kActionTexts[kMapperActions] = {163, 164, 165, 166, 167, 168, 169, 170, 279, 171, 172, 445};

void KeysPage() {
  cMenu& m = gMenu;
  int joysticks = 0;
  for (int j = 0; j < kMaxJoysticks; ++j) joysticks += IsJoystickAttached(j) ? 1 : 0;
  if (m.pageEntered) {
    // Entering the page drops a capture left over from an earlier visit.
    gOptions.capturing = -1;
    m.items.ResetNavigation(0);
    for (std::int32_t a = 0; a < kMapperActions; ++a) m.items.AddNavigation(a, a == 0);
    for (std::int32_t id = 20; id <= 24; ++id) m.items.AddNavigation(id, id == 20);
    if (joysticks > 0) m.items.AddNavigation(kIdJoystickPage, 1);
    m.items.AddNavigation(kIdDefaults, 1);
    m.items.AddNavigation(kMenuIdBack, 1);
    m.pageEntered = 0;
  }
  Title(162);
  const int slide = Slide(), alpha = Alpha();
  // The table is drawn smaller. The scale is put back before the steering choices and the buttons,
  // which use the normal size.
  const float saved = m.textScale;
  m.textScale = 0.75f;
  m.items.AddText(326, 82, GetText(444), alpha, -1, 0, 1);
  char head[32];
  // The columns have fixed places, so a joystick that is not attached keeps its column and shows
  // dashes.
  for (int j = 0; j < kMaxJoysticks; ++j) {
    if (IsJoystickAttached(j)) std::snprintf(head, sizeof head, "Joystick%ld", long(j + 1));
    else std::snprintf(head, sizeof head, "----");
    m.items.AddText(406 + 80 * j, 82, head, alpha, -1, 0, 1);
  }
  const cColor bar = MenuAlpha(float(alpha), 0xFFFFFF);
  m.DrawHBar(234, 96, 406, bar, 1);
  for (int x : {320, 400, 480, 560}) m.DrawVBar(x, 96, 14 * kMapperActions + 12, bar, 1);

  // Capture first: the confirm that starts it must not bind itself.
  bool captured = false;
  if (gOptions.capturing >= 0 && CaptureBinding(gOptions.capturing)) {
    gOptions.capturing = -1;
    captured = true;
  }
  // Drawn after the capture was handled, so a new binding shows at once. The action number doubles
  // as the item id that is tested below.
  for (int a = 0; a < kMapperActions; ++a) m.DrawBindingRow(314, 106 + 14 * a, GetText(kActionTexts[a]), alpha, a, a);
  // A key just bound may be a confirm key (Enter, Space, an accelerator): it must not start the next capture.
  if (gOptions.capturing < 0 && !captured) {
    for (int a = 0; a < kMapperActions; ++a)
      if (Confirmed(a)) {
        gOptions.capturing = a;
        gOptions.bindingsChanged = 0;
        PlayMenuOk();
      }
  }
  m.textScale = saved;

  LeftLabel(53 - slide, 158, 214);
  for (int i = 0; i < 5; ++i) {
    Toggle(63 - slide, 174 + 16 * i, 156 + i, 20 + i, gMapper.SteerSensivity == i);
    if (Confirmed(20 + i) && gMapper.SteerSensivity != i) {
      gMapper.SteerSensivity = i;
      PlayMenuOk();
    }
  }
  if (joysticks > 0) {
    m.items.AddButton(175 - slide, 308, GetText(215), MenuAlpha(float(alpha), 0xFFFFFF), alpha, kIdJoystickPage, 0);
    if (Confirmed(kIdJoystickPage)) {
      PlayMenuOk();
      m.RequestPage(kPageJoystick, 1);
    }
  }
  DefaultsButton(478 + slide, 309);
}

void GameplayPage() {
  cMenu& m = gMenu;
  if (m.pageEntered) {
    m.items.ResetNavigation(0);
    for (std::int32_t id : {1, 2, 3, 10, 11, 12, 20, 21}) m.items.AddNavigation(id, id == 1 || id == 10 || id == 20);
    m.items.AddNavigation(kIdDefaults, 1);
    m.items.AddNavigation(kMenuIdBack, 1);
    m.pageEntered = 0;
  }
  Title(346);
  const int slide = Slide();
  const int lx = 292 - slide, tx = 324 - slide;
  // Unlike the sound page's pick, this stays silent when the value is already set.
  auto choose = [&](std::int32_t id, std::int32_t& setting, std::int32_t value) {
    if (Confirmed(id) && setting != value) {
      setting = value;
      PlayMenuOk();
    }
  };
  Label(lx, 135, 347);
  // The rows are not in the order of the values: the first stands for 1, the second for 2 and the
  // third for 0.
  const std::int32_t aid[3] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    Toggle(tx, 135 + 16 * i, 370 + i, 1 + i, Game.DrivingAidMode == aid[i]);
    choose(1 + i, Game.DrivingAidMode, aid[i]);
  }
  Label(lx, 199, 348);
  for (int i = 0; i < 3; ++i) {
    Toggle(tx, 199 + 16 * i, 349 + i, 10 + i, Game.PlayerCamera == i);
    choose(10 + i, Game.PlayerCamera, i);
  }
  Label(lx, 263, 390);
  Toggle(tx, 263, 391, 20, Game.RotatingMapMode == 1);
  Toggle(tx, 279, 392, 21, Game.RotatingMapMode == 0);
  choose(20, Game.RotatingMapMode, 1);
  choose(21, Game.RotatingMapMode, 0);
  DefaultsButton(478 + slide, 324);
}

void JoystickPage() {
  cMenu& m = gMenu;
  if (m.pageEntered) {
    // Each visit starts with the first joystick, and the sliders are built to match.
    gOptions.joystick = 0;
    m.BuildJoystickSliders(0);
    m.items.ResetNavigation(0);
    for (int j = 0; j < kMaxJoysticks; ++j)
      if (IsJoystickAttached(j)) m.items.AddNavigation(20 + j, j == 0);
    m.items.AddNavigation(kIdDefaults, 1);
    m.items.AddNavigation(kMenuIdBack, 1);
    m.pageEntered = 0;
  }
  Title(211);
  const int slide = Slide(), alpha = Alpha();
  for (int j = 0; j < kMaxJoysticks; ++j) {
    if (!IsJoystickAttached(j)) continue;
    Toggle(84, 144 + 16 * j, 216 + j, 20 + j, gOptions.joystick == j);
    if (Confirmed(20 + j) && gOptions.joystick != j) {
      gOptions.joystick = j;
      // The sliders point at one joystick's axes, so they must be rebuilt whenever the selection
      // changes.
      m.BuildJoystickSliders(j);
      PlayMenuOk();
    }
  }
  char text[96];
  // Three sliders belong to an axis, so the count gives the axes back: 12 sliders mean 4 axes.
  const int axes = gOptions.sliderCount / 3;
  const int labels[3] = {212, 213, 219};
  for (int a = 0; a < axes; ++a) {
    const int y = 48 + 50 * a;
    for (int k = 0; k < 3; ++k) {
      std::snprintf(text, sizeof text, "%s %ld", GetText(labels[k]), long(a));
      m.items.AddText(388 + slide, y + 16 * (k + 1), text, alpha, -1, kItemRightAlign, 1);
      // The same layout as in BuildJoystickSliders: axis 2 with k = 1 is slider 7, its dead zone.
      cMenuSlider& s = gOptions.sliders[3 * a + k];
      s.colour = std::uint32_t(std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFF;
      s.UpdateInt(408 + slide, y + 16 * (k + 1));
    }
  }
  // The settings are applied when a slider is let go, not while it is dragged. Clearing the flag
  // makes that happen once per release.
  if (gMenuSliderReleased) {
    gMenuSliderReleased = 0;
    ApplyJoystickAxisSettings(gOptions.joystick);
  }
  DefaultsButton(134, 324);
}

}  // namespace

// Returns the first preset whose six distances all lie within 0.25 of the current ones, or 5 if
// none does. Moving ViewingDistance from 700000 to 710000 on the third preset turns 2 into 5.
int TickedViewPreset() {
  for (int p = 0; p < 5; ++p) {
    bool all = true;
    for (int i = 0; i < 6; ++i) all = all && std::fabs(*ViewDistance(i) - kViewPresets[p][i]) <= 0.25f;
    if (all) return p;
  }
  return 5;
}

int CaptureBinding(std::int32_t action) {
  // Counts as ended, so a caller does not wait for input on an action that does not exist.
  if (action < 0 || action >= kMapperActions) return 1;
  // The joysticks are looked at only if no key ended the capture.
  return CaptureKey(action) || CaptureJoystick(action);
}

void cMenu::BuildJoystickSliders(int joystick) {
  if (joystick < 0 || joystick >= kMaxJoysticks) return;
  JoystickRecord& r = JoystickState[joystick];
  // The limit of 6 axes keeps the sliders at 18, within the array. A joystick without axes leaves
  // none.
  const int axes = std::clamp(int(r.axisCount), 0, 6);
  gOptions.sliderCount = 3 * axes;
  for (int a = 0; a < axes; ++a) {
    JoystickAxis& axis = r.axes[a];
    gOptions.sliders[3 * a].BindInt(&axis.saturation, 0, 10000, kSliderLinear, 3 * a);
    gOptions.sliders[3 * a + 1].BindInt(&axis.deadZone, 0, 10000, kSliderCentreBoth, 3 * a + 1);
    // Shows the axis's live value beside the two settings, using the display kind of slider.
    gOptions.sliders[3 * a + 2].BindInt(&axis.value, 0, 1000, kSliderDisplay, 3 * a + 2);
  }
}

void cMenu::DrawBindingRow(int x, int y, const char* text, int alpha, std::int32_t id, int action) {
  items.AddText(x, y, text, alpha, id, kItemRightAlign, 1);
  if (action < 0 || action >= kMapperActions) return;
  const bool capturing = gOptions.capturing == action;
  // The pulse is limited by the page's alpha below, so a row being captured still fades with the
  // page: a pulse of 255 at alpha 100 is drawn with 100.
  const int pulse = capturing ? int(PingPong(64.0f, 255.0f, 250.0f)) : alpha;
  const MapperSlot* slots = gMapper.actions[action].slots;
  const cColor colour = MenuAlpha(float(std::min(pulse, alpha)), 0xFFFFFF);
  if (capturing) {
    // Key names are texts from 850 on, indexed by key number; an unbound or out-of-range key
    // leaves the column empty.
    PrintTextColour(x + 12, y, "<?>", colour, 0, 1);
  } else if (slots[0].bound && slots[0].number >= 0 && slots[0].number < kKeyCount) {
    PrintTextColour(x + 12, y, GetText(850 + slots[0].number), colour, 0, 1);
  }
  char part[64];
  for (int i = 0; i < kMaxJoysticks; ++i) {
    const MapperSlot& s = slots[i + 1];
    // Only attached joysticks can answer the capture, so only they show the prompt; the others
    // keep showing their binding.
    if (capturing && IsJoystickAttached(i)) {
      PrintTextColour(x + 92 + 80 * i, y, "<?>", colour, 0, 1);
    } else if (s.bound && s.part >= 0 && s.part < cMapper::kPartCount) {
      // The texts from 950 on name the kind of input, and the number follows it.
      std::snprintf(part, sizeof part, "%s %ld", GetText(950 + s.part), long(s.number));
      PrintTextColour(x + 92 + 80 * i, y, part, colour, 0, 1);
    }
  }
}

// Runs one options page per call and ignores other pages. The question box is handled before the
// page, so an accepted change is already visible in what the page draws.
void cMenu::OptionsPages(float dt) {
  const std::int32_t page = CurrentPage();
  if (page != kPageOptions && (page < kPageGraphics || page > kPageJoystick)) return;
  // Has to come before the page function, which clears pageEntered and binds its own sliders. It
  // drops an unanswered change and any drag left over from the previous page.
  if (pageEntered) {
    gOptions.pending = Pending::kNone;
    gMenuDraggedSlider = -1;
    gMenuSliderDragging = 0;
    gMenuSliderReleased = 0;
    gOptions.sliderCount = 0;
  }
  const std::int32_t answer = Question().Update(dt);
  // A negative result means there is no answer yet.
  if (answer >= 0) Answer(page, answer);
  switch (page) {
    case kPageOptions: ChooserPage(); break;
    case kPageGraphics: GraphicsPage(); break;
    case kPageView: ViewPage(); break;
    case kPageSound: SoundPage(); break;
    case kPageKeys: KeysPage(); break;
    case kPageGameplay: GameplayPage(); break;
    case kPageJoystick: JoystickPage(); break;
    default: break;
  }
}

