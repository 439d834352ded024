/*
 * Exercises a growable array, an array of pointers, a circular doubly linked list that owns its
 * items, and a function that fits callback slots of different signatures. The array tests pin down
 * the exact growth steps and what happens when growing moves the elements. The list tests follow
 * the links in both directions while nodes are added and removed down to empty.
 */
#include "core/containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Record {
  int id;
  float value;
};

TEST(GrowArray, CapacityGoesTenFifteenTwentyTwoAndRestartsAfterFree) {
  cGrowArray<Record> a;
  // Growth is counted in 256ths, so 384 means 1.5: 10 becomes 15, then 22 (22.5 cut down), then
  // 33.
  EXPECT_EQ(a.growth, 384);
  std::vector<int> capacities;
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(a.Push({i, i * 0.5f}), i + 1);
    if (capacities.empty() || capacities.back() != a.capacity) capacities.push_back(a.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int>{10, 15, 22, 33}));
  for (int i = 0; i < 23; ++i) EXPECT_EQ(a[i].id, i);  // survived every move

  a.Free();
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.growth, 384);
  a.Push({1, 0});
  EXPECT_EQ(a.capacity, 10);
}

TEST(GrowArray, GrowsEvenWhenTheFactorWouldNotAndPushesItsOwnElement) {
  cGrowArray<int> a;
  a.growth = 256;  // factor 1: capacity x 1 would never make room
  for (int i = 0; i < 12; ++i) a.Push(i);
  EXPECT_EQ(a.count, 12);
  EXPECT_GE(a.capacity, 12);

  cGrowArray<int> b;
  for (int i = 0; i < 10; ++i) b.Push(i * 7);
  // The tenth push filled the block, so this one reallocates while its argument still refers to
  // the old block; the value 3 * 7 = 21 must be taken before that block goes.
  b.Push(b[3]);  // the source lives in the block being replaced
  EXPECT_EQ(b[10], 21);
}

TEST(PtrArray, PushesAndAddressesPointers) {
  cPtrArray a;
  int x = 0, y = 0;
  EXPECT_EQ(a.Push(&x), 1);
  EXPECT_EQ(a.Push(&y), 2);
  EXPECT_EQ(*a.At(1), &y);
}

TEST(List, AppendLinksCircularlyAndClearReleasesItems) {
  cList<std::string> list;
  EXPECT_EQ(list.first, nullptr);
  list.Append("one");
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.first, list.last);
  EXPECT_EQ(list.first->next, list.first);
  EXPECT_EQ(list.first->previous, list.first);
  list.Append("two");
  list.Append("three");
  EXPECT_EQ(list.last->next, list.first);
  EXPECT_EQ(list.first->previous, list.last);

  auto collect = [&] {
    std::vector<std::string> seen;
    auto* node = list.first;
    // A circular list has no null at its end, so the walk stops on returning to the first node;
    // the empty list needs its own check.
    if (node) do {
        seen.push_back(*node->item);
        node = node->next;
      } while (node != list.first);
    return seen;
  };
  EXPECT_EQ(collect(), (std::vector<std::string>{"one", "two", "three"}));
  list.Remove(list.first);
  EXPECT_EQ(collect(), (std::vector<std::string>{"two", "three"}));
  list.Remove(list.last);
  // Here the first node is also the last, so removing it must reset the list instead of leaving it
  // linked to itself.
  list.Remove(list.first);
  EXPECT_EQ(list.first, nullptr);
  list.Append("again");
  list.Clear();  // the sanitizer build sees any item left behind
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.last, nullptr);
}

TEST(DoNothing, FillsCallbackSlotsOfAnyShape) {
  void (*plain)() = &DoNothing;
  // The target pointer's type selects the signature, so the same name converts to both.
  void (*withArgs)(int*, float) = &DoNothing;
  plain();
  withArgs(nullptr, 1.0f);
  SUCCEED();
}

}  // namespace
