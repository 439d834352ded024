#include "shell/message_loop.h"

#include <gtest/gtest.h>

#include "engine/e3d.h"
#include "platform/win32/window.h"
#include "world/game.h"
#include "vehicles/vehicle_services.h"

namespace {

// Counts the frames it is stepped in and posts WM_QUIT in the one named.
class CountingSteer : public cSteer {
 public:
  explicit CountingSteer(int quitInFrame) : quitInFrame_(quitInFrame) {}
  void Compute(float) override {
    // Counts before comparing, so 3 posts the quit during the third step and the count still reads
    // 3 afterwards.
    if (++frames == quitInFrame_) win32::PostQuitMessage(0);
  }
  int frames = 0;

 private:
  int quitInFrame_;
};

class MessageLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_[0] = gAppActive[0];
    saved_[1] = gAppActive[1];
    win32::ResetMessageQueuesForTesting();
  }
  void TearDown() override {
    // The counter lived on the test's stack and is gone by now, so the global pointer must not
    // keep it.
    steer = nullptr;
    gLoopMode = kLoopNothing;
    gAppActive[0] = saved_[0];
    gAppActive[1] = saved_[1];
    win32::ResetMessageQueuesForTesting();
  }
  int saved_[2] = {};
};

TEST_F(MessageLoopTest, QuitPostedInAFrameEndsTheLoopBeforeTheNextFrame) {
  CountingSteer counter(3);
  steer = &counter;
  gLoopMode = kLoopGame;
  gAppActive[0] = gAppActive[1] = 1;
  MessageLoop();
  EXPECT_EQ(counter.frames, 3);
}

TEST_F(MessageLoopTest, InactiveWindowRunsNoFrameAndWaitsForTheQuit) {
  CountingSteer counter(1);
  steer = &counter;
  gLoopMode = kLoopGame;
  gAppActive[0] = 0;
  gAppActive[1] = 1;
  win32::PostQuitMessage(0);
  MessageLoop();
  EXPECT_EQ(counter.frames, 0);
}

TEST_F(MessageLoopTest, LoopModeNothingRunsNoFrame) {
  CountingSteer counter(1);
  steer = &counter;
  gLoopMode = kLoopNothing;
  gAppActive[0] = gAppActive[1] = 1;
  win32::PostQuitMessage(0);
  MessageLoop();
  EXPECT_EQ(counter.frames, 0);
}

TEST_F(MessageLoopTest, WindowProcedureSwallowsCloseAndKeysAndQuitsOnDestroy) {
  for (win32::UINT message : {win32::WM_CLOSE, win32::WM_KEYDOWN, win32::WM_KEYUP}) {
    EXPECT_EQ(WndProc(nullptr, message, 0, 0), 0);
  }
  // An empty queue shows that the close message was swallowed without posting a quit.
  win32::MSG taken;
  EXPECT_EQ(win32::PeekMessage(&taken, nullptr, 0, 0, win32::PM_REMOVE), 0);

  EXPECT_EQ(WndProc(nullptr, win32::WM_DESTROY, 0, 0), 0);
  ASSERT_NE(win32::PeekMessage(&taken, nullptr, 0, 0, win32::PM_REMOVE), 0);
  EXPECT_EQ(taken.message, win32::WM_QUIT);
}

}  // namespace
