// The scrolling list's selection and scrolling.
#include "menu/menu_scroll_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

cMenuScrollList ListOf(int count, int visible) {
  cMenuScrollList list;
  list.Init(258, 72, 20, visible, 0, 100, 1, 1.0f);
  for (int i = 0; i < count; ++i) list.AddEntry(("entry " + std::to_string(i)).c_str(), 10 * i, 1);
  return list;
}

TEST(MenuScrollList, SelectionClampsAndKeepsThreeLinesFromTheBottom) {
  // Ten entries, six visible: the selection scrolls the window once it comes
  // within three lines of the bottom, and back when it goes above the top.
  cMenuScrollList list = ListOf(10, 6);
  struct Case {
    std::int32_t index, selected, first;
  } cases[] = {{2, 2, 0}, {3, 3, 0}, {4, 4, 1}, {9, 9, 6}, {25, 9, 6}, {5, 5, 5}, {-4, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const std::int32_t before = list.selected;
    list.Select(c.index);
    EXPECT_EQ(list.selected, c.selected);
    EXPECT_EQ(list.previousSelected, before);
    EXPECT_EQ(list.firstVisible, c.first);
  }
}

TEST(MenuScrollList, AShortListNeverScrollsAndValuesSelect) {
  cMenuScrollList list = ListOf(4, 8);
  list.Select(3);
  EXPECT_EQ(list.firstVisible, 0);
  EXPECT_EQ(list.SelectByValue(20), 1);
  EXPECT_EQ(list.selected, 2);
  EXPECT_EQ(list.SelectByValue(25), 0);
  EXPECT_EQ(list.selected, 2);
  cMenuScrollList empty = ListOf(0, 8);
  empty.Select(5);
  EXPECT_EQ(empty.selected, 0);
  list.AddEntry(std::string(300, 'x').c_str(), 1, 1);  // cut, never past the record
  EXPECT_EQ(std::string(list.entries[4].text).size(), 127u);
}

}  // namespace
