// The menu's scrolling list: entries, selection and scrolling.
#include "menu/menu_scroll_list.h"

#include <algorithm>
#include <cstring>

#include "base/font.h"
#include "menu/menu.h"
#include "menu/menu_layer.h"
#include "menu/menu_sounds.h"

// Keeps a list of text entries, a selected index and a first visible line, and draws the lines
// that fit in the window. Init empties the list, AddEntry fills it, and Select or SelectByValue
// then places the selection; Init stores its selection unclamped, as there are no entries yet.
// Update draws the frame and the window of lines, registers a shown line under baseId plus its
// index, and on a confirm passes the line to Select and returns 1. When the entries outnumber the
// visible lines, the top and bottom rows are reserved for the scroll arrows.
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
  // The zeroed entry supplies the terminator, since strncpy writes none when the text fills all
  // 127 characters. A null text gives a blank line.
  MenuScrollEntry entry = {};
  if (text != nullptr) std::strncpy(entry.text, text, sizeof entry.text - 1);
  entry.value = value;
  entry.enabled = enabled;
  entries.Push(entry);
}

void cMenuScrollList::Select(std::int32_t index) {
  previousSelected = selected;
  // The upper limit comes first: in an empty list it gives -1, which the next line raises to 0. So
  // selected can be 0 with no entry behind it.
  if (index > entries.count - 1) index = entries.count - 1;
  if (index < 0) index = 0;
  selected = index;
  if (entries.count <= visibleLines) return;
  if (index < firstVisible) firstVisible = index;
  // Two rows belong to the arrows, so the last shown index is firstVisible + visibleLines - 3.
  // With 11 lines and firstVisible 0 that is 8; selecting 9 sets firstVisible to 1 and shows 1 to
  // 9.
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

void cMenuScrollList::KeepVisible(std::int32_t index) {
  if (entries.count <= visibleLines) return;
  if (index < firstVisible) firstVisible = index;
  if (index > firstVisible + visibleLines - 3) firstVisible = index + 3 - visibleLines;
  if (firstVisible < 0) firstVisible = 0;
}

int cMenuScrollList::Update(cMenuItemList& items, std::int32_t focusedId, int confirm, float alpha) {
  cFont& f = font != nullptr ? *font : gMenu.normalFont;
  const float lineHeight = f.charHeight * scale;
  const float a = alpha * float(alphaFactor) / 255.0f;
  gMenu.DrawFrame(x, y, int(f.charWidth * scale * float(widthChars)), int(lineHeight * float(visibleLines)),
                  MenuAlpha(a, 0xFFFFFF), 0, layer);

  const bool arrows = entries.count > visibleLines;
  const std::int32_t shown = arrows ? visibleLines - 2 : visibleLines;
  const std::int32_t focusedLine = focusedId - baseId;
  if (focusedLine >= firstVisible && focusedLine < firstVisible + shown && focusedLine < entries.count)
    KeepVisible(focusedLine);
  const std::int32_t lastFirst = std::max(entries.count - shown, 0);
  // With 20 entries and 9 shown, lastFirst is 11, so the window ends on entry 19.
  firstVisible = std::clamp(firstVisible, 0, lastFirst);

  const int alphaByte = std::clamp(int(a), 0, 255);
  const std::uint32_t alphaBits = std::uint32_t(alphaByte) << 24;
  float listScale = scale;
  float* savedPointer = items.textScale;
  // The pointer refers to a local, so it has to be put back before the function returns.
  items.textScale = &listScale;
  // The arrow ids lie past the entries' ids: with baseId 100 and 20 entries, the lines use 100 to
  // 119 and the arrows 121 and 122.
  const std::int32_t upId = baseId + entries.count + 1, downId = baseId + entries.count + 2;
  const bool upShown = arrows && firstVisible > 0;
  const bool downShown = arrows && firstVisible + shown < entries.count;
  int row = 0;
  if (arrows) {
    if (upShown) items.AddText(x, y, "\x81", alphaByte, upId, 0, layer);
    // The top row stays reserved while the up arrow is hidden, so the lines don't jump when it
    // appears.
    row = 1;
  }
  int chosen = 0;
  for (std::int32_t i = firstVisible; i < entries.count && i < firstVisible + shown; ++i, ++row) {
    const MenuScrollEntry& e = entries[i];
    const std::int32_t id = baseId + i;
    const int lineY = y + int(lineHeight * float(row));
    std::uint32_t colour;
    int flags = 0;
    if (id == focusedId) {
      colour = e.enabled ? (alphaBits | (highlightColour & 0xFFFFFFu)) : (alphaBits | 0xF0F0F0u);
      flags = kItemFocused;
    } else if (i == selected) {
      colour = e.enabled ? (alphaBits | (highlightColour & 0xFFFFFFu)) : (alphaBits | 0xF0F0F0u);
    } else {
      colour = e.enabled ? (alphaBits | (normalColour & 0xFFFFFFu)) : (alphaBits | 0x767676u);
    }
    items.AddTextAt(x, lineY, e.text, MenuColour(colour), id, flags, layer);
    if (confirm && id == focusedId && (e.enabled || disabledSelectable)) {
      Select(i);
      PlayMenuOk();
      chosen = 1;
    }
  }
  if (downShown) items.AddText(x, y + int(lineHeight * float(visibleLines - 1)), "\x82", alphaByte, downId, 0, layer);
  // The lines are already drawn, so an arrow click shows its effect in the next frame.
  if (confirm && focusedId == upId && upShown) --firstVisible;
  if (confirm && focusedId == downId && downShown) firstVisible = std::min(firstVisible + 1, lastFirst);
  items.textScale = savedPointer;
  return chosen;
}
