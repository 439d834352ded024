// The options pages' sliders.
#include "menu/menu_slider.h"

#include <algorithm>
#include <cmath>

#include "base/input.h"
#include "base/two_d_stuff.h"
#include "core/timer.h"
#include "menu/menu.h"
#include "menu/menu_layer.h"

// Ties a slider to one int or float setting and changes it while the left mouse button drags.
// BindInt or BindFloat comes first and clears the other pointer, so Setting and Store have one
// target. Update ends or starts a drag, stores the value under the cursor for the dragged slider,
// and draws from the fraction. The sliders share gMenuDraggedSlider, so a drag in progress keeps
// the others from starting one; ids must be non-negative and distinct, because -1 means no drag.
std::int32_t gMenuDraggedSlider = -1;
std::int32_t gMenuSliderReleased = 0;

namespace {

constexpr float kWidth = 208.0f, kHeight = 16.0f;
constexpr float kInner = 18.0f;  // where the track starts inside the slider

// The line block of the element atlas.
constexpr float kLineU = 448.0f / 512.0f, kLineV = 448.0f / 512.0f, kLineSize = 63.0f / 512.0f;

void Quad(float x, float y, float w, float h, cColor colour) {
  if (w <= 0.0f || h <= 0.0f) return;
  g2DStuff.AddQuadUV(&gMenu.elementMats[3], x, y, w, h, kLineU, kLineV, kLineSize, kLineSize, colour);
}

}  // namespace

void cMenuSlider::BindInt(std::int32_t* setting, float low, float high, std::int32_t sliderStyle,
                          std::int32_t sliderId) {
  intSetting = setting;
  floatSetting = nullptr;
  minimum = low, maximum = high, style = sliderStyle, id = sliderId;
  SyncFraction();
}

void cMenuSlider::BindFloat(float* setting, float low, float high, std::int32_t sliderStyle,
                            std::int32_t sliderId) {
  floatSetting = setting;
  intSetting = nullptr;
  minimum = low, maximum = high, style = sliderStyle, id = sliderId;
  SyncFraction();
}

float cMenuSlider::Setting() const {
  if (intSetting != nullptr) return float(*intSetting);
  if (floatSetting != nullptr) return *floatSetting;
  return minimum;
}

void cMenuSlider::Store(float value) {
  // Rounds to the nearest whole number, so 2.6 becomes 3. SyncFraction reads the rounded setting
  // back, which makes the bar of an int slider move in steps.
  if (intSetting != nullptr) *intSetting = std::int32_t(std::lround(value));
  else if (floatSetting != nullptr) *floatSetting = value;
}

void cMenuSlider::SyncFraction() {
  const float range = maximum - minimum;
  // Equal limits would divide by zero, so the fraction is then 0.
  fraction = range != 0.0f ? (Setting() - minimum) / range : 0.0f;
}

int cMenuSlider::InGrabZone(float rx, float ry) const {
  if (ry < -1.0f || ry > 15.0f) return 0;
  switch (style) {
    case kSliderLinear: return rx > 18.0f && rx < 194.0f;
    case kSliderCentreBoth:
    case kSliderCentreSigned: return rx > 18.0f && rx < 191.0f;
    default: return 0;
  }
}

float cMenuSlider::ValueAt(float rx) const {
  const float range = maximum - minimum;
  switch (style) {
    case kSliderLinear: return minimum + range * std::clamp((rx - kInner) / 176.0f, 0.0f, 1.0f);
    case kSliderCentreBoth: {
      const float f = std::clamp((rx - kInner) / 173.0f, 0.0f, 1.0f);
      // With limits 0 and 10, either end of the track gives 10 and its middle gives 0.
      return minimum + range * std::fabs(f - 0.5f) * 2.0f;
    }
    case kSliderCentreSigned: {
      const float f = std::clamp((rx - kInner) / 173.0f, 0.0f, 1.0f);
      // The middle gives the minimum and the ends lie half a range to either side: limits 0 and 10
      // give -5 to 5.
      return minimum + range * (f - 0.5f);
    }
    default: return Setting();
  }
}

void cMenuSlider::UpdateInt(int x, int y) { Update(x, y); }
void cMenuSlider::UpdateFloat(int x, int y) { Update(x, y); }

void cMenuSlider::Update(int x, int y) {
  const float rx = float(gMenu.cursorX - x), ry = float(gMenu.cursorY - y);
  const bool held = gMouseButtons[0] != 0;
  if (gMenuDraggedSlider == id && !held) {
    gMenuDraggedSlider = -1;
    gMenuSliderDragging = 0;
    gMenuSliderReleased = 1;
  }
  // Button state 1 is needed to start a drag, while any non-zero state keeps it going.
  if (gMenuDraggedSlider < 0 && gMouseButtons[0] == 1 && !gMenuModal && InGrabZone(rx, ry)) {
    gMenuDraggedSlider = id;
    gMenuSliderDragging = 1;
  }
  if (gMenuDraggedSlider == id) {
    // The grab zone isn't tested again during a drag: the cursor may leave the slider, and ValueAt
    // clamps to the ends of the track.
    Store(ValueAt(rx));
    SyncFraction();
  } else if (style == kSliderDisplay) {
    // A display slider follows its setting every frame. The other styles keep the fraction of the
    // last bind or drag, so a setting changed elsewhere needs a SyncFraction call.
    SyncFraction();
  }

  // The dragged one pulses.
  const int alpha = gMenuDraggedSlider == id ? int(PingPong(128.0f, 255.0f, 250.0f)) : int(colour >> 24);
  const cColor track = MenuAlpha(float(alpha) * 0.35f, colour & 0xFFFFFFu);
  const cColor fill = MenuAlpha(float(alpha) * 0.75f, colour & 0xFFFFFFu);
  cMenuLayerScope on(1);
  Quad(float(x), float(y) + 7.0f, kWidth, 2.0f, track);
  Quad(float(x), float(y), 2.0f, kHeight, track);
  Quad(float(x) + kWidth - 2.0f, float(y), 2.0f, kHeight, track);
  const float f = std::clamp(fraction, -1.0f, 1.0f);
  const float left = float(x) + kInner, centre = left + 88.0f;
  switch (style) {
    case kSliderLinear: Quad(left, float(y) + 4.0f, 176.0f * std::clamp(f, 0.0f, 1.0f), 8.0f, fill); break;
    case kSliderCentreBoth: {
      const float half = 88.0f * std::clamp(f, 0.0f, 1.0f);
      Quad(centre - half, float(y) + 4.0f, 2.0f * half, 8.0f, fill);
      break;
    }
    default: {
      // Signed: style 2's fraction runs -0.5..0.5, the display's -1..1.
      const float g = std::clamp(style == kSliderDisplay ? f : 2.0f * f, -1.0f, 1.0f);
      const float w = 88.0f * std::fabs(g);
      Quad(g < 0.0f ? centre - w : centre, float(y) + 4.0f, w, 8.0f, fill);
      break;
    }
  }
}
