/*
 * Keeps a list of entries and shows a window of 20 of them through label widgets whose text
 * buffers are refilled on each Update. The slider position decides the first visible line once
 * there are more than 20 entries, so Select sets both firstVisible and the slider. Open must come
 * before Add, and a closed box ignores Add and Update.
 */
#include "widgets/list_box.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/input.h"
#include "core/crt.h"

namespace {

constexpr char kNoSelection[] = "(no selection)";

// Cuts at 127 characters and always ends the text; null gives an empty one.
void CopyText(char (&to)[kListTextSize], const char* from) {
  const std::size_t n = from != nullptr ? strnlen(from, kListTextSize - 1) : 0;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

int CompareListEntries(const void* a, const void* b) {
  return crt::stricmp(static_cast<const cListEntry*>(a)->text, static_cast<const cListEntry*>(b)->text);
}

cListBox::~cListBox() { Close(); }

void cListBox::RemoveItsWidgets() {
  RemoveWidget(&titleBar);
  RemoveWidget(&listFrame);
  RemoveWidget(&highlight);
  RemoveWidget(&selectionField);
  for (cWidget& line : lines) RemoveWidget(&line);
  RemoveWidget(&slider);
}

void cListBox::Open(const char* title, int atX, int atY, int atWidth, int sort) {
  if (open) RemoveItsWidgets();
  x = atX, y = atY, width = atWidth;
  entries.count = 0;
  CopyText(selectionText, kNoSelection);
  sortFlag = sort;
  sorted = 0;
  firstVisible = 0;
  selected = 0;
  // Wheel movement from before the opening must not scroll the new list.
  lastWheel = gMouseWheel;

  cWidget::TitleBar(&titleBar, x, y, width, 16, title, nullptr);
  cWidget::Frame(&listFrame, 0, 16, width, 250, &titleBar);
  cWidget::Frame(&highlight, 2, 2, width - 4, 13, &listFrame);
  // The selection text's own size bounds what can be typed into it.
  cWidget::TextEditBox(&selectionField, 0, 250, width, 16, selectionText, kListTextSize - 1, &listFrame);
  for (int i = 0; i < kListVisibleLines; ++i) {
    lineTexts[i][0] = '\0';
    cWidget::Label(&lines[i], 5, 2 + kListLineHeight * i, lineTexts[i], 1, &listFrame);
  }
  cWidget::VSlider(&slider, width, 2, 16, 246, &listFrame);
  open = 1;
}

void cListBox::Add(const char* text, int value) {
  if (!open) return;
  cListEntry e{};
  CopyText(e.text, text);
  // The count before the push is the new entry's index. The value moves with its entry when the
  // list is sorted, so it still tells the order of adding.
  e.value = value == -1 ? entries.count : value;
  entries.Push(e);
}

// With 50 entries, firstVisible 0 and index 25, firstVisible becomes 25 - 18 = 7 and the slider 7
// / 30, from which Update computes 7 again. In an empty list everything ends at 0.
void cListBox::Select(int index) {
  const int count = entries.count;
  selected = std::max(std::min(index, count - 1), 0);
  if (selected < firstVisible + 1) firstVisible = selected - 1;
  if (selected >= firstVisible + 18) firstVisible = selected - 18;
  if (selected < count) CopyText(selectionText, entries[selected].text);
  firstVisible = std::max(std::min(firstVisible, count - 1), 0);
  // Twenty entries or fewer fit without scrolling: the slider stays at the top.
  slider.position = count > kListVisibleLines ? float(firstVisible) / float(count - kListVisibleLines) : 0.0f;
}

bool cListBox::InListArea() const {
  return listFrame.absoluteX < gMouseX && gMouseX < listFrame.absoluteX + width - 20 &&
         listFrame.absoluteY + 2 < gMouseY && gMouseY < listFrame.absoluteY + 242;
}

// Can give an index past the last entry, so callers check it or let Select clamp it.
int cListBox::EntryUnderCursor() const {
  return firstVisible + (gMouseY - listFrame.absoluteY - 2) / kListLineHeight;
}

int cListBox::Update() {
  if (!open) return -1;
  if (sortFlag && !sorted) {
    if (entries.count > 1)
      std::qsort(entries.data, std::size_t(entries.count), sizeof(cListEntry), CompareListEntries);
    // Set once per Open: entries added later stay at the end, unsorted.
    sorted = 1;
  }
  const bool inArea = InListArea();
  if (inArea && gKeyFrames[KEY_LSHIFT] == 0) {
    for (int letter = 0; letter < 26; ++letter) {
      if (gKeyFrames[KEY_A + letter] != 1) continue;
      // Each match is selected in turn, so the last entry with that letter stays selected.
      for (int i = 0; i < entries.count; ++i)
        if (crt::toupper(std::uint8_t(entries[i].text[0])) == 'A' + letter) Select(i);
    }
    if (gKeyFrames[KEY_UP] == 1) Select(selected - 1);
    if (gKeyFrames[KEY_DOWN] == 1) Select(selected + 1);
  }
  const int count = entries.count;
  if (count == 0) return -1;

  if (count > kListVisibleLines) {
    firstVisible = int(std::lround(float(count - kListVisibleLines) * slider.position));
    // Scrolling drags the selection along, which keeps the highlight inside the frame.
    selected = std::clamp(selected, firstVisible, firstVisible + kListVisibleLines - 1);
  } else {
    firstVisible = 0;
  }
  highlight.y = (selected - firstVisible) * kListLineHeight + 3;
  for (int i = 0; i < kListVisibleLines; ++i) {
    const int e = firstVisible + i;
    CopyText(lineTexts[i], e < count ? entries[e].text : "");
  }

  // A wheel change of 120 moves the slider by 120 * 3 / 4096, about 0.088. The lines follow at the
  // next Update, since firstVisible is already computed.
  if (inArea)
    slider.position = std::max(slider.position - float(gMouseWheel - lastWheel) * 3.0f / 4096.0f, 0.0f);
  lastWheel = gMouseWheel;

  if (gMouseButtons[0] != 0 && inArea) {
    if (gMouseButtons[0] == 1) gMouseButtons[0] = 2;
    const int e = EntryUnderCursor();
    // Below the last entry of a short list there is nothing to choose.
    if (e < count) {
      CopyText(selectionText, entries[e].text);
      selected = e;
      return e;
    }
  }
  // The right button selects without returning the entry. Its area reaches beyond the frame so
  // that holding it there scrolls: 265 below the frame's top gives firstVisible + 21, and Select
  // moves the window down by 3.
  if (gMouseButtons[1] != 0 && listFrame.absoluteX < gMouseX && gMouseX < listFrame.absoluteX + width - 20 &&
      listFrame.absoluteY - 22 < gMouseY && gMouseY < listFrame.absoluteY + 266)
    Select(EntryUnderCursor());
  return -1;
}

void cListBox::Close() {
  if (!open) return;
  RemoveItsWidgets();
  open = 0;
}
