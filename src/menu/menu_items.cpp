// The menu's item list: rectangles and ids registered each frame, the hit test and the navigation order.
#include "menu/menu_items.h"

#include <algorithm>
#include <cstdio>

#include "base/font.h"
#include "menu/menu.h"
#include "menu/menu_layer.h"
#include "menu/menu_sounds.h"

// Prints a page's entries, records a rectangle for each clickable one, and answers mouse and
// keyboard queries from those records. Rectangles and disabled ids last until Clear, while glows,
// hover, focus and the navigation order live on across frames. An id has to be disabled before its
// entry is added, because the colour is picked while printing. HitTest and the navigation calls
// read the lists as they stand, so they have to run before Clear.
std::int32_t gMenuModal = 0;
std::int32_t gMenuSliderDragging = 0;

void cMenuItemList::Init(cFont* normal, cFont* small, std::uint32_t focused, std::uint32_t normalColour,
                         std::uint32_t disabledColour) {
  normalFont = normal;
  smallFont = small;
  focusedRgb = focused & 0xFFFFFFu;
  normalRgb = normalColour & 0xFFFFFFu;
  disabledRgb = disabledColour & 0xFFFFFFu;
  hoveredId = kMenuNoHover;
  rects.count = 0;
  disabled.count = 0;
  glows.count = 0;
  navigation.count = 0;
  navigationIndex = 0;
}

int cMenuItemList::TextWidth(const char* text) const {
  if (normalFont == nullptr || text == nullptr) return 0;
  return int(float(normalFont->GetTextWidth(text)) * Scale() + 0.5f);
}

void cMenuItemList::AddText(int x, int y, const char* text, int alpha, std::int32_t id, int flags, int layer) {
  const std::uint32_t rgb = IsDisabled(id) ? disabledRgb : normalRgb;
  if (id == focusedId) flags |= kItemFocused;
  AddTextAt(x, y, text, MenuAlpha(float(alpha), rgb), id, flags, layer);
}

// Keeps one glow entry per id and fades it on each call, so a glow dies down after the focus has
// moved on, as long as the entry is still drawn. An id that never had the focus has no entry and
// returns early.
void cMenuItemList::DrawGlow(int x, int y, const char* text, cColor colour, std::int32_t id, int focused) {
  MenuGlow* entry = nullptr;
  for (std::int32_t i = 0; i < glows.count && entry == nullptr; ++i) {
    if (glows[i].id == id) entry = &glows[i];
  }
  if (focused) {
    if (entry == nullptr) {
      glows.Push(MenuGlow{id, 64.0f});
      if (glows.count > 0 && glows[glows.count - 1].id == id) entry = &glows[glows.count - 1];
    } else {
      // Raised to 80 before the fade below: with dt = 1/32 a focused entry shows 72 each frame,
      // and after losing focus it needs 9 more frames to reach 0.
      entry->glow = 80.0f;
    }
  }
  if (entry == nullptr) return;
  entry->glow = std::max(0.0f, entry->glow - dt * 256.0f);
  const int alpha = int(colour.argb >> 24);
  const int g = std::min(int(entry->glow), alpha);
  // Below alpha 225 nothing is drawn, so a fading page shows no glow, though the stored value has
  // already been reduced.
  if (alpha < 0xE1 || g <= 0 || normalFont == nullptr) return;
  const float scale = Scale();
  const cColor outer = MenuColour(std::uint32_t(std::max(g - 16, 0)) << 24 | 0xA0A000u);
  const cColor inner = MenuColour(std::uint32_t(g) << 24 | 0xFF0000u);
  for (int dy : {-2, 2})
    for (int dx : {-2, 2}) normalFont->Print(float(x + dx), float(y + dy), text, outer, scale);
  for (int dy : {-1, 1})
    for (int dx : {-1, 1}) normalFont->Print(float(x + dx), float(y + dy), text, inner, scale);
}

void cMenuItemList::AddTextAt(int x, int y, const char* text, cColor colour, std::int32_t id, int flags,
                              int layer) {
  if (text == nullptr) text = "";
  const int width = TextWidth(text);
  // Centring replaces the given x: a text 100 wide starts at 270. Right alignment counts back from
  // x, so 615 becomes 515.
  if (flags & kItemCentre) x = 320 - width / 2;
  if (flags & kItemRightAlign) x -= width;
  {
    cMenuLayerScope on(layer);
    // The glow goes under the text so that the text stays readable.
    DrawGlow(x, y, text, colour, id, flags & kItemFocused);
    if (normalFont != nullptr) normalFont->Print(float(x), float(y), text, colour, Scale());
  }
  const float scale = Scale();
  const int charWidth = normalFont != nullptr ? int(normalFont->charWidth * scale) : 0;
  const int height = normalFont != nullptr ? int(normalFont->charHeight * scale) : 0;
  // The area is one character wider than the text. Without a font it is 0 by 0, which HitTest
  // never matches, yet Contains still finds the id.
  AddRect(x, y, width + charWidth, height, id);
}

void cMenuItemList::AddToggle(int x, int y, const char* text, int alpha, std::int32_t id, int ticked, int flags,
                              int layer) {
  char line[160];
  std::snprintf(line, sizeof line, "%c%s", ticked ? '\x86' : '\x87', text != nullptr ? text : "");
  const std::uint32_t rgb = IsDisabled(id) ? disabledRgb : normalRgb;
  // A greyed toggle returns before AddRect, so it leaves nothing for HitTest or Contains to find.
  if (flags & kItemGreyed) {
    cMenuLayerScope on(layer);
    if (normalFont != nullptr) normalFont->Print(float(x), float(y), line, MenuAlpha(0.6f * float(alpha), rgb), Scale());
    return;
  }
  if (id == focusedId) flags |= kItemFocused;
  {
    cMenuLayerScope on(layer);
    DrawGlow(x, y, line, MenuAlpha(float(alpha), rgb), id, flags & kItemFocused);
    if (normalFont != nullptr) normalFont->Print(float(x), float(y), line, MenuAlpha(float(alpha), rgb), Scale());
  }
  const float scale = Scale();
  if (normalFont != nullptr)
    AddRect(x, y, normalFont->Advance(line[0], scale), int(normalFont->charHeight * scale), id);
}

void cMenuItemList::AddButton(int x, int y, const char* text, cColor boxColour, int textAlpha, std::int32_t id,
                              int align, int textLayer, int boxLayer) {
  // A text 100 wide gives a box of 132; centred, it starts at 254, and its rectangle is 124 wide
  // from 258.
  const int width = TextWidth(text) + 32;
  if (align & kItemCentre) x = 320 - width / 2;
  else if (align & kButtonCentreOnX) x -= width / 2;
  else if (align & kButtonRight) x -= width;
  gMenu.DrawBox(x, y, width, 38, boxColour, 0, boxLayer);
  const std::uint32_t rgb = IsDisabled(id) ? disabledRgb : normalRgb;
  const cColor colour = MenuAlpha(float(textAlpha), rgb);
  {
    cMenuLayerScope on(textLayer);
    DrawGlow(x + 11, y + 9, text, colour, id, id == focusedId);
    if (normalFont != nullptr) normalFont->Print(float(x + 11), float(y + 9), text, colour, Scale());
  }
  AddRect(x + 4, y + 4, width - 8, 34, id);
}

void cMenuItemList::Clear() {
  rects.count = 0;
  disabled.count = 0;
}

void cMenuItemList::AddRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            std::int32_t id) {
  rects.Push(MenuItemRect{x, y, width, height, id});
}

std::int32_t cMenuItemList::Disable(std::int32_t id) {
  for (std::int32_t i = 0; i < disabled.count; ++i) {
    if (disabled[i] == id) return i;
  }
  disabled.Push(id);
  return disabled.count - 1;
}

int cMenuItemList::IsDisabled(std::int32_t id) const {
  for (std::int32_t i = 0; i < disabled.count; ++i) {
    if (disabled.data[i] == id) return 1;
  }
  return 0;
}

int cMenuItemList::Contains(std::int32_t id) const {
  for (std::int32_t i = 0; i < rects.count; ++i) {
    if (rects.data[i].id == id) return 1;
  }
  return 0;
}

// Where rectangles overlap, the first one registered wins. With x = 10 and width 20 the hits are
// 11 to 29.
std::int32_t cMenuItemList::HitTest(std::int32_t x, std::int32_t y) {
  if (gMenuSliderDragging) return -1;
  for (std::int32_t i = 0; i < rects.count; ++i) {
    const MenuItemRect& r = rects.data[i];
    if (IsDisabled(r.id)) continue;
    if (gMenuModal && !((r.id >= 2000 && r.id <= 2100) || r.id > 9999)) continue;
    if (x > r.x && x < r.x + r.width && y > r.y && y < r.y + r.height) {
      if (r.id != hoveredId) {
        PlayMenuBeep(1);
        hoveredId = r.id;
      }
      return r.id;
    }
  }
  hoveredId = kMenuNoHover;
  return -1;
}

void cMenuItemList::ResetNavigation(std::int32_t index) {
  navigation.count = 0;
  navigationIndex = index;
}

void cMenuItemList::AddNavigation(std::int32_t id, std::int32_t groupHead) {
  navigation.Push(MenuNavEntry{id, groupHead});
}

void cMenuItemList::SetNavigationIndex(std::int32_t id) {
  for (std::int32_t i = 0; i < navigation.count; ++i) {
    if (navigation[i].id == id) {
      navigationIndex = i;
      return;
    }
  }
}

// Both bounds are inclusive. The index is a position, not tied to an id, and is only pulled in
// when it falls off the end: index 8 of 10 becomes 5 after four removals.
void cMenuItemList::RemoveNavigationRange(std::int32_t low, std::int32_t high) {
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < navigation.count; ++i) {
    if (navigation[i].id < low || navigation[i].id > high) navigation[kept++] = navigation[i];
  }
  navigation.count = kept;
  if (navigationIndex >= kept) navigationIndex = kept > 0 ? kept - 1 : 0;
}

// The order must not be empty, since n is a divisor; the public callers test that first. With five
// entries an index of -1 wraps to 4, and a step of 1 lands on 0.
std::int32_t cMenuItemList::Step(int direction) {
  const std::int32_t n = navigation.count;
  // An index left outside the order (a page reset it to any value) starts from its wrapped place.
  std::int32_t i = ((navigationIndex % n) + n) % n;
  navigationIndex = (i + direction + n) % n;
  return navigation[navigationIndex].id;
}

// Needs navigationIndex inside the order, which the preceding Step ensures. If all entries are
// disabled, it comes round to where it began and returns that disabled id.
std::int32_t cMenuItemList::SkipDisabled(int direction) {
  // One full pass at most: an order of disabled entries ends where it stands.
  for (std::int32_t tries = 0; tries < navigation.count && IsDisabled(navigation[navigationIndex].id); ++tries) {
    Step(direction);
  }
  return navigation[navigationIndex].id;
}

std::int32_t cMenuItemList::NavigateNext() {
  if (navigation.count == 0) return -1;
  Step(1);
  return SkipDisabled(1);
}

std::int32_t cMenuItemList::NavigatePrevious() {
  if (navigation.count == 0) return -1;
  Step(-1);
  return SkipDisabled(-1);
}

// Without a group head, two full rounds bring the index back to its starting place. A disabled
// head is passed over for the next enabled entry, which need not be a head.
std::int32_t cMenuItemList::NavigateNextGroup() {
  if (navigation.count == 0) return -1;
  for (std::int32_t tries = 0; tries < 2 * navigation.count; ++tries) {
    Step(1);
    if (navigation[navigationIndex].groupHead) break;
  }
  return SkipDisabled(1);
}

// Skipping also runs backwards here, so a disabled head leads to the nearest enabled entry before
// it.
std::int32_t cMenuItemList::NavigatePreviousGroup() {
  if (navigation.count == 0) return -1;
  for (std::int32_t tries = 0; tries < 2 * navigation.count; ++tries) {
    Step(-1);
    if (navigation[navigationIndex].groupHead) break;
  }
  return SkipDisabled(-1);
}
