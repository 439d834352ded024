#pragma once
// A scrolling list of texts on the widget kit: a title bar that drags it, a
// frame of 20 lines with a highlight, the selection shown in a text field and
// a vertical slider beside the frame. The list box owns its widgets; it must
// stay at its address while open.
#include <cstdint>

#include "core/containers.h"
#include "widgets/widget.h"

constexpr int kListTextSize = 128;  // 127 characters and the NUL
constexpr int kListVisibleLines = 20;
constexpr int kListLineHeight = 12;

struct cListEntry {
  char text[kListTextSize];
  std::int32_t value;  // by default the entry's index when it was added
};

class cListEntryArray : public cGrowArray<cListEntry> {
 public:
  std::int32_t Push(const cListEntry& entry) { return cGrowArray<cListEntry>::Push(entry); }
};

// Case-insensitive comparison of the two texts, as a sort callback.
int CompareListEntries(const void* a, const void* b);

class cListBox {
 public:
  cListBox() = default;
  // Takes its widgets out of the list when still open.
  ~cListBox();
  cListBox(const cListBox&) = delete;
  cListBox& operator=(const cListBox&) = delete;

  // Builds the list box empty at x, y (an open one is taken down first).
  // With the sort flag the entries are sorted once before they are first shown.
  void Open(const char* title, int x, int y, int width, int sortFlag);
  // When open: appends the text (cut to 127 characters) with the value; -1
  // means the entry's index.
  void Add(const char* text, int value);
  // Selects an entry and scrolls it into view.
  void Select(int index);
  // Per frame, after UpdateWidgets: the entry chosen with the mouse in this
  // frame, else -1.
  int Update();
  void Close();

  char lineTexts[kListVisibleLines][kListTextSize] = {};
  char selectionText[kListTextSize] = {};
  std::int32_t firstVisible = 0;
  std::int32_t selected = 0;
  std::int32_t x = 0, y = 0, width = 0;
  std::int32_t open = 0;
  std::int32_t sortFlag = 0;
  std::int32_t sorted = 0;
  std::int32_t lastWheel = 0;
  cListEntryArray entries;
  cWidget titleBar{};
  cWidget listFrame{};
  cWidget highlight{};
  cWidget selectionField{};
  cWidget lines[kListVisibleLines]{};
  cWidget slider{};

 private:
  bool InListArea() const;
  int EntryUnderCursor() const;
  void RemoveItsWidgets();
};
