#pragma once
// The menu's immediate-mode item list: each frame the page registers the
// rectangles of its entries with their ids; the list answers which id lies
// under the cursor, and walks the keyboard navigation order.
#include <cstdint>

#include "core/containers.h"
#include "core/math.h"

class cFont;

// Reserved ids.
constexpr std::int32_t kMenuIdAnswerFirst = 2000;
constexpr std::int32_t kMenuIdAnswerLast = 2004;
constexpr std::int32_t kMenuIdBack = 5000;
constexpr std::int32_t kMenuIdQuit = 5001;
constexpr std::int32_t kMenuIdAlwaysActive = 10000;  // and above: active while input is disabled
constexpr std::int32_t kMenuNoHover = -100;

struct MenuItemRect {
  std::int32_t x, y, width, height, id;
};
static_assert(sizeof(MenuItemRect) == 20);

struct MenuNavEntry {
  std::int32_t id;
  std::int32_t groupHead;
};

struct MenuGlow {
  std::int32_t id;
  float glow;
};

// Entry flags.
constexpr std::int32_t kItemCentre = 0x400;      // centred on x = 320
constexpr std::int32_t kItemRightAlign = 0x800;  // right edge at x
constexpr std::int32_t kItemGreyed = 0x1000;     // toggles: drawn faint, not clickable
constexpr std::int32_t kItemFocused = 0x2000;
// Button alignment.
constexpr std::int32_t kButtonRight = 1;
constexpr std::int32_t kButtonCentreOnX = 2;

// Set while a question box or text entry is open: only answers and the
// always-active ids can be hit.
extern std::int32_t gMenuModal;
// Set while an options slider is dragged: nothing can be hit.
extern std::int32_t gMenuSliderDragging;

class cMenuItemList {
 public:
  cFont* normalFont = nullptr;
  cFont* smallFont = nullptr;
  // Only the RGB parts count; each call brings its alpha.
  std::uint32_t focusedRgb = 0xFFFF00, normalRgb = 0xFFFFFF, disabledRgb = 0xB9B9B9;
  float* textScale = nullptr;  // the menu's header text scale; 1.0 when none
  float dt = 0.0f;             // the frame time the glows fade by
  cGrowArray<MenuGlow> glows;
  std::int32_t hoveredId = kMenuNoHover;
  std::int32_t focusedId = -1;
  cGrowArray<MenuNavEntry> navigation;
  std::int32_t navigationIndex = 0;
  cGrowArray<MenuItemRect> rects;
  cGrowArray<std::int32_t> disabled;

  void Init(cFont* normal, cFont* small, std::uint32_t focused, std::uint32_t normalColour,
            std::uint32_t disabledColour);
  // Empties the rectangles and the disabled ids, once per frame.
  void Clear();
  // Prints an entry in the normal or disabled colour at the alpha; the focused id glows.
  void AddText(int x, int y, const char* text, int alpha, std::int32_t id, int flags, int layer);
  // Prints and registers one entry (flags kItemCentre, kItemRightAlign, kItemFocused).
  void AddTextAt(int x, int y, const char* text, cColor colour, std::int32_t id, int flags, int layer);
  // A check box glyph and the text; only the glyph is clickable.
  void AddToggle(int x, int y, const char* text, int alpha, std::int32_t id, int ticked, int flags, int layer);
  // A framed button around the text (align kItemCentre, kButtonCentreOnX, kButtonRight).
  void AddButton(int x, int y, const char* text, cColor boxColour, int textAlpha, std::int32_t id, int align,
                 int textLayer = 1, int boxLayer = 0);
  int TextWidth(const char* text) const;
  float Scale() const { return textScale != nullptr ? *textScale : 1.0f; }
  void AddRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t id);
  // Adds the id unless present; its index.
  std::int32_t Disable(std::int32_t id);
  int IsDisabled(std::int32_t id) const;
  void SetFocus(std::int32_t id) { focusedId = id; }
  // 1 when an entry with the id was registered this frame.
  int Contains(std::int32_t id) const;
  // The id under the point (strictly inside) or -1; a new hover beeps.
  std::int32_t HitTest(std::int32_t x, std::int32_t y);

  void ResetNavigation(std::int32_t index);
  void AddNavigation(std::int32_t id, std::int32_t groupHead);
  void SetNavigationIndex(std::int32_t id);
  void RemoveNavigationRange(std::int32_t low, std::int32_t high);
  // Each returns the id at the new index, -1 with an empty order.
  std::int32_t NavigateNext();
  std::int32_t NavigatePrevious();
  std::int32_t NavigateNextGroup();
  std::int32_t NavigatePreviousGroup();

 private:
  void DrawGlow(int x, int y, const char* text, cColor colour, std::int32_t id, int focused);
  std::int32_t Step(int direction);
  std::int32_t SkipDisabled(int direction);
};
