#pragma once
// The options pages' sliders: one setting (int or float) between a minimum
// and a maximum, dragged with the left mouse button, drawn 208 x 16.
#include <cstdint>

// Styles: 0 left to right; 1 from the centre both ways (the value grows with
// the distance from the centre); 2 from the centre to the side of the sign;
// 3 display only, from the centre.
constexpr std::int32_t kSliderLinear = 0;
constexpr std::int32_t kSliderCentreBoth = 1;
constexpr std::int32_t kSliderCentreSigned = 2;
constexpr std::int32_t kSliderDisplay = 3;

class cMenuSlider {
 public:
  std::uint32_t colour = 0xFFFFFFFFu;  // its alpha is set every frame
  std::int32_t* intSetting = nullptr;
  float* floatSetting = nullptr;
  float fraction = 0.0f;  // the drawn position, 0..1
  float minimum = 0.0f, maximum = 1.0f;
  std::int32_t style = kSliderLinear;
  std::int32_t id = 0;

  void BindInt(std::int32_t* setting, float low, float high, std::int32_t sliderStyle, std::int32_t sliderId);
  void BindFloat(float* setting, float low, float high, std::int32_t sliderStyle, std::int32_t sliderId);
  // Handle and draw one slider at (x, y) of the virtual screen.
  void UpdateInt(int x, int y);
  void UpdateFloat(int x, int y);
  // fraction = (setting - min) / (max - min).
  void SyncFraction();
  // The value for a cursor x relative to the slider, by the style (display-only sliders: the setting).
  float ValueAt(float relativeX) const;
  // 1 when the relative point lies in the grab zone.
  int InGrabZone(float relativeX, float relativeY) const;

 private:
  void Update(int x, int y);
  float Setting() const;
  void Store(float value);
};

// The slider being dragged (-1 none), and the flag set when a drag ends.
extern std::int32_t gMenuDraggedSlider;
extern std::int32_t gMenuSliderReleased;
