// Car selection and the garage: the player's cars and extras on the
// turntable of the menu scene, under the studio lights.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/report.h"
#include "engine/e3d.h"
#include "engine/static_lights.h"
#include "menu/menu.h"
#include "menu/menu_dialogs.h"
#include "menu/menu_layer.h"
#include "menu/menu_sounds.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"
#include "missions/text_tables.h"
#include "vehicles/car_settings.h"
#include "world/game.h"

namespace {

// Runs the car selection and the garage, both from CarPages. On entering a page it builds the
// list, loads the model through Start, places it and sets the lights; the frames after that move
// the camera with the page fade, update the list and draw the texts. A list entry's value is an
// index into the player's owned cars or extras, not a settings row, and leads from a chosen line
// back to the owned item. Choices and mountings live in gPlayerStatus, so the list is rebuilt
// after a change that affects its lines.
constexpr float kPi = 3.14159265358979323846f;
constexpr std::int32_t kListBase = 100;
constexpr std::int32_t kGarageButton = 0;
constexpr int kQuestionMount = 3;
// Glyphs before an extra's name in the garage.
constexpr char kMountedHere = '\x85', kMountedElsewhere = '\x88', kNotMounted = '\x8A';

// The extras level that a car class takes.
int ExtraLevelOfClass(std::int32_t carClass) {
  // Classes 1 and 2 take level 1, classes 3 and 4 level 2, and class 5 level 3. Class 0 or one out
  // of range gives 0, which leaves just the extras that fit every car.
  static constexpr int kLevels[6] = {0, 1, 1, 2, 2, 3};
  return carClass >= 0 && carClass <= 5 ? kLevels[carClass] : 0;
}

const CarSettings* SlotCar(int slot) {
  return slot >= 0 && slot < kCarSlots ? CarSettingsAt(gPlayerStatus.carChoiceSettings[slot]) : nullptr;
}

std::int32_t SlotOwnedCar(int slot) {
  // carChoice holds an index into the owned cars, while carChoiceSettings, used by SlotCar, holds
  // a settings row. An index that no longer matches an owned car becomes -1, and callers test for
  // that.
  const std::int32_t car = slot >= 0 && slot < kCarSlots ? gPlayerStatus.carChoice[slot] : -1;
  return car >= 0 && car < gPlayerStatus.ownedCarCount ? car : -1;
}

// Level-0 extras fit every car; the others the cars of their level.
bool ExtraFits(const ExtraSettings* extra, const CarSettings* car) {
  return extra != nullptr && (extra->level == 0 || (car != nullptr && extra->level == ExtraLevelOfClass(car->carClass)));
}

bool HasFittingExtra(int slot) {
  const CarSettings* car = SlotCar(slot);
  if (car == nullptr) return false;
  for (std::int32_t i = 0; i < gPlayerStatus.ownedExtraCount; ++i)
    if (ExtraFits(ExtraSettingsAt(gPlayerStatus.ownedExtras[i].row), car)) return true;
  return false;
}

void LookAlong(const cVector& position, const cVector& direction) {
  // The second argument is a direction, not a point to look at; callers with a target subtract the
  // position first.
  gCameraMatrix.SetDirection(direction);
  gCameraMatrix.t = position;
}

float Percentage(const CarSettings* car, int parameter) { return car != nullptr ? car->percentages[parameter] : 0.0f; }

void StudioLight(std::uint32_t colour, float x, float y, float z) {
  E3D_light* light = E3D_add_static_light();
  if (light == nullptr) return;
  light->colour = colour;
  light->position[0] = x, light->position[1] = y, light->position[2] = z;
  E3D_init_light(light, 3.4e18f, 0.5f);
}

}  // namespace

void cMenu::SetStudioLights() {
  // The old lights have to go first: this runs on every page entry and would otherwise add three
  // more lights each time.
  E3D_clear_static_lights();
  E3D_set_ambient(0x101010);
  StudioLight(0x285082, 100000, 10000, 50000);
  StudioLight(0xE0E0C0, -100000, 50000, -50000);
  StudioLight(0x2D1900, 0, -100000, 0);
  E3D_build_static_lights();
  E3D_set_specular(80.0f);
}

void cMenu::PlaceCar(const cVector& position) {
  cMatrix m = gIdentityMatrix;
  m.t = {position.x, 0, position.z};
  platformCell.SetMatrix(m);
  // The lift comes from the size of the loaded model, so the car must be loaded before it is
  // placed. A half height of 600 puts the car at 700 and its reflection at -700.
  const float lift = std::fabs(carCell.node.half_extents[1]) + 100.0f;
  m.t = {position.x, lift, position.z};
  carCell.SetMatrix(m);
  // The reflection in the platform: the car upside down at the mirrored height.
  secondCarCell = carCell;
  cMatrix mirrored = gIdentityMatrix;
  mirrored.RotateZ(kPi);
  mirrored.t = {position.x, -lift, position.z};
  secondCarCell.SetMatrix(mirrored);
}

void cMenu::PlaceExtra(const cVector& position) {
  cMatrix m = gIdentityMatrix;
  m.t = position;
  extraCell.SetMatrix(m);
}

float MenuCarTopSpeed(std::int32_t row, std::int32_t ownedCar) {
  const CarSettings* car = CarSettingsAt(row);
  if (car == nullptr) return 0.0f;
  float percentage = car->percentages[kVmaxForward];
  if (ownedCar >= 0 && ownedCar < gPlayerStatus.ownedCarCount) {
    const OwnedCar& owned = gPlayerStatus.ownedCars[ownedCar];
    // Both limits are needed: the count says how many rows are in use, and kMaxMountedExtras
    // bounds the array.
    for (std::int32_t k = 0; k < owned.mountedRowCount && k < kMaxMountedExtras; ++k) {
      const ExtraSettings* extra = ExtraSettingsAt(owned.mountedRows[k]);
      if (extra == nullptr || (extra->bits & kExtraSpeed) == 0) continue;
      // One extra adds once, by the first level bit found, but several speed extras add up. A car
      // at 80 with one level 2 extra reaches 90.
      if (extra->bits & kExtraLevel1) percentage += 5;
      else if (extra->bits & kExtraLevel2) percentage += 10;
      else if (extra->bits & kExtraLevel3) percentage += 15;
    }
  }
  // With a base value of 200 and a percentage of 90 the result is 200 * 90 * 0.01 * 1.2 = 216.
  return gBasicSettings.percentages[kVmaxForward] * percentage * 0.01f * 1.2f;
}

void cMenu::BuildCarList() {
  scrollList.Init(32, 125, 12, 11, 0, kListBase, 0, 1.0f);
  // Init leaves alphaFactor alone, so both list builders set it; otherwise the value of the page
  // shown before would remain.
  scrollList.alphaFactor = 180;
  cPlayerStatus& s = gPlayerStatus;
  const int slot = carPageSlot;
  for (std::int32_t i = 0; i < s.ownedCarCount; ++i) {
    const CarSettings* car = CarSettingsAt(s.ownedCars[i].row);
    if (car == nullptr) continue;
    // Slot 1 goes by the hidden flag and ignores the lock, while the other slots list the cars
    // that are not locked.
    const bool listed = slot == 1 ? (car->flag & kCarHiddenInFirstSelection) == 0 : (s.ownedCars[i].locked & kCarLocked) == 0;
    if (listed) scrollList.AddEntry(car->displayName, i, 1);
  }
  items.ResetNavigation(0);
  for (std::int32_t n = 0; n < scrollList.entries.count; ++n) items.AddNavigation(kListBase + n, n == 0);
  // Without a valid choice the first listed car is taken. This has to come before SelectByValue
  // and the garage check, which both read the choice, and before the caller's Start.
  if (SlotOwnedCar(slot) < 0 && scrollList.entries.count > 0) s.SelectCar(scrollList.entries[0].value, slot);
  scrollList.SelectByValue(SlotOwnedCar(slot));
  if (HasFittingExtra(slot)) items.AddNavigation(kGarageButton, 1);
  items.AddNavigation(kMenuIdBack, 1);
}

void cMenu::BuildExtraList() {
  scrollList.Init(32, 125, 12, 12, 0, kListBase, 0, 1.0f);
  scrollList.alphaFactor = 128;
  const cPlayerStatus& s = gPlayerStatus;
  const CarSettings* car = SlotCar(carPageSlot);
  const std::int32_t here = SlotOwnedCar(carPageSlot);
  items.ResetNavigation(0);
  // The first line is registered even if its extra turns out to be disabled or the list stays
  // empty. The loop below leaves this id out so that it isn't added twice.
  items.AddNavigation(kListBase, 1);
  // The first pass lists the extras of level 1 and above, the second those of level 0, which fit
  // every car and get no glyph.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int32_t i = 0; i < s.ownedExtraCount; ++i) {
      const ExtraSettings* extra = ExtraSettingsAt(s.ownedExtras[i].row);
      if (extra == nullptr || (pass == 0) != (extra->level >= 1)) continue;
      char text[160];
      bool enabled = true;
      if (pass == 0) {
        char prefix = kNotMounted;
        enabled = ExtraFits(extra, car);
        if (enabled && s.ownedExtras[i].car >= 0)
          prefix = s.ownedExtras[i].car == here ? kMountedHere : kMountedElsewhere;
        std::snprintf(text, sizeof text, "%c%s", prefix, GetText(extra->nameText));
      } else {
        std::snprintf(text, sizeof text, "%s", GetText(extra->nameText));
      }
      const std::int32_t id = kListBase + scrollList.entries.count;
      scrollList.AddEntry(text, i, enabled ? 1 : 0);
      if (enabled && id != kListBase) items.AddNavigation(id, 0);
    }
  }
  // The choice is remembered separately for each extras level, so cars of different levels don't
  // overwrite each other's.
  if (extraLevel >= 0 && extraLevel < kExtraSlots) scrollList.SelectByValue(s.extraChoice[extraLevel]);
  items.AddNavigation(kGarageButton, 1);
  items.AddNavigation(kMenuIdBack, 1);
}

void cMenu::CarPages(float dt) {
  const std::int32_t page = CurrentPage();
  if (page != kPageCarSelect && page != kPageGarage) return;
  cPlayerStatus& s = gPlayerStatus;
  const int slot = carPageSlot;
  const float fade = pageFade.Linear(1.0f);
  const int alpha = int(fade * 255.0f);
  // While the page fades the list is only drawn.
  const bool confirm = !gMenuModal && !pageFade.running && IsMenuConfirmPressed();
  const std::int32_t focus = items.focusedId;
  // Drawing changes textScale several times; this value is put back once the page is drawn.
  const float savedScale = textScale;
  auto title = [&](std::int32_t text) {
    textScale = 1.2f;
    PrintText(19, 37, GetText(text), alpha, 0, 3);
    textScale = 1.0f;
  };
  auto print = [&](int x, int y, const char* text, int flags = 0) { PrintText(x, y, text, alpha, flags, 1); };

  if (page == kPageCarSelect) {
    if (pageEntered) {
      pageEntered = 0;
      // The list comes before Start, because building it may choose a first car and so set the row
      // that Start loads.
      BuildCarList();
      if (!Start(s.carChoiceSettings[slot >= 0 && slot < kCarSlots ? slot : 0], -1, -1)) {
        ErrorDialog("Couldn't load car");
        GoBack();
        return;
      }
      LookAlong({0, 4500, -14000}, {0, -4000, 14000});
      flags |= kMenuShowCar;
      PlaceCar({2000, 0, 0});
      SetStudioLights();
      hoveredCar = -1;
      infoFade.Reset(1);
    }
    title(175);
    // The position alone changes here; the direction stays as LookAlong set it on entry. As the
    // fade goes from 0 to 1, the camera moves from x -8000 to 0 and the list from -288 to 32.
    gCameraMatrix.t = {-8000.0f * (1.0f - fade), 2500, -8000};
    scrollList.x = int(32 - 320 * (1.0f - fade));
    const bool chosen = scrollList.Update(items, focus, confirm, float(alpha)) != 0;

    // The line of the car under the cursor fades in, and out once it has gone.
    const std::int32_t line = focus - kListBase;
    const std::int32_t hovered = line >= 0 && line < scrollList.entries.count ? scrollList.entries[line].value : -1;
    if (hovered != hoveredCar) {
      if (hovered >= 0) infoFade.FadeIn(0.5f, 0);
      else if (hoveredCar >= 0) infoFade.FadeOut(0.5f, 0);
      // A newly focused car replaces the old one at once. With none focused, the old index is kept
      // while infoFade runs, so its text can still be drawn.
      if (hovered >= 0 || !infoFade.running) hoveredCar = hovered;
    }
    infoFade.Advance(dt);
    char text[256];
    textScale = 0.75f;
    if (hoveredCar >= 0 && hoveredCar < s.ownedCarCount) {
      const CarSettings* car = CarSettingsAt(s.ownedCars[hoveredCar].row);
      if (car != nullptr) {
        // The format comes from the text table, so the text there must take these arguments in
        // this order: longs for the numbers and a string for the percent sign.
        std::snprintf(text, sizeof text, GetText(449), static_cast<long>(car->carClass),
                      static_cast<long>(MenuCarTopSpeed(s.ownedCars[hoveredCar].row, hoveredCar)),
                      static_cast<long>(Percentage(car, kAForward)), "%", static_cast<long>(Percentage(car, kATracking)),
                      "%");
        PrintText(20, 313, text, int(infoFade.Linear(float(alpha))), 0, 5);
      }
    }
    if (const CarSettings* car = SlotCar(slot)) {
      const std::int32_t owned = SlotOwnedCar(slot);
      std::snprintf(text, sizeof text, GetText(113), static_cast<long>(car->carClass));
      print(260, 342, text);
      // If the slot has no owned car, the index is -1 and the speed is shown without extras.
      std::snprintf(text, sizeof text, GetText(114), static_cast<long>(MenuCarTopSpeed(s.carChoiceSettings[slot], owned)));
      print(260, 358, text);
      std::snprintf(text, sizeof text, GetText(447), static_cast<long>(Percentage(car, kAForward)), "%");
      print(260, 370, text);
      std::snprintf(text, sizeof text, GetText(448), static_cast<long>(Percentage(car, kATracking)), "%");
      print(260, 382, text);
      if (owned >= 0) {
        const OwnedCar& o = s.ownedCars[owned];
        for (std::int32_t k = 0; k < o.mountedRowCount && k < kMaxMountedExtras; ++k)
          if (const ExtraSettings* extra = ExtraSettingsAt(o.mountedRows[k])) print(120, 342 + 12 * k, GetText(extra->nameText));
      }
      textScale = 1.0f;
      print(437, 351, car->displayName);
    }
    textScale = 1.0f;
    // The same test decides in BuildCarList whether the button can be reached by navigation, so
    // the two must stay alike.
    if (HasFittingExtra(slot)) {
      items.AddButton(20, 343, GetText(112), MenuAlpha(float(alpha), 0xC4C4C4), alpha, kGarageButton, 0);
      if (confirm && focus == kGarageButton) PlayMenuOk(), RequestPage(kPageGarage, 1);
    }
    if (chosen) {
      // SelectCar has to come before Start, which takes its row from carChoiceSettings. The index
      // is valid, as a chosen line means that the list has entries.
      s.SelectCar(scrollList.entries[scrollList.selected].value, slot);
      carSelectionChanged = 1;
      if (!Start(s.carChoiceSettings[slot], -1, -1)) {
        ErrorDialog("Couldn't load car");
        GoBack();
        return;
      }
      PlaceCar({2000, 0, 0});
      // The garage button comes and goes with the car.
      BuildCarList();
    }
    textScale = savedScale;
    return;
  }

  // The garage.
  const CarSettings* car = SlotCar(slot);
  const std::int32_t here = SlotOwnedCar(slot);
  if (pageEntered) {
    pageEntered = 0;
    extraLevel = car != nullptr ? ExtraLevelOfClass(car->carClass) : 0;
    LookAlong({0, -2000, 11000}, {5400, 3300, -11000});
    flags |= kMenuShowExtra;
    BuildExtraList();
    s.SelectExtra(extraLevel, s.extraChoice[extraLevel]);
    if (!Start(-1, s.extraChoiceSettings[extraLevel], -1)) {
      ErrorDialog("Couldn't load extra");
      GoBack();
      return;
    }
    PlaceExtra({5400, 1300, 0});
    SetStudioLights();
  }
  title(176);
  // It slides in with the page, always looking at the turntable.
  const cVector eye{3100 - 8000.0f * (1.0f - fade), 1840, -9600};
  // Target minus eye: with the page fully in, this is (2300, -540, 9600), towards the point where
  // PlaceExtra puts the model.
  LookAlong(eye, {5400 - eye.x, 1300 - eye.y, -eye.z});
  scrollList.x = int(32 - 320 * (1.0f - fade));
  const bool chosen = scrollList.Update(items, focus, confirm, float(alpha)) != 0;

  const std::int32_t selected = extraLevel >= 0 && extraLevel < kExtraSlots ? s.extraChoice[extraLevel] : -1;
  // The stored choice may be -1 or past the owned extras. Then no name, button or question is
  // handled in this frame.
  const bool valid = selected >= 0 && selected < s.ownedExtraCount;
  const ExtraSettings* extra = valid ? ExtraSettingsAt(s.ownedExtras[selected].row) : nullptr;
  if (extra != nullptr) {
    const char* name = GetText(extra->nameText);
    // The width is scaled like the text, so the name is centred on x 426: a width of 100 starts it
    // at 376.
    const int width = int(float(normalFont.GetTextWidth(name)) * textScale);
    print(426 - width / 2, 78, name);
    char fitting[200], line[400];
    // The first and last class of each level, the reverse of the table in ExtraLevelOfClass; a
    // change to one needs the same change in the other.
    static constexpr int kLevelClasses[4][2] = {{0, 0}, {1, 2}, {3, 4}, {5, 5}};
    const int level = std::clamp<int>(extra->level, 0, 3);
    if (level == 0) std::snprintf(fitting, sizeof fitting, "%s", GetText(119));
    else std::snprintf(fitting, sizeof fitting, GetText(285), static_cast<long>(kLevelClasses[level][0]),
                       static_cast<long>(kLevelClasses[level][1]));
    const std::int32_t mountedOn = s.ownedExtras[selected].car;
    const CarSettings* mountedCar =
        mountedOn >= 0 && mountedOn < s.ownedCarCount ? CarSettingsAt(s.ownedCars[mountedOn].row) : nullptr;
    if (mountedCar != nullptr) std::snprintf(line, sizeof line, "%s (%s)", fitting, mountedCar->displayName);
    else std::snprintf(line, sizeof line, "%s", fitting);
    textScale = 0.75f;
    print(612, 345, line, kItemRightAlign);
    {
      cMenuLayerScope on(1);
      normalFont.PrintWrapped(294, 296, 360, 120, GetText(extra->descriptionText),
                              MenuAlpha(float(alpha), 0xE0E0E0), 0, 0.75f);
    }
    textScale = 1.0f;

    cMenuQuestionBox& question = questions[kQuestionMount];
    // Mounting needs a car that the player owns in this slot, besides an extra that fits it.
    const bool fits = ExtraFits(extra, car) && here >= 0;
    if (fits) {
      items.AddButton(20, 343, GetText(115), MenuAlpha(float(alpha), 0xC4C4C4), alpha, kGarageButton, 0);
      if (confirm && focus == kGarageButton) {
        char text[300];
        // One button opens one of three questions: mounting a free extra, taking it off this car,
        // or moving it here from another car.
        if (mountedOn < 0) {
          std::snprintf(text, sizeof text, GetText(118), car->displayName);
        } else if (mountedOn == here) {
          std::snprintf(text, sizeof text, "%s", GetText(116));
        } else {
          std::snprintf(text, sizeof text, GetText(117), mountedCar != nullptr ? mountedCar->displayName : "",
                        car->displayName);
        }
        question.Open(text, kQuestionYesNo);
      }
    }
    // The question stays open over several frames, so it is updated outside the button's branch.
    // The answer 0 carries out the action, which follows from where the extra is mounted now.
    if (question.Update(dt) == 0 && fits) {
      if (mountedOn == here) {
        s.UnmountExtra(here, selected);
      } else {
        // The extra leaves its old car before it is mounted here, so that two cars don't hold it
        // at once.
        if (mountedOn >= 0) s.UnmountExtra(mountedOn, selected);
        s.MountExtra(here, selected);
      }
      s.Save();
      // The glyphs in the list show where an extra is mounted, so the lines are built again after
      // the change.
      BuildExtraList();
    }
  }
  if (chosen) {
    const std::int32_t owned = scrollList.entries[scrollList.selected].value;
    // The choice is stored first, because Start loads the row found in extraChoiceSettings.
    s.SelectExtra(extraLevel, owned);
    if (!Start(-1, s.extraChoiceSettings[extraLevel], -1)) {
      ErrorDialog("Couldn't load extra");
      GoBack();
      return;
    }
    PlaceExtra({5400, 1300, 0});
  }
  textScale = savedScale;
}
