// Fragment timers run for fragments that may never come to rest.
#include <vector>

#include "physics_fixture.h"

namespace {

std::vector<TAMotion_FragmentEvent> g_events;
// Copies the event, so the test can read it after the callback has returned and the body is gone.
void Record(void* r) { g_events.push_back(*static_cast<TAMotion_FragmentEvent*>(r)); }

class FragmentTimers : public PhysicsScratch {};

TEST_F(FragmentTimers, FragmentsWithoutTheDeactivateFlagStillActivateAndExpire) {
  // With no gravity and no starting velocity, only the timer can wake this fragment. [late] sets
  // no deactivate of its own and takes the 0 from [default].
  WriteFile("Physics.ini",
            "[global]\r\ngravity = 0, 0, 0\r\n[deactivation]\r\nenabled = 1\r\ntime_intervall = 0.25\r\n"
            "[default]\r\nactive = 0\r\ndeactivate = 0\r\ngravity = 0\r\n"
            "[late]\r\nfragment_activation = 0.4\r\nfragment_lifetime = 0.6\r\n");
  WriteHull("late", writers::box_hull(200, 200, 200, 1));
  InitWorld();
  g_events.clear();
  TAMotion_SetFragmentCallback(Record);
  TAMotion_body h = TAMotion_CreateFragment(-1, nullptr, At(0, 1000, 0), "late", cVector{0, 0, 0});
  TAMotion_ResetPhysics();
  TAMotion_SetFocusPoint(cVector{0, 0, 0});
  ASSERT_FALSE(TAMotion_TestFlags(h, TAMOTION_DEACTIVATE));
  EXPECT_FALSE(TAMotion_TestFlags(h, TAMOTION_ACTIVE));
  TAMotion_Simulate(0.25f, 1);  // activation 0.4 - 0.25 = 0.15
  EXPECT_FALSE(TAMotion_TestFlags(h, TAMOTION_ACTIVE));
  TAMotion_Simulate(0.25f, 1);  // below 0: it starts to spin
  EXPECT_TRUE(TAMotion_TestFlags(h, TAMOTION_ACTIVE));
  // Three steps are enough even if the lifetime counts only from activation: 0.6 - 3 * 0.25 =
  // -0.15. The loop stops at the first event.
  for (int i = 0; i < 3 && g_events.empty(); ++i) TAMotion_Simulate(0.25f, 1);  // lifetime 0.6 runs out
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].body, h);
  EXPECT_EQ(g_events[0].expired, 1);
  // The handle no longer leads to a body, though its value still identifies the fragment in the
  // event.
  EXPECT_EQ(tamotion::BodyOf(h), nullptr);
  TAMotion_SetFragmentCallback(nullptr);
}

}  // namespace
