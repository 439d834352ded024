// The level's per-frame motion without physics, and the drawing of its
// dynamic cells with distance culling and detail levels.
#include "world/level_compute.h"

#include <cmath>

#include "base/config.h"
#include "base/game_state.h"
#include "core/timer.h"
#include "engine/camera.h"
#include "engine/e3d_device.h"
#include "media/cd_audio.h"
#include "media/sound_interface.h"
#include "physics/tamotion.h"
#include "world/effect_lists.h"
#include "world/effects.h"
#include "world/game.h"

// Advances the level's visible motion by one frame and then draws its dynamic cells.
// cLevel::compute works from two times: the absolute clock places paths, pans and texture frames,
// while dt adds to rotations, clouds, doves and the weather clocks. Animations works on copies of
// a cell's rotation and position and writes them back once at the end. RenderDynamicObjects then
// compares squared camera distances with gCullDistances and empties the display list, so display
// copies must be added again for each frame. gLevelFrame has to be filled before either step runs.
cLevelFrameInputs gLevelFrame;

namespace {

constexpr float kTwoPi = 6.2831855f;

// The rows the table gives; an eighth dove of a slot mirrors the first across the street.
constexpr float kDoveDirections[8][3] = {
    {-1.0f, 2.0f, 0.0f}, {-1.5f, 2.3f, 0.0f}, {-1.2f, 2.1f, 1.2f},  {1.2f, 2.1f, -1.2f},
    {1.5f, 2.3f, 1.0f},  {1.4f, 2.3f, 1.4f},  {-1.3f, 2.3f, -1.7f}, {1.0f, 2.0f, 0.0f},
};

float DistanceSquared(const float a[3], const cVector& b) {
  const float dx = a[0] - b.x, dy = a[1] - b.y, dz = a[2] - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Hidden wins over unlimited view, and a cell exactly at the limit is out. The limit must be given
// squared, as no root is taken.
bool InView(const cGameCell& cell, float viewSq) {
  if (cell.flags & kCellHidden) return false;
  if (cell.flags & kCellUnlimitedView) return true;
  return DistanceSquared(cell.node.centre, gCameraMatrix.t) < viewSq;
}

void Draw(E3D_node* node) { E3D_draw_object(node, gE3DRenderFlags); }

void DrawList(cGameCellList& list, float viewSq) {
  for (int i = 0; i < list.cells.count; ++i)
    if (InView(list.cells[i], viewSq)) Draw(&list.cells[i].node);
}

// Walking keyframes from the second on, the one whose running sum of times
// passes the clock, and the fraction of the way to it; false beyond the last
// or with fewer than two.
template <class Key, class TimeOf>
bool FindKeyframe(const cGrowArray<Key>& keys, float clock, TimeOf timeOf, int* k, float* f) {
  // A key's time is the span from the key before it, so the first key's time is not read. With
  // times 0, 10, 20 and clock 15, the second span ends at 30, giving k = 2 and f = (15 - 10) / 20
  // = 0.25. When the result is false, k and f are left unset and must not be used.
  if (keys.count < 2) return false;
  float sum = 0.0f;
  for (int i = 1; i < keys.count; ++i) {
    const float span = timeOf(keys[i]);
    if (sum + span > clock) {
      *k = i;
      *f = span > 0.0f ? (clock - sum) / span : 1.0f;
      return true;
    }
    sum += span;
  }
  return false;
}

std::uint32_t LerpColour(std::uint32_t a, std::uint32_t b, float f) {
  std::uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
    out |= std::uint32_t(std::lround(ca + f * (cb - ca))) << shift;
  }
  return out;
}

std::int32_t LerpInt(std::int32_t a, std::int32_t b, float f) {
  return a + std::int32_t(std::lround(float(b - a) * f));
}

void Weather(cLevelWeather& w, float dt) {
  int k;
  float f;
  // The clock is read before it advances, so the first frame samples the starting time. Once the
  // keys run out, the fog values stay as the last blend left them.
  const float fogClock = w.fogClock;
  w.fogClock += dt;
  if (FindKeyframe(w.fogKeys, fogClock, [](const cFogKey& key) { return key.fogTime; }, &k, &f)) {
    const cFogKey &a = w.fogKeys[k - 1], &b = w.fogKeys[k];
    w.fog.fogColor = LerpColour(a.fogColor, b.fogColor, f);
    w.fog.fogBegin = LerpInt(a.fogBegin, b.fogBegin, f);
    w.fog.fogEnd = LerpInt(a.fogEnd, b.fogEnd, f);
  }
  // Cloud fog walks the same keys as the fog but with its own clock and its own spans, so the two
  // can be between different keys at the same moment.
  const float cloudClock = w.cloudFogClock;
  w.cloudFogClock += dt;
  if (FindKeyframe(w.fogKeys, cloudClock, [](const cFogKey& key) { return key.cloudFogTime; }, &k, &f)) {
    const cFogKey &a = w.fogKeys[k - 1], &b = w.fogKeys[k];
    w.fog.cloudFogColor = LerpColour(a.cloudFogColor, b.cloudFogColor, f);
    w.fog.cloudFogBegin = LerpInt(a.cloudFogBegin, b.cloudFogBegin, f);
    w.fog.cloudFogEnd = LerpInt(a.cloudFogEnd, b.cloudFogEnd, f);
  }
  const float rainClock = w.rainClock;
  w.rainClock += dt;
  if (FindKeyframe(w.rainKeys, rainClock, [](const cRainKey& key) { return key.time; }, &k, &f))
    w.rain.density = LerpInt(w.rainKeys[k - 1].density, w.rainKeys[k].density, f);
}

void TextureAnimations(cMaterialTables& m, float t) {
  for (int i = 0; i < m.textureAnimationCount; ++i) {
    cTextureAnimation& a = m.textureAnimations[i];
    // A total time of zero would make the fmod below return NaN, so such an entry keeps its
    // present texture.
    if (a.frames.count == 0 || a.material == nullptr || a.totalTime <= 0.0f) continue;
    const float s = std::fmod(t, a.totalTime);
    float sum = 0.0f;
    for (int f = 0; f < a.frames.count; ++f) {
      sum += a.frames[f].time;
      // With frame times 0.2 and 0.3, a total of 0.5 and t = 1.3, s is 0.3. The sums are 0.2 and
      // 0.5, so the second frame is chosen.
      if (sum > s) {
        a.material->stage_textures[a.stage == kExchangeStageFilter ? 3 : 0] = a.frames[f].texture;
        break;
      }
    }
  }
  for (int i = 0; i < m.textureScrollingCount; ++i) {
    cTextureScrolling& s = m.textureScrollings[i];
    // Only the fraction is kept, with the sign of the speed, so offsets stay between -1 and 1
    // however long the clock runs. X sits at the stage's index and Y four places later.
    s.offsets[0] = std::fmod(t * s.DiffuseScrollX, 1.0f);
    s.offsets[4] = std::fmod(t * s.DiffuseScrollY, 1.0f);
    s.offsets[3] = std::fmod(t * s.FilterScrollX, 1.0f);
    s.offsets[7] = std::fmod(t * s.FilterScrollY, 1.0f);
  }
}

void Dove(cLevel& level, cLevelAnimation& slot, int k, cGameCell& cell, cMatrix& R, cVector& p, float dt,
          float t) {
  // The camera distance matters only while the dove sits. Once the flag is set, it flies on until
  // the far limit below clears it.
  if (!(cell.flags & kCellDoveFlying)) {
    const cVector d = p.Minus(gCameraMatrix.t);
    if (d.x * d.x + d.y * d.y + d.z * d.z >= slot.doveStartleDistanceSquared) return;
    cell.flags |= kCellDoveFlying;
  }
  const cVector dir = DoveDirection(k);
  // The directions are not unit vectors, so their length scales the speed: (-1, 2, 0) is about
  // 2.24 long and gives roughly 11,200 mm per second.
  cVector step = dir.Times(5000.0f * dt);
  const cVector fromStart = p.Minus(cell.startMatrix.t);
  const float L = std::sqrt(fromStart.x * fromStart.x + fromStart.y * fromStart.y + fromStart.z * fromStart.z);
  // The take-off boost fades from a quarter extra at the start to nothing at 4000 mm; at 2000 mm
  // the step is 1.125 times its plain length.
  if (L < 4000.0f) {
    const float f = (4000.0f - L) * 0.00025f;
    step = step.Plus(step.Times(f * 0.25f));
  } else if (L <= 250000.0f) {
    // The climb shrinks with distance while the horizontal speed stays, so the flight levels out.
    // The factor is 1 at 4000 mm, which joins the first phase without a jump, and 0.1 at 40,000
    // mm.
    step.y = step.y * 4000.0f / L;
  } else {
    // Past 250,000 mm the dove is back at its start and sits again. The translation in R is
    // cleared because the position travels separately in p.
    cell.flags &= ~kCellDoveFlying;
    R = cell.startMatrix;
    R.t = gZeroVector;
    p = cell.startMatrix.t;
    return;
  }
  p = p.Plus(step);
  if (slot.doveFrameCount > 0) {
    // The remainder takes the sign of the dividend, so a negative frame is lifted by the count
    // before it is used as an index: with 4 frames, -1 becomes 3.
    const long frame = std::lround(t * slot.Speed) % slot.doveFrameCount;
    const int index = slot.doveFrames[frame < 0 ? frame + slot.doveFrameCount : frame];
    if (index >= 0 && index < level.miscTemplates.cells.count) {
      const E3D_node& from = level.miscTemplates.cells[index].node;
      cell.node.batches = from.batches;
    }
  }
  cMatrix facing;
  facing.SetDirection(step);
  R.SetYawOf(facing);
}

void Animations(cLevel& level, float dt, float t) {
  for (int s = 0; s < level.animations.count; ++s) {
    cLevelAnimation& slot = level.animations.slots[s];
    if (!(slot.flags & kAnimationInUse)) continue;
    // The timer belongs to the slot, so its cells blink together. It restarts at the full on or
    // off time, with at most one switch per call.
    if (slot.flags & kAnimationBlink) {
      slot.blinkTimer -= dt;
      if (slot.blinkTimer < 0.0f) {
        slot.blinkState = slot.blinkState ? 0 : 1;
        slot.blinkTimer = slot.blinkState ? slot.blinkOnTime : slot.blinkOffTime;
      }
    }
    for (int k = 0; k < slot.cells.count; ++k) {
      cGameCell& cell = *slot.cells[k];
      const cMatrix before = cell.GetRotation();
      cMatrix R = before;
      cVector p = cell.Position();
      bool turned = false;
      // Path, pan and rotation exclude each other in this order, so a slot with several of these
      // flags follows the first that applies. Blink and doves combine with any of them.
      if ((slot.flags & kAnimationPath) && slot.path != nullptr) {
        const float distance = slot.path->speed * slot.Speed * 100.0f * (t + slot.PathOffsetSeconds);
        cVector at = p;
        slot.path->GetTransformAt(distance, &at, &R);
        // The body gets the velocity that covers this frame's move, so it must be worked out
        // before p is overwritten. The dt test keeps the division from zero.
        if (cell.body != -1 && cell.body != TAMOTION_NO_BODY && dt > 0.0f)
          TAMotion_SetVelocity(cell.body, at.Minus(p).Times(1.0f / dt));
        p = at;
      } else if (slot.flags & kAnimationRotationPan) {
        // The sine is mapped to 0 to 1, so a pan starts halfway between its angles, reaches the
        // end at a quarter period and the start at three quarters.
        const float phase = std::fmod(t * slot.Speed, kTwoPi);
        const float sv = (std::sin(phase) + 1.0f) * 0.5f;
        cMatrix pan;
        pan.SetRotationXYZ(PanAngle(slot.panStart[0], slot.panEnd[0], sv),
                           PanAngle(slot.panStart[1], slot.panEnd[1], sv),
                           PanAngle(slot.panStart[2], slot.panEnd[2], sv));
        // The pan is applied to the start matrix, not to the current rotation, so no error builds
        // up from frame to frame.
        R.SetProduct(cell.startMatrix, pan);
        turned = true;
      } else if (slot.flags & kAnimationRotation) {
        // RotateX/Y/Z apply on the left, so X first gives Rz Ry Rx R.
        if (slot.rotationSpeed[0] != 0.0f) R.RotateX(dt * slot.rotationSpeed[0]);
        if (slot.rotationSpeed[1] != 0.0f) R.RotateY(dt * slot.rotationSpeed[1]);
        if (slot.rotationSpeed[2] != 0.0f) R.RotateZ(dt * slot.rotationSpeed[2]);
        turned = true;
      }
      if (turned && cell.body != -1 && cell.body != TAMOTION_NO_BODY && dt > 0.0f)
        TAMotion_SetAngularVelocity(cell.body, AngularVelocity(before, R, dt));
      // The hidden flag is rewritten every frame here, so setting it elsewhere on a blinking cell
      // does not last.
      if (slot.flags & kAnimationBlink) {
        if (slot.blinkState)
          cell.flags &= ~kCellHidden;
        else
          cell.flags |= kCellHidden;
      }
      if (slot.flags & kAnimationDoves) Dove(level, slot, k, cell, R, p, dt, t);
      cell.SetRotation(R);
      cell.SetPosition(p.x, p.y, p.z);
    }
  }
}

}  // namespace

cVector DoveDirection(int k) {
  // The double remainder keeps the row within 0 to 7 for negative k too: 9 gives row 1 and -1
  // gives row 7.
  const float* d = kDoveDirections[((k % 8) + 8) % 8];
  return {d[0], d[1], d[2]};
}

cVector AngularVelocity(const cMatrix& before, const cMatrix& after, float dt) {
  // W = (after - before) before^T is skew for a small turn; its axial vector
  // is the average of the two off-diagonal pairs.
  float w[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      float sum = 0.0f;
      for (int i = 0; i < 3; ++i) sum += (after.m[3 * r + i] - before.m[3 * r + i]) * before.m[3 * c + i];
      w[3 * r + c] = sum;
    }
  // dt must not be zero; the callers above check it. If w[3] is 0.01 and w[1] is -0.01 with dt =
  // 0.01, the z part is 0.02 x 50 = 1 radian per second.
  const float inv = 0.5f / dt;
  return {(w[7] - w[5]) * inv, (w[2] - w[6]) * inv, (w[3] - w[1]) * inv};
}

float PanAngle(float start, float end, float s) {
  float d = end - start;
  // A negative difference gets one full turn, so the pan runs upward from start. From 6.0 to 0.5
  // it covers about 0.78 and ends near 6.78, the same angle as 0.5.
  if (d < 0.0f) d += kTwoPi;
  return start + s * d;
}

int cLevel::compute(float dt) {
  const float t = timer.GetTime();
  // The sky box follows the camera in x and z only and keeps its own height.
  if (skyBox.typeRecord != nullptr) {
    skyBox.node.centre[0] = gCameraMatrix.t.x;
    skyBox.node.centre[2] = gCameraMatrix.t.z;
  }
  for (int i = 0; i < clouds.cells.count; ++i) {
    cGameCell& c = clouds.cells[i];
    if (c.typeRecord == nullptr) continue;
    const float wrap = c.typeRecord->cloudTextureSize * 10.0f;
    if (wrap <= 0.0f) continue;
    // With cloudTextureSize 1000 the wrap is 10,000, so a cloud moved to 10,050 continues at 50. A
    // zero wrap was skipped above because fmod would return NaN.
    c.node.centre[0] = std::fmod(c.node.centre[0] + dt * c.typeRecord->cloudSpeedX, wrap);
    c.node.centre[2] = std::fmod(c.node.centre[2] + dt * c.typeRecord->cloudSpeedZ, wrap);
  }
  TextureAnimations(materials, t);
  if (gGameState != kGameStateEditor) Animations(*this, dt, t);
  gEffects.UpdateSparks(dt);
  if (gLevelFrame.gameSteer) Weather(weather, dt);
  gEffects.Update(dt);
  if (gLevelFrame.gameSteer) {
    const int n = gLevelFrame.trailCarCount < kMaxTrailCars ? gLevelFrame.trailCarCount : kMaxTrailCars;
    // Car i keeps trail i, so an empty entry is passed over without shifting the others. Both
    // array sizes bound the loop.
    for (int i = 0; i < n && i < kMaxTrails; ++i) {
      if (gLevelFrame.trailCars[i] == nullptr) continue;
      cMatrix m = gLevelFrame.trailCars[i]->GetMatrix();
      m.t.y -= 250.0f;
      gTrails.trails[i].Update(dt, m);
    }
  }
  gSoundInterface.Update3DSounds(dt);
  if (carriedCell != nullptr && playerCell != nullptr) {
    const cMatrix r = playerCell->GetRotation();
    carriedCell->SetRotation(r);
    const cVector p = playerCell->Position().Plus(r.TransformVector(carriedOffset.x, carriedOffset.y, carriedOffset.z));
    carriedCell->SetPosition(p.x, p.y, p.z);
  }
  // Rain comes after Weather, so it uses the density blended in this frame.
  return UpdateRain(dt, weather.rain.density, Game.frameCounter == 0 ? 1 : 0);
}

void cLevel::RenderDynamicObjects(float dt) {
  const CullDistances& view = gCullDistances;
  if (gLevelFrame.playerViewFollowsCamera && playerCell != nullptr) {
    if (gLevelFrame.playerInsideView)
      playerCell->flags |= kCellHidden;
    else
      playerCell->flags &= ~kCellHidden;
  }
  DrawList(cells, view.miscSq);
  for (cGameCellList* list : gLevelFrame.missionCells)
    if (list != nullptr) DrawList(*list, view.miscSq);
  if (gLevelFrame.markerSetting != 0 && gLevelFrame.missionShowsMarkers && gLevelFrame.missionMarkers != nullptr) {
    cGameCellList& markers = *gLevelFrame.missionMarkers;
    const int n = markers.cells.count;
    for (int i = 0; i < kMarkersShown && n > 0; ++i) {
      // The window is centred on the current marker and wraps round the list. With 100 markers,
      // index 5 and i = 0, this gives -19, which the next line turns into 81.
      int at = (gLevelFrame.missionMarkerIndex - kMarkersShown / 2 + i) % n;
      if (at < 0) at += n;
      cGameCell& cell = markers.cells[at];
      if (gLevelFrame.markerSetting == 2 && (cell.flags & kCellMarkerLeftOut)) continue;
      if (InView(cell, view.miscSq)) Draw(&cell.node);
    }
  }
  for (int i = 0; i < cars.cells.count; ++i) {
    cCarCell& car = cars.cells[i];
    if (car.flags & kCellHidden) continue;
    const float d = DistanceSquared(car.node.centre, gCameraMatrix.t);
    if (d >= view.carSq) continue;
    E3D_node* node = &car.node;
    // The farther threshold is tested first; a car without the second detail model falls through
    // to the first one.
    if ((car.flags & kCellDetail2) && d > view.carNearSq) {
      node = &car.detail2;
    } else if ((car.flags & kCellDetail1) && d > view.carNearestSq) {
      node = &car.detail1;
    }
    // The detail node is given the main node's place and rotation just before drawing, so only the
    // main node has to be kept current.
    if (node != &car.node) {
      for (int k = 0; k < 3; ++k) node->centre[k] = car.node.centre[k];
      for (int k = 0; k < 9; ++k) node->rotation[k] = car.node.rotation[k];
    }
    Draw(node);
  }
  // Time in 256ths of a second, so animSpeed counts frames per second: dt = 0.04 gives 10, and at
  // speed 10 the position advances 100/256 of a frame.
  const int e = int(std::lround(dt * 256.0f));
  for (int i = 0; i < people.cells.count; ++i) {
    cManCell& man = people.cells[i];
    if (man.flags & kCellHidden) continue;
    if (DistanceSquared(man.node.centre, gCameraMatrix.t) >= view.manSq) continue;
    if (man.frameCount256 < 256) continue;
    int frame = man.framePosition256 / 256;
    const int frames = man.frameCount256 / 256;
    if (frame < 0 || frame >= frames) frame = 0;
    if (man.frames[frame] != nullptr) man.node.batches = man.frames[frame]->batches;
    Draw(&man.node);
    const int speed = man.typeRecord != nullptr ? man.typeRecord->animSpeed : 1;
    // Only people that are drawn get this far, so the walk of hidden or distant ones stands still.
    // A negative speed takes the position below zero, where the check above shows frame 0.
    man.framePosition256 += e * speed;
    // Holding steps back one whole frame: a count of 1024 gives 768, which is frame 3, the last of
    // four.
    if (man.framePosition256 >= man.frameCount256)
      man.framePosition256 = (man.flags & kCellHoldLastFrame) ? man.frameCount256 - 256 : 0;
  }
  for (int i = 0; i < displayList.cells.count; ++i)
    if (!(displayList.cells[i].flags & kCellHidden)) Draw(&displayList.cells[i].node);
  // Only the count is reset; the storage stays, so the nodes just passed to Draw remain in place
  // until new copies overwrite them.
  displayList.cells.count = 0;
  for (int i = 0; i < debris.cells.count; ++i)
    if (!(debris.cells[i].flags & kCellHidden)) Draw(&debris.cells[i].node);
}

void cLevel::AddDisplayObject(const cGameCell& cell, std::intptr_t pointer, std::int32_t value,
                              const cMatrix& matrix) {
  // A full display list drops the object silently for this frame.
  cGameCell* copy = displayList.cells.PushBlank();
  if (copy == nullptr) return;
  *copy = cell;
  // These follow the whole-cell copy because it would overwrite them. The copy also brings the
  // flags, so a hidden cell gives a hidden copy.
  copy->slotValue = pointer;
  copy->displayValue = value;
  copy->SetMatrix(matrix);
}

void cLevel::ResetDynamicObjects() {
  displayList.cells.count = 0;
  debris.cells.count = 0;
  gEffects.ClearParticles();
  for (cTrail& trail : gTrails.trails) trail.Reset();
  ClearRingFlashes();
  ClearBoxMarkers();
}
