/*
 * Draws the display over the running game in a 640 x 480 layout. DrawHeadup is the entry for a
 * frame: it derives a working colour from the fade colour, whose alpha dims most parts together,
 * then draws the mission's panels, the car's gauges, the map, the mission's own 2D part and the
 * countdown. Map blips run through DrawMovingMap and DrawMapBlip, which missions also call for
 * their own markers. Missions hand over bar and item values in gMissionDisplay, and ResetHeadup
 * returns that shared state to its defaults.
 */
#include "missions/headup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/game_state.h"
#include "base/input.h"
#include "core/timer.h"
#include "core/utils.h"
#include "media/speech.h"
#include "missions/campaign.h"
#include "missions/headup_draw.h"
#include "missions/mission.h"
#include "missions/mission_links.h"
#include "missions/missions_state.h"
#include "missions/text_tables.h"
#include "physics/tamotion.h"
#include "vehicles/ai_frame.h"
#include "vehicles/car_settings.h"
#include "vehicles/cops.h"
#include "vehicles/player_car.h"
#include "world/game.h"
#include "world/hud_materials.h"

cMissionDisplay gMissionDisplay;

namespace {

constexpr float kPi = 3.14159265f;
constexpr std::uint32_t kWhite = 0xFFFFFFu;
constexpr std::int32_t kMfShowContinueText = 0x200;
constexpr std::int32_t kMfInProgress = 0x20;
constexpr std::int32_t kMfMovingMap = 0x400;
constexpr std::int32_t kMfMainDisplays = 0x80;
constexpr std::int32_t kContinueText = 29;
constexpr std::int32_t kWrongWaySpeech = 618;
constexpr float kHeightWarning = 45000.0f;
constexpr float kTextScale = 0.75f;
constexpr int kCopChasing = 30;

// Seconds the cop alarm picture still stays up. It is held at 2 during an alarm and runs down
// afterwards, so a short gap in the alarm does not make the picture flicker.
float gCopAlarmDisplay = 0;

// Texts of the HUD, left-aligned at their place.
void Text(float x, float y, const char* text, cColor colour, float scale = kTextScale) {
  hud::Font().Print(x, y, text, colour, scale);
}

cColor RedPulse(float lo, float hi, float speed, int green = 0, int blue = 0) {
  return hud::Rgba(255, green, blue, PingPong(lo, hi, speed));
}

// A cell turned by angle about its centre: screen offsets turn as
// (x cos - y sin, x sin + y cos), the map's own sense.
void RotatedCell(E3D_material* material, const hud::Cell& c, float cx, float cy, float w, float h, float angle,
                 cColor colour) {
  // The corners are turned in layout units and scaled afterwards, so a cell keeps its shape in the
  // layout even where scaleX and scaleY differ. A positive angle turns clockwise on screen: at 90
  // degrees the upper left corner (-w/2, -h/2) goes to (h/2, -w/2), on the right.
  Element2D* e = g2DStuff.AddQuadUV(material, cx - w / 2, cy - h / 2, w, h, hud::U(c), hud::V(c), hud::DU(c),
                                    hud::DV(c), colour);
  // The quad may be missing, and at angle 0 its corners are already right.
  if (e == nullptr || angle == 0.0f) return;
  const float cs = std::cos(angle), sn = std::sin(angle);
  const float ox[4] = {-w / 2, w / 2, w / 2, -w / 2}, oy[4] = {-h / 2, -h / 2, h / 2, h / 2};
  for (int i = 0; i < 4; ++i) {
    e->x[i] = (cx + ox[i] * cs - oy[i] * sn) * g2DStuff.scaleX;
    e->y[i] = (cy + ox[i] * sn + oy[i] * cs) * g2DStuff.scaleY;
  }
}

// From 2 seconds of shield upwards the result is a pulsing violet at full alpha, whatever the
// base's alpha. Below that it blends linearly back to the base, so the display does not jump when
// the shield ends: with 0.5 seconds left, k is 0.75 and three quarters of the base show.
cColor ShieldTint(std::uint32_t base) {
  const float timer = gGoalState.shieldTimer;
  const float p = PingPong(196.0f, 255.0f, 200.0f);
  const float tint[4] = {0.85f * p, 0.7f * p, p, 255.0f};
  if (timer >= 2.0f) return hud::Rgba(int(tint[0]), int(tint[1]), int(tint[2]), tint[3]);
  const float k = (2.0f - timer) * 0.5f;
  const float to[4] = {float((base >> 16) & 255), float((base >> 8) & 255), float(base & 255), hud::Alpha(base)};
  float c[4];
  for (int i = 0; i < 4; ++i) c[i] = tint[i] + (to[i] - tint[i]) * k;
  return hud::Rgba(int(c[0]), int(c[1]), int(c[2]), c[3]);
}

void HeightIndicator(const cVector& player) {
  const cLevel& level = Game.level;
  const float lower = player.y - level.ini.minHeight, upper = level.ini.maxHeight - player.y;
  float distance;
  bool down;
  // The lower limit is tested first and wins where a level is so flat that both limits are near.
  if (lower < kHeightWarning) {
    distance = lower, down = true;
  } else if (upper < kHeightWarning) {
    distance = upper, down = false;
  } else {
    return;
  }
  // Nearer the limit, nearer the screen's edge on its side.
  const float f = std::clamp(distance - 9000.0f, 0.0f, kHeightWarning) / kHeightWarning;
  const hud::Cell& c = hud::kHeightArrow;
  // Up to a distance of 9000 f is 0 and the arrow sits at the screen's edge, also beyond the
  // limit, where the distance is negative. At 45000 f is (45000 - 9000) / 45000 = 0.8, which puts
  // it 192 units in from the edge. The picture points up, so the lower limit needs half a turn.
  const float y = down ? 480.0f - c.h - f * 240.0f : f * 240.0f;
  RotatedCell(hud::Material(), c, 4 + c.w / 2, y + c.h / 2, c.w, c.h, down ? kPi : 0.0f,
              hud::WithAlpha(kWhite, PingPong(64.0f, 255.0f, 500.0f)));
}

// The record belongs to the chapter and mission chosen in the menu, at the player's current
// difficulty. Without an entry the time is 0 and shows as 00:00:00.
float RecordTime() {
  const ScoreEntry* e = gScore.Entry(gMenuChapterIndex, gMenuMissionIndex, gPlayerStatus.difficulty);
  return e != nullptr ? e->best : 0.0f;
}

// From two missed gates on the number pulses between its own alpha limits and ignores the alpha
// passed in.
cColor GateColour(int missedGates, std::uint32_t alpha) {
  switch (missedGates) {
    case 0:
      return hud::WithAlpha(kWhite, float(alpha));
    case 1:
      return hud::Rgba(255, 0, 0, float(alpha));
    case 2:
      return RedPulse(64, 255, 400);
    default:
      return RedPulse(64, 255, 600);
  }
}

// Racer 0 is the player, so there is one racer more than there are enemies. The row is built place
// by place: livePlaces counts from 1 and the loop from 0, and a place nobody holds leaves a gap
// instead of moving the others up.
void RankingRow(const cMission& m, std::uint32_t working) {
  const float alpha = hud::Alpha(working);
  const int racers = std::clamp(m.enemyCount, 0, 6) + 1;
  const bool narrow = racers >= 6;
  bool anyFinished = false;
  for (int r = 0; r < racers; ++r) anyFinished |= m.finalPlaces[r] != -1;
  for (int place = 0; place < racers; ++place) {
    int racer = -1;
    for (int r = 0; r < racers; ++r)
      if (m.livePlaces[r] == place + 1) racer = r;
    if (racer < 0) continue;
    const float x = narrow ? 485.0f + 21.0f * float(place) : 483.0f + 24.0f * float(place);
    const float w = narrow ? 23.0f : 28.0f, h = narrow ? 17.0f : 20.0f;
    // A racer who has finished is drawn brighter, up to the cap of 255. As soon as one has
    // finished, those still racing drop from 0.85 to 0.6 of the alpha, which sets the final places
    // apart from the provisional ones.
    const float a = m.finalPlaces[racer] != -1 ? std::min(255.0f, 1.25f * alpha)
                                                : (anyFinished ? 0.6f : 0.85f) * alpha;
    const cColor colour = hud::WithAlpha(kWhite, a);
    // The player appears as the number of the place, an enemy as its head picture.
    if (racer == 0) {
      hud::Quad(hud::Nth(hud::kPlace, std::clamp(place, 0, hud::kPlaceCells - 1)), x, 90, w, h, colour);
    } else {
      g2DStuff.AddQuadUV(const_cast<E3D_material*>(&m.enemyHeads[racer]), x, 90, w, h, 0, 0, 1, 1, colour);
    }
  }
}

void WrongWay(cMission& m) {
  if (!m.wrongWay) {
    // Clearing the mark here lets the warning be spoken again the next time the player turns the
    // wrong way; while it is set, the speech is not started anew in every frame.
    m.wrongWaySpoken = 0;
    return;
  }
  if (!m.wrongWaySpoken) {
    PlaySpeech(kWrongWaySpeech);
    m.wrongWaySpoken = 1;
  }
  const float a = PingPong(64.0f, 192.0f, 160.0f);
  cFont& font = hud::Font();
  const char* text = GetText(kTextWrongWay);
  const float scale = 1.25f;
  const float x = std::round(320.0f - scale * float(font.GetTextWidth(text)) / 2);
  const float y = std::round(240.0f - scale * font.charHeight / 2);
  const cColor outline = hud::Rgba(0, 0, 0, a / 4);
  // Four faint copies, each shifted by one unit, form the outline. They must be printed before the
  // red text, which goes on top.
  const float offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& o : offsets) font.Print(x + o[0], y + o[1], text, outline, scale);
  font.Print(x, y, text, hud::Rgba(255, 0, 0, a), scale);
}

void ProgressBar(float fraction, std::uint32_t working) {
  const float alpha = hud::Alpha(working);
  hud::Frame(485, 54, 147, 34, cColor{working});
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  // The pulse peaks at the working alpha, so a nearly full bar still fades with the rest of the
  // display.
  const cColor colour = fraction > 0.9f ? RedPulse(0, alpha, 500) : hud::WithAlpha(kWhite, alpha);
  hud::Bar(hud::kBar, 489, 70, 139, 14, fraction, colour);
}

void MissionPanels(cMission& m, std::uint32_t working, cColor clock) {
  const cColor white = hud::WithAlpha(kWhite, hud::Alpha(working));
  const cColor panel{working};
  // The range test relies on the order of the mission type constants: a type inserted between
  // these two would get this panel as well.
  if (m.type >= kMissionReachDestination && m.type <= kMissionSurvival) {
    hud::Frame(485, 6, 147, 45, panel);
    hud::Quad(hud::kMissionLabels, 489, 10, hud::kMissionLabels.w, hud::kMissionLabels.h, panel);
    if (m.flags & kMfRunning) Text(559, 10, FormatRaceTime(m.clock), clock);
    Text(559, 28, FormatRaceTime(RecordTime()), white);
  }
  if (m.type == kMissionCheckpointRace || m.type == kMissionMultiplayerRace) {
    hud::Frame(476, 6, 156, 117, panel);
    hud::Quad(hud::kRaceLabels, 480, 10, hud::kRaceLabels.w, hud::kRaceLabels.h, panel);
    Text(566, 10, FormatRaceTime(m.clock), clock);
    Text(566, 28, FormatRaceTime(RecordTime()), white);
    Text(582, 46, TempFormat("%02ld/%02ld", long(m.gatesPassedInLap), long(m.checkpointCount)),
         GateColour(m.missedGates, working >> 24));
    // The lap being flown is one more than the laps completed. The limit keeps a finished race of
    // 3 laps at 03/03 instead of 04/03.
    const long lap = std::min<long>(m.racerLaps[0] + 1, m.laps);
    Text(582, 64, TempFormat("%02ld/%02ld", lap, long(m.laps)), white);
    if (m.type == kMissionCheckpointRace) RankingRow(m, working);
    WrongWay(m);
  }
  if (m.type == kMissionDeliver) {
    hud::Frame(485, 54, 147, 21, panel);
    const int n = std::max(0, gMissionDisplay.itemCount);
    // Items stand 16 units apart until the row would grow past 127 units, then they move closer
    // together and may overlap. A single item takes step 0, since n - 1 would divide by zero.
    const float step = n > 1 ? std::min(16.0f, (127.0f - hud::kItem.w) / float(n - 1)) : 0.0f;
    for (int i = 0; i < n; ++i) hud::Quad(hud::kItem, 489 + step * float(i), 58, 13, 13, white);
  }
  if (m.type == kMissionChasing && (m.flags & 0x1000)) {
    // Here barValue is a factor on the marked car's damage share, while the destruction mission
    // below stores the finished fill in it. If several cars carry the mark, the last one in the
    // list counts.
    float damage = 0;
    for (const cGameCell& c : Game.level.cars.cells)
      if (c.flags & 0x200000) damage = c.damage;
    ProgressBar(damage * gMissionDisplay.barValue / kWreckDamage, working);
  }
  if (m.type == kMissionDestruction) ProgressBar(gMissionDisplay.barValue, working);
}

int BoxesTakenHere() {
  const int city = FindCityNumber(Game.currentCity);
  int n = 0;
  // A city number of 0 or below counts nothing, so box slots holding such a value are not taken
  // for boxes of this city.
  for (int b = 0; b < kCollectorBoxes; ++b) n += city > 0 && gPlayerStatus.collectorBoxes[b] == city;
  return n;
}

void MainDisplays(float dt, std::uint32_t working) {
  const float alpha = hud::Alpha(working);
  const cColor white = hud::WithAlpha(kWhite, alpha);
  const cColor panel{working};
  if (gCollectBoxCount > 0) {
    hud::Frame(6, 409, 91, 24, panel);
    Text(47, 412, TempFormat("%02ld/%02ld", long(BoxesTakenHere()), long(gCollectBoxCount)), white);
  }
  if (gCopAlarm != nullptr && gPlayerCarWorld.copAlarm)
    gCopAlarmDisplay = 2.0f;
  else
    gCopAlarmDisplay = std::max(0.0f, gCopAlarmDisplay - dt);
  if (gCopAlarmDisplay > 0.0f)
    hud::Quad(gPlayerCarState.standStillTimer >= 5.0f ? hud::kCopArrest : hud::kCopAlarm, 7, 325, 54, 79, white);
  // Drawn at the same place as the cop picture and after it, so both can be up at once.
  if (gGoalState.anticopTimer > 0.0f) hud::Quad(hud::kAnticop, 7, 325, 54, 79, white);

  // Speed and turbo.
  hud::Frame(475, 364, 157, 107, panel);
  const float speed = gPlayerCarState.speed;
  // The sign of the dot product of velocity and forward direction tells forward from backward
  // flight. A car at rest gives 0 and counts as forward.
  const bool forward = gPlayerCarState.velocity.x * gPlayerCarState.forward.x +
                           gPlayerCarState.velocity.y * gPlayerCarState.forward.y +
                           gPlayerCarState.velocity.z * gPlayerCarState.forward.z >= 0.0f;
  // The forward scale ends at 1.4 times the car's parameter, so reaching that parameter fills
  // about 71 % of the gauge and leaves room for more speed.
  const float top = gPlayerCar.parameters[kPcVmaxForward] * 1.4f, back = gPlayerCar.parameters[kPcVmaxBackward];
  float fraction = 0;
  if (forward)
    fraction = top > 0 ? std::clamp(speed / top, 0.0f, 1.0f) : 0.0f;
  else
    fraction = back > 0 ? std::min(speed / back, 1.0f) : 1.0f;
  const cColor gauge = forward ? white : hud::Rgba(255, 160, 0, alpha);
  // Two bars side by side share one range, the left for the lower half and the right for the
  // upper. A fraction of 0.75 passes 1.5 to the left bar and 0.5 to the right; neither value is
  // clamped here.
  hud::Bar(hud::kGauge, 485, 376, 68, 14, fraction * 2.0f, gauge);
  hud::Bar(hud::Cell{hud::kGauge.x + hud::kGauge.w / 2, hud::kGauge.y, hud::kGauge.w / 2, hud::kGauge.h}, 553, 376,
           68, 14, fraction * 2.0f - 1.0f, gauge);
  hud::Bar(hud::kBar, 485, 404, 137, 10, gPlayerCar.turboFuel / 100.0f, white);
  if (gPlayerCar.state != kCarAntigravOff)
    hud::Quad(hud::kLamp, 600, 440, 16, 16, hud::WithAlpha(kWhite, PingPong(alpha / 2, alpha, 250.0f)));
  // The factor 0.0036 turns millimetres per second into km/h, and 1.2 raises the displayed figure:
  // a speed of 50000 is 180 km/h and shows as 216.
  const long kmh = std::lround(speed * 0.0036f * 1.2f);
  Text(532, 442, TempFormat("%03ld", kmh), white, 1.1f);

  // Damage.
  const float damage = Game.level.playerCell != nullptr ? Game.level.playerCell->damage : 0.0f;
  const float d = std::clamp(damage / kWreckDamage, 0.0f, 1.0f);
  hud::Frame(6, 438, 128, 34, panel);
  hud::Bar(hud::kBar, 10, 454, 120, 14, d, d > 0.9f ? RedPulse(0, alpha, 500) : white);
}

struct MapView {
  float left, top, width, height;
  float centreX, centreY;
  float pixelsPerUnitX, pixelsPerUnitY;  // screen pixels per map unit
  float rotation;                        // of the blips' offsets
  bool rotating;
};

// WorldToMap multiplies world distances by scale and kMapUnits, so dividing the pixel factor by
// both gives pixels per map unit. The axes are kept apart because the level's extents may differ.
// A scale of 0 gives 0 pixels instead of a division by zero, and SmallMapPicture tests for that
// before it divides.
MapView SmallMapView() {
  const cMovingMap& map = Game.level.map;
  MapView v{};
  v.left = map.panel[0], v.top = map.panel[1], v.width = map.panel[2], v.height = map.panel[3];
  v.centreX = map.centre[0], v.centreY = map.centre[1];
  // One world millimetre is pixelFactors[0] pixels on both axes.
  v.pixelsPerUnitX = map.scaleX > 0 ? map.pixelFactors[0] / (kMapUnits * map.scaleX) : 0.0f;
  v.pixelsPerUnitY = map.scaleZ > 0 ? map.pixelFactors[0] / (kMapUnits * map.scaleZ) : 0.0f;
  v.rotating = Game.rotatingMapState != 0;
  // The quarter turn added to the heading brings the flight direction to the top of the panel.
  // DrawMapBlip uses the same sum, negated, for the player's arrow on a fixed map.
  v.rotation = v.rotating ? gCameraMatrix.GetHeading() + kPi / 2 : 0.0f;
  return v;
}

bool HasMap() { return Game.level.map.scaleX > 0 && Game.level.map.scaleZ > 0; }

void SmallMapPicture(const MapView& v, float playerX, float playerY, std::uint32_t working) {
  const float alpha = hud::Alpha(working);
  Element2D* e = g2DStuff.AddQuadUV(&gHudMaterials.movingMap, v.left, v.top, v.width, v.height, 0, 0, 1, 1,
                                    hud::WithAlpha(kWhite, alpha));
  if (e != nullptr && v.pixelsPerUnitX > 0 && v.pixelsPerUnitY > 0) {
    // The texture turns the other way round under the fixed rectangle.
    const float cs = std::cos(v.rotation), sn = std::sin(v.rotation);
    const float ox[4] = {-v.width / 2, v.width / 2, v.width / 2, -v.width / 2};
    const float oy[4] = {-v.height / 2, -v.height / 2, v.height / 2, v.height / 2};
    for (int i = 0; i < 4; ++i) {
      // This is the inverse of the turn DrawMapBlip gives the blips' offsets. Both must change
      // together, or the blips would leave the ground they mark as the map turns.
      const float mx = ox[i] * cs + oy[i] * sn, my = -ox[i] * sn + oy[i] * cs;
      // A corner's pixel offset becomes map units, is added to the player's place and divided by
      // the full map size to give a texture coordinate. Near the level's border it can fall
      // outside 0..1.
      e->u[i] = (playerX + mx / v.pixelsPerUnitX) / kMapUnits;
      e->v[i] = (playerY + my / v.pixelsPerUnitY) / kMapUnits;
    }
  }
  hud::Frame(v.left - 4, v.top - 4, v.width + 8, v.height + 8, cColor{working});
}

void Altitude(const cVector& player, std::uint32_t working) {
  const cLevel& level = Game.level;
  // The level's height scale is 1 / (lower - upper): 98 at the lower limit, 0 at the upper.
  const float t = std::clamp(98.0f * (1.0f + (player.y - level.ini.minHeight) * level.heightScale), 0.0f, 98.0f);
  // Halfway between the limits t is 49 and the marker stands at 69; at the upper limit it stands
  // at 20.
  hud::Quad(hud::kAltitudeMarker, 178, 20 + t, 15, 16, hud::WithAlpha(kWhite, hud::Alpha(working)));
}

// The blips lie over the map picture, whose material comes later in the frame.
void DrawBlips(int mode, float x, float y) {
  // The layer is shared by whatever draws after this, so it is put back once the blips are done.
  const std::int32_t layer = g2DStuff.currentLayer;
  g2DStuff.currentLayer = layer + 1;
  Game.DrawMovingMap(mode, x, y);
  g2DStuff.currentLayer = layer;
}

void MovingMap(const cVector& player, std::uint32_t working, int missionFlags) {
  cMovingMap& map = Game.level.map;
  if (!map.on) {
    map.mode = kMapSmall;
    const MapView v = SmallMapView();
    float px, py;
    WorldToMap(player.x, player.z, px, py);
    // The flag governs just the picture and the altitude marker; the blips below are drawn without
    // it too.
    if (missionFlags & kMfMovingMap) {
      SmallMapPicture(v, px, py, working);
      Altitude(player, working);
    }
    // The clip rectangle is shared 2D state. It is narrowed to the panel so that blips not held at
    // the edge are cut off there, and both switch and rectangle are restored for later drawing.
    const std::int32_t clipping = g2DStuff.clippingOn;
    float saved[4];
    std::copy(g2DStuff.clipRect, g2DStuff.clipRect + 4, saved);
    g2DStuff.clipRect[0] = v.left, g2DStuff.clipRect[1] = v.top;
    g2DStuff.clipRect[2] = v.left + v.width, g2DStuff.clipRect[3] = v.top + v.height;
    g2DStuff.clippingOn = 1;
    DrawBlips(kMapSmall, px, py);
    g2DStuff.clippingOn = clipping;
    std::copy(saved, saved + 4, g2DStuff.clipRect);
  } else {
    map.mode = kMapBig;
    // The big map takes the plain fade colour, so the shield's tint does not reach it.
    const float alpha = hud::Alpha(Game.fadeColour);
    hud::Frame(kBigMapLeft - 4, kBigMapTop - 4, kBigMapSize + 8, kBigMapSize + 8,
               hud::WithAlpha(Game.fadeColour, 0.25f * alpha));
    g2DStuff.AddQuadUV(&gHudMaterials.movingMap, kBigMapLeft, kBigMapTop, kBigMapSize, kBigMapSize, 0, 0, 1, 1,
                       hud::WithAlpha(kWhite, 0.75f * alpha));
    // The origin is 0, 0 because DrawMapBlip places big map blips absolutely and does not read it.
    DrawBlips(kMapBig, 0, 0);
  }
}

void Countdown(const cMission& m) {
  // Countdown 4 shows cell 0, 3 shows cell 1 and so on; the clamp keeps values outside that range
  // on an existing cell.
  const int cell = std::clamp(4 - m.countdown, 0, hud::kCountdownCells - 1);
  const float step = m.countdownStep > 0 ? m.countdownStep : 1.0f;
  // With a step of 1 second the digit starts at its normal size (timer 1) and has grown to three
  // times that at timer 0, while its alpha falls from 255 to 0. A step of 0 or less is replaced by
  // 1, since the alpha divides by it.
  const float grow = (step - m.countdownTimer + 0.5f) * 2.0f;
  const hud::Cell c = hud::Nth(hud::kCountdown, cell);
  const float w = c.w * grow, h = 64.0f * grow;
  hud::Quad(c, 320 - w / 2, 240 - h / 2, w, h, hud::WithAlpha(kWhite, 255.0f * m.countdownTimer / step));
}

}  // namespace

// Works in whole hundredths: 59.996 seconds round to 6000 and give 01:00:00. Zero and negative
// times give 00:00:00.
const char* FormatRaceTime(float seconds) {
  // One rounding of the whole clock, so a carry reaches the seconds and minutes.
  const long total = seconds > 0 ? std::lround(double(seconds) * 100.0) : 0;
  return TempFormat("%02ld:%02ld:%02ld", total / 6000, (total / 100) % 60, total % 100);
}

// X is mirrored and Z is not: the level's minimum corner lands at (kMapUnits, 0). The big map
// branch of DrawMapBlip repeats this formula with its own size, so a change here is needed there
// as well.
void WorldToMap(float worldX, float worldZ, float& mapX, float& mapY) {
  const cLevel& level = Game.level;
  mapX = (1.0f - (worldX - level.navPoints.mapMinimum.x) * level.map.scaleX) * kMapUnits;
  mapY = (worldZ - level.navPoints.mapMinimum.z) * level.map.scaleZ * kMapUnits;
}

// Also ends a cop alarm picture still running down, which would otherwise carry over.
void ResetHeadup() {
  gMissionDisplay = cMissionDisplay();
  gCopAlarmDisplay = 0;
}

void cGame::DrawMapBlip(int kind, int mode, const cVector& position, float originX, float originY,
                        std::uint32_t colour, float size, int clampToEdge, int heightFade) {
  static const hud::Cell kCells[6] = {hud::kBlip,   hud::kBlip,   hud::kNorth,
                                      hud::kCircle, hud::kCircle, hud::kPlayerArrow};
  // The kind is the index into kCells, so the table must keep the order of the blip constants;
  // other values draw nothing.
  if (kind < 0 || kind > kBlipPlayer) return;
  hud::Cell cell = kCells[kind];
  float alpha = hud::Alpha(colour);
  if (heightFade) {
    // The term falls from 1 at the camera's height to 0.75 at a difference of 10000. The size
    // factor therefore runs from 2 down to 1.5 and stays there, and the alpha stops falling at
    // 0.8, so distant heights remain visible.
    const float term = 1.0f - std::abs(gCameraPosition.y - position.y) * 0.000025f;
    size *= 2.0f * std::max(term, 0.75f);
    alpha *= std::max(term, 0.8f);
    if (kind == kBlipDot && position.y < gCameraPosition.y) cell = hud::kBlipBelow;
  }
  const cColor c = hud::WithAlpha(colour, alpha);
  if (mode == kMapBig) {
    const cLevel& l = Game.level;
    const float x = (1.0f - (position.x - l.navPoints.mapMinimum.x) * l.map.scaleX) * kBigMapSize + kBigMapLeft;
    const float y = (position.z - l.navPoints.mapMinimum.z) * l.map.scaleZ * kBigMapSize + kBigMapTop;
    RotatedCell(hud::Material(), cell, x, y, size, size,
                kind == kBlipPlayer ? -(gCameraMatrix.GetHeading() + kPi / 2) : 0.0f, c);
    return;
  }
  const MapView v = SmallMapView();
  // The player sits at the panel's centre whatever position is passed. On a turning map the arrow
  // stays upright, since the map turns instead.
  if (kind == kBlipPlayer) {
    RotatedCell(hud::Material(), cell, v.centreX, v.centreY, size, size, v.rotating ? 0.0f : -(gCameraMatrix.GetHeading() + kPi / 2),
                c);
    return;
  }
  float mx, my;
  WorldToMap(position.x, position.z, mx, my);
  float dx = (mx - originX) * v.pixelsPerUnitX, dy = (my - originY) * v.pixelsPerUnitY;
  if (v.rotating) {
    const float cs = std::cos(v.rotation), sn = std::sin(v.rotation);
    const float rx = dx * cs - dy * sn, ry = dx * sn + dy * cs;
    dx = rx, dy = ry;
  }
  if (clampToEdge) {
    // Both offsets shrink by the same factor, so the blip keeps its direction on the way to the
    // edge. With half sizes of 50, an offset of (100, 20) gets k = 0.5 and becomes (50, 10). The
    // 2.5 holds the blip's centre inside the panel.
    const float hw = v.width / 2 - 2.5f, hh = v.height / 2 - 2.5f;
    float k = 1.0f;
    if (std::abs(dx) > hw) k = std::min(k, hw / std::abs(dx));
    if (std::abs(dy) > hh) k = std::min(k, hh / std::abs(dy));
    dx *= k, dy *= k;
  }
  RotatedCell(hud::Material(), cell, v.centreX + dx, v.centreY + dy, size, size, 0.0f, c);
}

// The arguments x and y are the map position at the centre of the small map. Markers are issued
// from the player's arrow to the north sign, with the mission's own in between.
void cGame::DrawMovingMap(int mode, float x, float y) {
  const float alpha = hud::Alpha(fadeColour);
  const cVector player =
      level.playerCell != nullptr ? level.playerCell->Position() : gPlayerCarState.position;
  DrawMapBlip(kBlipPlayer, mode, player, x, y, hud::WithAlpha(kWhite, alpha).argb, 8, 0, 0);
  if (gExtrasMask & kExtraGPSC) {
    // A dot needs an active body and a cop in the chasing state; the circles during an alarm go to
    // every cop car that has a cell.
    for (const cMissionCop& cop : gCopCars) {
      if (cop.cell == nullptr || cop.body < 0 || !TAMotion_TestFlags(cop.body, kBodyActive) ||
          KI_CopState(cop.record) != kCopChasing)
        continue;
      DrawMapBlip(kBlipDot, mode, cop.cell->Position(), x, y, hud::Rgba(0, 0, 255, alpha).argb, 5, 0, 0);
    }
    if (gCopAlarm != nullptr && gPlayerCarWorld.copAlarm) {
      for (const cMissionCop& cop : gCopCars)
        if (cop.cell != nullptr)
          DrawMapBlip(kBlipCircle, mode, cop.cell->Position(), x, y, hud::Rgba(128, 128, 192, alpha / 4).argb, 24,
                      0, 0);
    }
  }
  if (gMission != nullptr) {
    for (const cMissionSign& s : gMission->signs) {
      if (s.kind != kSignAlarm || s.cell == nullptr) continue;
      // An alarm in state 0 is held at the panel's edge to show the way; in another state it is
      // grey, smaller and vanishes beyond the edge.
      if (s.state == 0)
        DrawMapBlip(kBlipDot, mode, s.cell->Position(), x, y, hud::Rgba(255, 128, 0, alpha).argb, 4, 1, 0);
      else
        DrawMapBlip(kBlipDot, mode, s.cell->Position(), x, y, hud::Rgba(128, 128, 128, alpha).argb, 3, 0, 0);
    }
    // The origin loses its fraction here, so mission markers can sit up to one map unit off the
    // other blips.
    gMission->DrawMapMarkers(mode, int(x), int(y));
  }
  const cMissionArrows& arrows = level.arrows;
  if (arrows.shown)
    DrawMapBlip(kBlipTarget, mode, arrows.target, x, y, hud::WithAlpha(arrows.colour, 0.7f * alpha).argb, 6, 1, 1);
  if (rotatingMapState && mode == kMapSmall) {
    // Map Y grows with world Z, so a point at lower Z lies towards the top of the unturned map.
    // Measured from the camera, it shows a direction and not a place.
    const cVector north{gCameraPosition.x, gCameraPosition.y, gCameraPosition.z - 230000.0f};
    DrawMapBlip(kBlipNorth, mode, north, x, y, hud::Rgba(160, 160, 160, alpha).argb, 10, 1, 0);
  }
}

void cGame::DrawHeadup(float dt) {
  if (gGameState == kGameStateDemoCamera || gGameState == kGameStateAttract || gGameState == kGameStateBenchmark ||
      gGameState == kGameStateEditor)
    return;
  std::uint32_t working = fadeColour;
  // Toggles where the key's count is exactly 1, so higher counts do not switch the map again.
  if (gPlainKeyFrames[KEY_TAB] == 1) rotatingMapState = rotatingMapState ? 0 : 1;
  // Just the working copy is tinted; fadeColour stays as it is, and the map blips read that one.
  if (gGoalState.shieldTimer > 0.0f) working = ShieldTint(fadeColour).argb;
  const cVector player = level.playerCell != nullptr ? level.playerCell->Position() : gPlayerCarState.position;
  // Comes before the mission test, so the height warning also appears without a mission.
  if (level.playerCell != nullptr) HeightIndicator(player);
  cMission* m = gMission;
  if (m == nullptr) return;

  const float alpha = hud::Alpha(working);
  const cColor clock = (m->flags & kMfLastSeconds) ? RedPulse(128, 255, 250, 64, 64) : hud::WithAlpha(kWhite, alpha);
  MissionPanels(*m, working, clock);
  if (m->flags & kMfMainDisplays) MainDisplays(dt, working);
  if (HasMap()) MovingMap(player, working, m->flags);
  m->Draw2D(working);
  if (m->flags & kMfCountdownShown) Countdown(*m);
  if (m->flags & kMfShowContinueText) {
    cFont& font = hud::Font();
    const char* text = GetText(kContinueText);
    font.Print(std::round(320.0f - float(font.GetTextWidth(text)) / 2), 360, text,
               hud::Rgba(255, 255, 0, PingPong(96.0f, 255.0f, 500.0f)), 1.0f);
  }
  if (m->flags & kMfInProgress) Text(10, 10, "STILL IN PROGRESS ...", hud::Rgba(255, 0, 0, alpha), 0.5f);
}
