// The item list's hit test and its keyboard navigation order.
#include "menu/menu_items.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds small item lists by hand and checks which id a point or a navigation step yields. HitTest
// works on the rectangles, gated by the list's disabled ids and by two globals, so the first test
// has to put those back to 0. The navigation tests start from a five-entry order that the fixture
// sets up afresh, and each step goes on from where the last one ended.
TEST(MenuItems, HitsAreStrictlyInsideAndSkipDisabledAndModalBlockedIds) {
  cMenuItemList list;
  list.AddRect(100, 100, 50, 20, 7);
  list.AddRect(100, 100, 50, 20, 8);  // under 7: found only while 7 is disabled
  // Ids 2001 and 10000 still answer while gMenuModal is 1, where a point on 7 gives -1.
  list.AddRect(300, 300, 40, 40, 2001);
  list.AddRect(400, 300, 40, 40, 10000);
  struct Case {
    int x, y, modal, disable7;
    std::int32_t id;
  } cases[] = {
      {125, 110, 0, 0, 7},   {100, 110, 0, 0, -1},   {150, 110, 0, 0, -1},    {125, 100, 0, 0, -1},
      {125, 120, 0, 0, -1},  {101, 101, 0, 0, 7},    {149, 119, 0, 0, 7},     {125, 110, 0, 1, 8},
      {125, 110, 1, 0, -1},  {320, 320, 1, 0, 2001}, {420, 320, 1, 0, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " modal " << c.modal);
    gMenuModal = c.modal;
    // The list is shared by all cases, so an earlier Disable(7) would otherwise hide 7 from the
    // cases after it.
    list.disabled.count = 0;
    if (c.disable7) list.Disable(7);
    EXPECT_EQ(list.HitTest(c.x, c.y), c.id);
    EXPECT_EQ(list.hoveredId, c.id == -1 ? kMenuNoHover : c.id);
  }
  gMenuModal = 0;
  gMenuSliderDragging = 1;
  EXPECT_EQ(list.HitTest(125, 110), -1);
  gMenuSliderDragging = 0;
  EXPECT_EQ(list.Disable(9), 0);
  EXPECT_EQ(list.Disable(9), 0);  // once only
  // The drag flag is 0 again and 7 is enabled, so the miss below can come only from Clear.
  list.Clear();
  EXPECT_FALSE(list.Contains(7));
  EXPECT_EQ(list.HitTest(125, 110), -1);
}

class MenuNavigation : public ::testing::Test {
 protected:
  cMenuItemList list;
  // Two rows: 1 2 3 | 4 5, each row's first entry a group head.
  void SetUp() override {
    list.ResetNavigation(0);
    for (std::int32_t id : {1, 2, 3, 4, 5}) list.AddNavigation(id, id == 1 || id == 4);
  }
  std::vector<std::int32_t> Walk(std::int32_t (cMenuItemList::*step)(), int n) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back((list.*step)());
    return ids;
  }
};

TEST_F(MenuNavigation, StepsWrapAndSkipDisabledEntries) {
  list.Disable(3);
  EXPECT_EQ(Walk(&cMenuItemList::NavigateNext, 5), (std::vector<std::int32_t>{2, 4, 5, 1, 2}));
  // Carries on from 2, where the forward walk ended: back to 1, round to 5, then 4, and over the
  // disabled 3 to 2.
  EXPECT_EQ(Walk(&cMenuItemList::NavigatePrevious, 4), (std::vector<std::int32_t>{1, 5, 4, 2}));
  list.SetNavigationIndex(1);
  EXPECT_EQ(Walk(&cMenuItemList::NavigateNextGroup, 3), (std::vector<std::int32_t>{4, 1, 4}));
  list.SetNavigationIndex(5);
  EXPECT_EQ(Walk(&cMenuItemList::NavigatePreviousGroup, 2), (std::vector<std::int32_t>{4, 1}));
}

TEST_F(MenuNavigation, AllDisabledStopsAfterOnePassAndEmptyGivesMinusOne) {
  for (std::int32_t id : {1, 2, 3, 4, 5}) list.Disable(id);
  list.SetNavigationIndex(2);
  EXPECT_EQ(list.NavigateNext(), 3);  // one pass from 3 comes back to 3
  EXPECT_EQ(list.NavigatePreviousGroup(), 1);
  list.RemoveNavigationRange(1, 5);
  for (auto step : {&cMenuItemList::NavigateNext, &cMenuItemList::NavigatePrevious, &cMenuItemList::NavigateNextGroup,
                    &cMenuItemList::NavigatePreviousGroup})
    EXPECT_EQ((list.*step)(), -1);
}

TEST_F(MenuNavigation, RemovingARangeKeepsTheRestAndAnIndexInsideTheOrder) {
  list.SetNavigationIndex(5);
  // Both ends belong to the range: 2, 3 and 4 go, leaving 1 and 5.
  list.RemoveNavigationRange(2, 4);
  EXPECT_EQ(list.navigation.count, 2);
  EXPECT_EQ(list.NavigateNext(), 1);
  EXPECT_EQ(list.NavigateNext(), 5);
  list.ResetNavigation(40);  // an index the page left outside: no read past the order
  list.AddNavigation(9, 1);
  EXPECT_EQ(list.NavigateNext(), 9);
}

}  // namespace
