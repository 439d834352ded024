#pragma once
// The menu's scrolling list for long choices (players, resolutions): its
// entries, the selection and the first visible line.
#include <cstdint>

#include "core/containers.h"

class cFont;
class cMenuItemList;

struct MenuScrollEntry {
  char text[128];
  std::int32_t value;
  std::int32_t enabled;
};
static_assert(sizeof(MenuScrollEntry) == 136);

class cMenuScrollList {
 public:
  std::int32_t x = 0, y = 0;
  std::int32_t widthChars = 0;
  std::int32_t visibleLines = 1;
  std::int32_t alphaFactor = 255;
  std::int32_t baseId = 0;
  std::int32_t layer = 0;
  float scale = 1.0f;
  std::int32_t firstVisible = 0;
  std::int32_t selected = 0;
  std::int32_t previousSelected = 0;
  std::int32_t disabledSelectable = 0;
  cFont* font = nullptr;  // null: the menu's normal font
  std::uint32_t highlightColour = 0xFFFFFF00u, normalColour = 0xFFFFFFFFu;
  cGrowArray<MenuScrollEntry> entries;

  // Empties the entries; the page adds them afterwards.
  void Init(std::int32_t x, std::int32_t y, std::int32_t widthChars, std::int32_t visibleLines,
            std::int32_t selected, std::int32_t baseId, std::int32_t layer, float scale);
  // The text is cut to 127 characters.
  void AddEntry(const char* text, std::int32_t value, std::int32_t enabled);
  // Clamps the index into the list and scrolls so that the selection keeps
  // three lines from the bottom.
  void Select(std::int32_t index);
  // Selects the first entry with the value; 0 when there is none.
  int SelectByValue(std::int32_t value);
  // Draws the visible lines with their frame and registers their ids; 1
  // when a line was chosen this frame (confirm on it).
  int Update(cMenuItemList& items, std::int32_t focusedId, int confirm, float alpha);
  // The line under the focus kept three lines from the bottom.
  void KeepVisible(std::int32_t index);
};
