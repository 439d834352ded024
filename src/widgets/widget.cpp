// The widget records, the list, and UpdateWidgets: keyboard into the focused
// field, the Shift step-aside, slider and title-bar drags, the mouse walk
// from the top down to the first modal marker, then drawing from the bottom
// up so that later widgets lie on top.
#include "widgets/widget.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/config.h"
#include "base/game_state.h"
#include "base/input.h"
#include "base/two_d_stuff.h"
#include "core/crt.h"
#include "core/timer.h"
#include "widgets/widgets_state.h"

namespace {

constexpr std::uint32_t kFill = 0xFFA0A0A0u;
constexpr std::uint32_t kPressedFill = 0xFF505050u;
constexpr std::uint32_t kFocusedFill = 0xFFA06060u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kDisabledFill = 0xFF7A7A7Au;
constexpr std::uint32_t kDisabledLight = 0xFFB4B4B4u;
constexpr std::uint32_t kDisabledDark = 0xFF404040u;

// The characters a text field types, each from the key of the same index in
// the key table: letters by German position, then ß Ä Ö Ü, digits and space.
// Windows-1252 bytes, one per key.
constexpr char kTypedCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xDF\xC4\xD6\xDC"
    "0123456789 ";
// The ending NUL is left out: 41 characters for the keys 0 to 40. A character added without its
// key would shift all that follow.
static_assert(sizeof kTypedCharacters - 1 == KEY_SPACE + 1);
static_assert(KEY_SZ == 26 && KEY_UE == 29 && KEY_0 == 30 && KEY_9 == 39);

// Digits are taken while the number stays within eight digits.
constexpr std::int32_t kIntEditDigitLimit = 9999999;

// A fresh press: the counter reads 1; taking it writes 2 for later readers.
bool TakePress(std::int32_t& counter) {
  if (counter != 1) return false;
  counter = 2;
  return true;
}

void Fill(cWidget* w, std::uint32_t type, int x, int y, int width, int height, const char* text,
          cWidget* parent) {
  // Shared by the record builders. The kit keeps pointers to the record, its text and its parent,
  // so these must stay in place until RemoveWidget. The record must not be in the list already, or
  // it would be handled and drawn twice.
  w->x = x, w->y = y, w->w = width, w->h = height;
  w->type = type;
  w->value = 0;
  w->state = 0;
  w->position = 0.0f;
  w->parent = parent;
  w->enabled = 1;
  w->text = const_cast<char*>(text);  // captions are only read
  w->absoluteX = w->absoluteY = 0;
  WidgetAbsolutePosition(w, &w->absoluteX, &w->absoluteY);
  gWidgets.Push(w);
}

bool Inside(const cWidget& w) {
  // The edges themselves don't count: a box at 0 with width 10 takes 1 to 9. A label without
  // height is therefore never hit.
  return w.absoluteX < gMouseX && gMouseX < w.absoluteX + w.w && w.absoluteY < gMouseY &&
         gMouseY < w.absoluteY + w.h;
}

bool IsSlider(const cWidget& w) { return w.type == kWidgetHSlider || w.type == kWidgetVSlider; }

// The text of a field, read no further than its maximum length.
int FieldLength(const cWidget& w) {
  // In a text field, value holds the maximum length, not a number.
  if (w.text == nullptr || w.value <= 0) return 0;
  return int(strnlen(w.text, std::size_t(w.value)));
}

// INT_MIN has no positive counterpart, and negating it would overflow.
std::int32_t Negated(std::int32_t v) { return v == INT_MIN ? INT_MAX : -v; }

void TypeIntoNumber(cWidget& w) {
  for (int digit = 0; digit <= 9; ++digit) {
    if (!TakePress(gKeyFrames[KEY_0 + digit])) continue;
    // The digit goes on away from zero: -12 and a 3 give -120 - 3 = -123. The limit is checked
    // before multiplying, so the product fits the integer.
    if (w.value > -kIntEditDigitLimit && w.value < kIntEditDigitLimit)
      w.value = w.value * 10 < 0 ? w.value * 10 - digit : w.value * 10 + digit;
  }
  if (TakePress(gKeyFrames[KEY_NUMSUB])) w.value = Negated(w.value);
  if (TakePress(gKeyFrames[KEY_NUMADD]) && w.value < 0) w.value = Negated(w.value);
  // Division rounds towards zero, so this drops the last digit for both signs: -123 becomes -12.
  if (TakePress(gKeyFrames[KEY_BACK])) w.value /= 10;
}

void TypeIntoText(cWidget& w) {
  if (w.text == nullptr) return;
  int length = FieldLength(w);
  // Characters beyond the maximum length are dropped. The NUL goes behind the last character, so
  // the buffer needs one byte more than that length.
  auto append = [&](char c) {
    if (length >= w.value) return;
    w.text[length++] = c;
    w.text[length] = '\0';
  };
  // Several keys pressed in one frame are added in table order, not in the order they were struck.
  for (int key = 0; key < int(sizeof kTypedCharacters) - 1; ++key)
    if (TakePress(gKeyFrames[key])) append(kTypedCharacters[key]);
  // These two presses are not marked as used.
  if (gKeyFrames[KEY_PERIOD] == 1) append('.');
  if (gKeyFrames[KEY_MINUS] == 1) append('-');
  if (TakePress(gKeyFrames[KEY_BACK]) && length > 0) w.text[--length] = '\0';
}

void HandleKeyboard() {
  // The search ends at the topmost modal marker, so a focused field beneath a modal dialog gets no
  // keys.
  for (int i = gWidgets.count - 1; i >= 0; --i) {
    cWidget& w = *gWidgets[i];
    if (w.type == kWidgetModalMarker) break;
    if (&w != gWidgetFocus) continue;
    // Claims the mouse for this frame, so the click that ends the editing doesn't also press
    // another widget.
    gWidgetMouseTaken = 1;
    if (w.type == kWidgetIntEdit)
      TypeIntoNumber(w);
    else if (w.type == kWidgetTextEdit)
      TypeIntoText(w);
    bool ends = false;
    // A held key counts too, not just a fresh press; writing 2 keeps others from reading it as
    // new.
    if (gKeyFrames[KEY_ENTER] != 0) gKeyFrames[KEY_ENTER] = 2, ends = true;
    if (gKeyFrames[KEY_NUMENTER] != 0) gKeyFrames[KEY_NUMENTER] = 2, ends = true;
    if (gMouseButtons[0] == 1) ends = true;
    if (ends) gWidgetFocus = nullptr;
    return;
  }
}

// While left Shift is held the user steers the view with the mouse: the kit
// does nothing, and the cursor comes back where it was when Shift is let go.
bool SteppedAside() {
  WidgetsState& s = gWidgetsState;
  if (gKeyFrames[KEY_LSHIFT] != 0) {
    // Stored only in the first frame of the hold, as later frames would save a cursor the view has
    // already moved.
    if (!s.cursorStored) s.cursorStored = 1, s.storedX = gMouseX, s.storedY = gMouseY;
    return true;
  }
  if (s.cursorStored) {
    gMouseX = s.storedX, gMouseY = s.storedY;
    s.cursorStored = 0;
  }
  return false;
}

void MoveTitleBars() {
  for (int i = gWidgets.count - 1; i >= 0; --i) {
    cWidget& w = *gWidgets[i];
    if (w.type == kWidgetModalMarker) break;
    // The held value comes from HandleMouse in an earlier frame, so a drag starts one frame after
    // the press.
    if (w.type != kWidgetTitleBar || w.value != kWidgetHeld) continue;
    // The bar stays wholly on the screen; one wider than the screen is pinned at 0. Its children
    // follow, because their positions are summed along the parents.
    w.x = std::clamp(w.x + gMouseDX, 0, std::max(0, gScreenWidth - w.w));
    w.y = std::clamp(w.y + gMouseDY, 0, std::max(0, gScreenHeight - w.h));
    gWidgetMouseTaken = 1;
  }
}

// Knob travel in pixels; 0 for a slider as long as it is thick.
int SliderRange(const cWidget& w) {
  // The knob is a square inside the one-pixel border: a horizontal slider of 100 x 18 has 98 - 16
  // = 82 pixels of travel.
  return w.type == kWidgetHSlider ? (w.w - 2) - (w.h - 2) : (w.h - 2) - (w.w - 2);
}

// A push button is clicked by a press that starts on it and ends on it; a
// title bar reports its release wherever the drag ends.
void HandleButton(cWidget& w, bool inside, bool dragging) {
  if (!gWidgetMouseTaken && inside) gWidgetMouseOver = 1;
  // While a slider is dragged, buttons are reset, so letting go over one doesn't click it.
  if (dragging) {
    w.value = kWidgetIdle, w.state = 0;
  } else if (gMouseButtons[0] != 0) {
    // Moving onto a button with the mouse already down doesn't press it: the press must be fresh
    // or the button already held. A title bar being dragged skips this branch, since MoveTitleBars
    // has taken the mouse, and stays held.
    if (!gWidgetMouseTaken && inside && (gMouseButtons[0] == 1 || w.value == kWidgetHeld)) {
      w.value = kWidgetHeld;
      ++w.state;
      gWidgetMouseTaken = 1;
      gWidgetFocus = nullptr;
    } else if (w.value == kWidgetReleased) {
      w.value = kWidgetIdle;  // a release counts in its own frame only
    }
  } else {
    if (w.value == kWidgetHeld) {
      // The released value is what UpdateWidgets looks for to report a click. Letting go outside a
      // push button cancels it.
      w.value = inside || w.type == kWidgetTitleBar ? kWidgetReleased : kWidgetIdle;
      gWidgetMouseTaken = 1;  // the press was the kit's
    } else {
      w.value = kWidgetIdle;
    }
    w.state = 0;
  }
}

void HandleToggle(cWidget& w, bool inside, bool dragging) {
  if (gWidgetMouseTaken || !inside) return;
  gWidgetMouseOver = 1;
  if (dragging) return;
  // State locks the toggle while the mouse stays down, so one press flips it once. The value goes
  // from 0 to 1, then alternates between 2 and 1.
  if (gMouseButtons[0] != 0 && w.state == 0) {
    w.value = w.value == 1 ? 2 : 1;
    w.state = 1;
    gWidgetMouseTaken = 1;
    gWidgetFocus = nullptr;
  } else if (gMouseButtons[0] == 0) {
    w.state = 0;
  }
}

void HandleSlider(cWidget& w, bool inside, bool dragging) {
  if (!gWidgetMouseTaken && inside) {
    gWidgetMouseOver = 1;
    // A slider can't be grabbed while another one is being dragged.
    if (gMouseButtons[0] != 0 && !dragging) gWidgetMouseTaken = 1, w.state = 1;
  }
  // From here on the cursor may be outside: a grabbed slider follows it until the button is let
  // go.
  if (w.state == 0) return;
  if (gMouseButtons[0] == 0) w.state = 0;  // the knob still follows in this frame
  const int range = SliderRange(w);
  if (range <= 0) {
    w.position = 0.0f;
  } else if (w.type == kWidgetHSlider) {
    // Puts the knob's middle under the cursor: at 50 on a 100 x 18 slider this is (50 - 8 - 1) /
    // 82 = 0.5. Values outside 0 to 1 are cut when the slider is drawn.
    w.position = (float(gMouseX - w.absoluteX) - float(w.h - 2) * 0.5f - 1.0f) / float(range);
  } else {
    w.position = (float(gMouseY - w.absoluteY) - float(w.w - 2) * 0.5f - 1.0f) / float(range);
  }
  gWidgetFocus = nullptr;
}

void HandleMouse(bool dragging) {
  // The list runs from bottom to top, so the walk starts with the last widget pushed. The first
  // one to take the mouse shuts out those beneath it.
  for (int i = gWidgets.count - 1; i >= 0; --i) {
    cWidget& w = *gWidgets[i];
    if (w.type == kWidgetModalMarker) break;
    // Computed after MoveTitleBars, so the children of a dragged bar are tested at their new
    // place.
    w.absoluteX = w.absoluteY = 0;
    WidgetAbsolutePosition(&w, &w.absoluteX, &w.absoluteY);
    // A disabled widget neither takes nor blocks the mouse; widgets beneath it still react.
    if (!w.enabled) continue;
    const bool inside = Inside(w);
    switch (w.type) {
      case kWidgetButton:
      case kWidgetTitleBar:
        HandleButton(w, inside, dragging);
        break;
      case kWidgetToggle:
        HandleToggle(w, inside, dragging);
        break;
      case kWidgetHSlider:
      case kWidgetVSlider:
        HandleSlider(w, inside, dragging);
        break;
      case kWidgetIntEdit:
      case kWidgetTextEdit:
        if (!gWidgetMouseTaken && inside) {
          gWidgetMouseOver = 1;
          if (gMouseButtons[0] != 0 && !dragging) gWidgetMouseTaken = 1, gWidgetFocus = &w;
        }
        break;
      default:  // label, frame
        // A frame or label marks the mouse as over the kit but doesn't take the click.
        if (!gWidgetMouseTaken && inside) gWidgetMouseOver = 1;
        break;
    }
  }
}

void DrawSlider(cWidget& w) {
  DrawBevelBox(w.absoluteX, w.absoluteY, w.w, w.h, nullptr, kFill, kBlack, kWhite);
  // Written back, so callers read a position from 0 to 1 after drawing. NaN is handled apart
  // because clamp would pass it through.
  w.position = std::isnan(w.position) ? 0.0f : std::clamp(w.position, 0.0f, 1.0f);
  if (w.type == kWidgetHSlider) {
    const int side = w.h - 2;
    // On a 100 x 18 slider position 0.5 gives lround(0.5 * 83) = 42.
    const int at = int(std::lround(w.position * float((w.w - 1) - (w.h - 2))));
    DrawBevelBox(w.absoluteX + 1 + at, w.absoluteY + 1, side, side, nullptr, kPressedFill, kWhite, kBlack);
  } else {
    const int side = w.w - 4;
    const int at = int(std::lround(w.position * float((w.h - 1) - (w.w - 2))));
    DrawBevelBox(w.absoluteX + 2, w.absoluteY + 2 + at, side, side, nullptr, kPressedFill, kWhite, kBlack);
  }
}

void DrawField(cWidget& w) {
  if (w.type == kWidgetIntEdit) {
    // The number is printed anew at each drawing, so changing value is enough to change what
    // shows.
    crt::snprintf(w.numberText, sizeof w.numberText, "%d", w.value);
    w.text = w.numberText;
  }
  // A copy within the field's length: the caller's text need not end inside it.
  char shown[kBoxTextSize] = {};
  if (w.text != nullptr) {
    const std::size_t limit =
        w.type == kWidgetIntEdit ? sizeof w.numberText : std::size_t(std::max(w.value, 0));
    // Cut to leave the last byte of the zeroed copy as the NUL.
    const std::size_t n = std::min(strnlen(w.text, limit), sizeof shown - 1);
    std::memcpy(shown, w.text, n);
  }
  const std::uint32_t fill = !w.enabled ? kDisabledFill : &w == gWidgetFocus ? kFocusedFill : kFill;
  DrawBevelBox(w.absoluteX, w.absoluteY, w.w, w.h, shown, fill, w.enabled ? kWhite : kDisabledLight,
               w.enabled ? kBlack : kDisabledDark);
}

void Draw(cWidget& w) {
  // HandleMouse stops at a modal marker, so widgets beneath it get their position only here.
  w.absoluteX = w.absoluteY = 0;
  WidgetAbsolutePosition(&w, &w.absoluteX, &w.absoluteY);
  switch (w.type) {
    case kWidgetLabel:
      g2DStuff.AddBox(w.absoluteX, w.absoluteY, w.w, w.h, w.text, kFill, 0);
      break;
    case kWidgetFrame:
      DrawBevelBox(w.absoluteX, w.absoluteY, w.w, w.h, nullptr, kFill, kWhite, kBlack);
      break;
    case kWidgetButton:
    case kWidgetToggle:
    case kWidgetTitleBar:
      if (!w.enabled)
        DrawBevelBox(w.absoluteX, w.absoluteY, w.w, w.h, w.text, kDisabledFill, kDisabledLight,
                     kDisabledDark);
      else if (w.value == 1)
        DrawBevelBox(w.absoluteX, w.absoluteY, w.w, w.h, w.text, kPressedFill, kBlack, kWhite);
      else
        DrawBevelBox(w.absoluteX, w.absoluteY, w.w, w.h, w.text, kFill, kWhite, kBlack);
      break;
    case kWidgetIntEdit:
    case kWidgetTextEdit:
      DrawField(w);
      break;
    case kWidgetHSlider:
    case kWidgetVSlider:
      DrawSlider(w);
      break;
    default:  // the modal marker draws nothing
      break;
  }
}

// In full screen no system cursor shows: a plus sign in a pulsing grey.
void DrawCursor() {
  if (!gDeviceSettings.fullscreen) return;
  // The level has to fit one byte, or the shifts would spill into the neighbouring colour channel.
  const auto level = std::uint32_t(std::clamp(PingPong(96.0f, 255.0f, 400.0f), 0.0f, 255.0f));
  const std::uint32_t grey = 0xFF000000u | level << 16 | level << 8 | level;
  g2DStuff.AddBox(gMouseX - 1, gMouseY - 3, 2, 6, nullptr, grey, 0);
  g2DStuff.AddBox(gMouseX - 3, gMouseY - 1, 6, 2, nullptr, grey, 0);
}

}  // namespace

// ---- records ----

void cWidget::Label(cWidget* w, int x, int y, const char* text, int alignment, cWidget* parent) {
  // The size carries the alignment to AddBox: 0 becomes 1 x 0 and 1 becomes 0 x 0. Any other
  // alignment uses the width and height already in the record, so the caller sets them first.
  const int width = alignment == 0 ? 1 : alignment == 1 ? 0 : w->w;
  const int height = alignment == 0 || alignment == 1 ? 0 : w->h;
  Fill(w, kWidgetLabel, x, y, width, height, text, parent);
}

void cWidget::Button(cWidget* w, int x, int y, int width, int height, const char* caption, cWidget* parent) {
  Fill(w, kWidgetButton, x, y, width, height, caption, parent);
}

void cWidget::TextButton(cWidget* w, int x, int y, const char* caption, cWidget* parent) {
  Fill(w, kWidgetButton, x, y, 4 + WidgetTextWidth(caption), 18, caption, parent);
}

void cWidget::ToggleButton(cWidget* w, int x, int y, const char* caption, cWidget* parent) {
  Fill(w, kWidgetToggle, x, y, 4 + WidgetTextWidth(caption), 18, caption, parent);
}

void cWidget::IntEdit(cWidget* w, int x, int y, int width, int height, int number, cWidget* parent) {
  std::memset(w->numberText, 0, sizeof w->numberText);
  Fill(w, kWidgetIntEdit, x, y, width, height, w->numberText, parent);
  // Set after Fill, which clears value.
  w->value = number;
}

void cWidget::TextEditBox(cWidget* w, int x, int y, int width, int height, char* buffer, int maxLength,
                          cWidget* parent) {
  Fill(w, kWidgetTextEdit, x, y, width, height, buffer, parent);
  // The buffer must hold maxLength characters and the NUL.
  w->value = maxLength;
}

void cWidget::TextEdit(cWidget* w, int x, int y, char* buffer, int maxLength, cWidget* parent) {
  // Eight pixels for each character and 4 for the margins: 10 characters make 84.
  Fill(w, kWidgetTextEdit, x, y, maxLength > 0 ? maxLength * 8 + 4 : 4, 18, buffer, parent);
  w->value = maxLength;
}

void cWidget::TitleBar(cWidget* w, int x, int y, int width, int height, const char* caption,
                       cWidget* parent) {
  Fill(w, kWidgetTitleBar, x, y, width, height, caption, parent);
}

void cWidget::Frame(cWidget* w, int x, int y, int width, int height, cWidget* parent) {
  Fill(w, kWidgetFrame, x, y, width, height, nullptr, parent);
}

void cWidget::HSlider(cWidget* w, int x, int y, int length, int thickness, cWidget* parent) {
  // Never shorter than thick, so the knob's travel can't be negative.
  Fill(w, kWidgetHSlider, x, y, std::max(length, thickness), thickness, nullptr, parent);
}

void cWidget::VSlider(cWidget* w, int x, int y, int thickness, int length, cWidget* parent) {
  Fill(w, kWidgetVSlider, x, y, thickness, std::max(length, thickness), nullptr, parent);
}

void cWidget::ModalMarker(cWidget* w, cWidget* parent) {
  // Widgets pushed after the marker belong to the modal layer; those before it are still drawn but
  // get no input.
  w->type = kWidgetModalMarker;
  w->parent = parent;
  w->enabled = 1;
  gWidgets.Push(w);
}

// ---- the list ----

int RemoveWidget(cWidget* widget) {
  // Done even when the widget isn't in the list, so the focus can't outlive the record.
  if (gWidgetFocus == widget) gWidgetFocus = nullptr;
  for (int i = 0; i < gWidgets.count; ++i) {
    if (gWidgets[i] != widget) continue;
    // Closing the gap keeps the order of the rest, which is also their stacking order.
    std::memmove(&gWidgets[i], &gWidgets[i + 1], sizeof(cWidget*) * std::size_t(gWidgets.count - i - 1));
    --gWidgets.count;
    return i;
  }
  // The old index when removed, else the unchanged count.
  return gWidgets.count;
}

int PopWidgets() {
  int marker = gWidgets.count - 1;
  while (marker >= 0 && gWidgets[marker]->type != kWidgetModalMarker) --marker;
  // The topmost marker goes together with all above it. Without a marker keep is 0 and the whole
  // list is emptied.
  const int keep = std::max(marker, 0);
  for (int i = keep; i < gWidgets.count; ++i)
    if (gWidgets[i] == gWidgetFocus) gWidgetFocus = nullptr;
  gWidgets.count = keep;
  return keep;
}

void ClearWidgets() {
  gWidgets.count = 0;
  gWidgetFocus = nullptr;
}

void WidgetAbsolutePosition(const cWidget* widget, int* x, int* y) {
  // Adds to what x and y already hold, so callers set them to zero first.
  for (const cWidget* w = widget; w != nullptr; w = w->parent) *x += w->x, *y += w->y;
}

// ---- drawing ----

void DrawBevelBox(int x, int y, int w, int h, const char* text, std::uint32_t fill, std::uint32_t light,
                  std::uint32_t dark) {
  // The four edges stop one pixel short of the ends, which leaves the corner pixels undrawn.
  g2DStuff.AddBox(x + 1, y + 1, w - 2, h - 2, text, fill, 0);
  g2DStuff.AddBox(x + 1, y, w - 2, 1, nullptr, light, 0);
  g2DStuff.AddBox(x, y + 1, 1, h - 2, nullptr, light, 0);
  g2DStuff.AddBox(x + 1, y + h - 1, w - 2, 1, nullptr, dark, 0);
  g2DStuff.AddBox(x + w - 1, y + 1, 1, h - 2, nullptr, dark, 0);
}

void DrawBorderBox(int x, int y, int w, int h, int b, const char* text, std::uint32_t fill,
                   std::uint32_t border) {
  g2DStuff.AddBox(x + b, y + b, w - 2 * b, h - 2 * b, text, fill, 0);
  // The borders run the full width and height and overlap in the corners, unlike the bevel's
  // edges.
  g2DStuff.AddBox(x, y, w, b, nullptr, border, 0);
  g2DStuff.AddBox(x, y + h - b, w, b, nullptr, border, 0);
  g2DStuff.AddBox(x, y, b, h, nullptr, border, 0);
  g2DStuff.AddBox(x + w - b, y, b, h, nullptr, border, 0);
}

int WidgetTextWidth(const char* text) {
  int width = 0;
  // The cast keeps bytes above 127 from becoming negative indexes where char is signed. Null gives
  // width 0.
  for (const char* c = text; c != nullptr && *c; ++c) width += g2DStuff.charWidths[std::uint8_t(*c)];
  return width;
}

// ---- the frame ----

cWidget* UpdateWidgets() {
  gWidgetMouseTaken = 0;
  gWidgetMouseOver = 0;
  // Runs before the Shift check, so a focused field still takes keys while Shift is held.
  HandleKeyboard();
  // Returns before the drawing as well: the whole kit is invisible during the hold.
  if (SteppedAside()) return nullptr;

  bool dragging = false;
  // Looks at the state left by the last frame, before HandleMouse can change it, so a slider
  // grabbed in this frame counts as dragged from the next one.
  for (cWidget* w : gWidgets)
    if (IsSlider(*w) && w->state != 0) dragging = true;
  if (dragging)
    gWidgetMouseTaken = 1;
  else
    MoveTitleBars();

  HandleMouse(dragging);

  // Drawn after the input, so each widget shows its new state in the same frame.
  for (cWidget* w : gWidgets) Draw(*w);
  DrawCursor();

  // Returns the topmost button or title bar released in this frame. The next update resets the
  // value, so the caller has to act on the result at once.
  for (int i = gWidgets.count - 1; i >= 0; --i) {
    cWidget* w = gWidgets[i];
    if (w->type == kWidgetModalMarker) break;
    if ((w->type == kWidgetButton || w->type == kWidgetTitleBar) && w->value == kWidgetReleased) return w;
  }
  return nullptr;
}
