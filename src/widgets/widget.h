#pragma once
// The widget kit: flat 2D widgets drawn over the 3D view through the 2D
// layer's screen boxes and driven by the input layer's counters. Widgets are
// plain records owned by their callers; the kit keeps pointers to the live
// ones in creation order, and UpdateWidgets handles and queues them all once
// per frame. Positions are screen pixels, relative to the parent.
//
// A record must be taken out of the list (RemoveWidget, PopWidgets,
// ClearWidgets) before its storage ends.
#include <cstdint>

#include "core/containers.h"

enum WidgetType : std::uint32_t {
  kWidgetLabel = 0,
  kWidgetButton = 1,
  kWidgetToggle = 2,
  kWidgetFrame = 3,
  kWidgetModalMarker = 4,
  kWidgetTitleBar = 5,
  kWidgetHSlider = 6,
  kWidgetIntEdit = 7,
  kWidgetTextEdit = 8,
  kWidgetVSlider = 9,
};

// Button and title bar values.
constexpr std::int32_t kWidgetIdle = 0;
constexpr std::int32_t kWidgetHeld = 1;
constexpr std::int32_t kWidgetReleased = 2;

constexpr int kNumberTextSize = 12;

struct cWidget {
  std::int32_t x, y;  // relative to the parent (absolute without one)
  std::int32_t w, h;
  std::int32_t absoluteX, absoluteY;  // recomputed by UpdateWidgets
  std::uint32_t type;                 // WidgetType
  // Button and title bar: idle, held, released in this frame. Toggle: 0
  // never clicked, then 1 (down) and 2 (up) alternating. Integer field: the
  // number. Text field: the maximum text length.
  std::int32_t value;
  // Button: frames pressed in a row. Toggle: 1 while the switching press is
  // held. Slider: 1 while dragged.
  std::int32_t state;
  float position;  // slider, 0.0 .. 1.0
  cWidget* parent;
  std::int32_t enabled;  // 0: greyed out, ignores the mouse
  // Caption, or the edited text: the caller's buffer, which must hold the
  // maximum length and the NUL; the integer field's own number text.
  char* text;
  char numberText[kNumberTextSize];

  // Alignment 0: the text is centred on x; 1: it starts at x; any other
  // value keeps the record's w and h and centres the text in a grey box.
  static void Label(cWidget* widget, int x, int y, const char* text, int alignment, cWidget* parent);
  static void Button(cWidget* widget, int x, int y, int w, int h, const char* caption, cWidget* parent);
  // Sized to the caption in the built-in font: 4 + its glyph widths by 18.
  static void TextButton(cWidget* widget, int x, int y, const char* caption, cWidget* parent);
  static void ToggleButton(cWidget* widget, int x, int y, const char* caption, cWidget* parent);
  static void IntEdit(cWidget* widget, int x, int y, int w, int h, int number, cWidget* parent);
  static void TextEditBox(cWidget* widget, int x, int y, int w, int h, char* buffer, int maxLength,
                          cWidget* parent);
  // maxLength x 8 + 4 wide (4 when maxLength <= 0), 18 high.
  static void TextEdit(cWidget* widget, int x, int y, char* buffer, int maxLength, cWidget* parent);
  static void TitleBar(cWidget* widget, int x, int y, int w, int h, const char* caption, cWidget* parent);
  static void Frame(cWidget* widget, int x, int y, int w, int h, cWidget* parent);
  static void HSlider(cWidget* widget, int x, int y, int length, int thickness, cWidget* parent);
  static void VSlider(cWidget* widget, int x, int y, int thickness, int length, cWidget* parent);
  // Widgets below the topmost marker are drawn but neither react nor are returned.
  static void ModalMarker(cWidget* widget, cWidget* parent);
};

// ---- kit state (widgets_state.cpp) ----

extern cGrowArray<cWidget*> gWidgets;  // live widgets, in creation order
// The text or integer field that receives typed characters, or null. A
// dialog may set it to give a field the focus.
extern cWidget* gWidgetFocus;
// 1 when a widget used the mouse in this frame: a click on a window must not
// also act on the 3D view.
extern std::int32_t gWidgetMouseTaken;
// 1 when the mouse stands over an enabled widget that reacted to it.
extern std::int32_t gWidgetMouseOver;

// Empties the list and every kit global (between games and tests).
void ResetWidgets();

// ---- the list ----

// Takes the widget out of the list (and the focus off it); its former index,
// or the count when it was not in the list.
int RemoveWidget(cWidget* widget);
// Removes the widgets from the top down to and including the topmost modal
// marker (all of them without one); the new count.
int PopWidgets();
void ClearWidgets();
void WidgetAbsolutePosition(const cWidget* widget, int* x, int* y);

// ---- drawing ----

// A filled box with the text centred in black, and one-pixel edges that
// leave the corners out: light top and left, dark bottom and right.
void DrawBevelBox(int x, int y, int w, int h, const char* text, std::uint32_t fill, std::uint32_t light,
                  std::uint32_t dark);
// A filled box inside a border of b pixels.
void DrawBorderBox(int x, int y, int w, int h, int b, const char* text, std::uint32_t fill,
                   std::uint32_t border);
// Width of a text in the built-in font, as the 2D layer measures it.
int WidgetTextWidth(const char* text);

// One frame of the kit: typing into the focused field, the mouse, drawing.
// The push button or title bar released in this frame, or null.
cWidget* UpdateWidgets();
