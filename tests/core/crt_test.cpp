#include "core/crt.h"

#include <gtest/gtest.h>

TEST(Crt, RandFollowsTheOriginalSequence) {
  crt::srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int v : expected) EXPECT_EQ(crt::rand(), v);
}
