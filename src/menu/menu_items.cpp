// The menu's item list: rectangles and ids registered each frame, the hit test and the navigation order.
#include "menu/menu_items.h"

#include "menu/menu_sounds.h"

std::int32_t gMenuModal = 0;
std::int32_t gMenuSliderDragging = 0;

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

void cMenuItemList::RemoveNavigationRange(std::int32_t low, std::int32_t high) {
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < navigation.count; ++i) {
    if (navigation[i].id < low || navigation[i].id > high) navigation[kept++] = navigation[i];
  }
  navigation.count = kept;
  if (navigationIndex >= kept) navigationIndex = kept > 0 ? kept - 1 : 0;
}

std::int32_t cMenuItemList::Step(int direction) {
  const std::int32_t n = navigation.count;
  // An index left outside the order (a page reset it to any value) starts from its wrapped place.
  std::int32_t i = ((navigationIndex % n) + n) % n;
  navigationIndex = (i + direction + n) % n;
  return navigation[navigationIndex].id;
}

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

std::int32_t cMenuItemList::NavigateNextGroup() {
  if (navigation.count == 0) return -1;
  for (std::int32_t tries = 0; tries < 2 * navigation.count; ++tries) {
    Step(1);
    if (navigation[navigationIndex].groupHead) break;
  }
  return SkipDisabled(1);
}

std::int32_t cMenuItemList::NavigatePreviousGroup() {
  if (navigation.count == 0) return -1;
  for (std::int32_t tries = 0; tries < 2 * navigation.count; ++tries) {
    Step(-1);
    if (navigation[navigationIndex].groupHead) break;
  }
  return SkipDisabled(-1);
}
