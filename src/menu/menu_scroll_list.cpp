// The menu's scrolling list: entries, selection and scrolling.
#include "menu/menu_scroll_list.h"

#include <cstring>

void cMenuScrollList::Init(std::int32_t xPos, std::int32_t yPos, std::int32_t chars, std::int32_t lines,
                           std::int32_t selection, std::int32_t id, std::int32_t onLayer, float textScale) {
  x = xPos;
  y = yPos;
  widthChars = chars;
  visibleLines = lines > 0 ? lines : 1;
  selected = previousSelected = selection;
  baseId = id;
  layer = onLayer;
  scale = textScale;
  firstVisible = 0;
  entries.count = 0;
}

void cMenuScrollList::AddEntry(const char* text, std::int32_t value, std::int32_t enabled) {
  MenuScrollEntry entry = {};
  if (text != nullptr) std::strncpy(entry.text, text, sizeof entry.text - 1);
  entry.value = value;
  entry.enabled = enabled;
  entries.Push(entry);
}

void cMenuScrollList::Select(std::int32_t index) {
  previousSelected = selected;
  if (index > entries.count - 1) index = entries.count - 1;
  if (index < 0) index = 0;
  selected = index;
  if (entries.count <= visibleLines) return;
  if (index < firstVisible) firstVisible = index;
  if (index > firstVisible + visibleLines - 3) firstVisible = index + 3 - visibleLines;
  if (firstVisible < 0) firstVisible = 0;
}

int cMenuScrollList::SelectByValue(std::int32_t value) {
  for (std::int32_t i = 0; i < entries.count; ++i) {
    if (entries[i].value == value) {
      Select(i);
      return 1;
    }
  }
  return 0;
}
