#include "mkdemo/ki.h"

#include <cstdio>

namespace mkdemo {

std::string KIIniText() {
  // Step intervals in seconds per speed class: with the traffic paths'
  // points some 8 m apart a medium car covers a segment in five steps of
  // 0.15 s (ten frames at 60 Hz), about 35 km/h; the pull lags the target by
  // about 2 m per 1 m/s, so faster traffic would cut the corners.
  std::string s =
      "[Traffic]\n"
      "speed_fast=0.2\n"
      "speed_medium=0.15\n"
      "speed_slow=0.1\n"
      "tilt_left_right=400\n"
      "rollback_x=20000\n"
      "rollback_z=20000\n"
      "\n"
      "[Transport]\n"
      "force_forward=40000\n"
      "tilt_left_right=400\n"
      "\n"
      "[Cops]\n"
      "a_forward=20\n"
      "vmax_forward=180\n"
      "a_tilt_left_right=0.5\n"
      "left_right_damp=1\n"
      "a_rollback_x=100\n"
      "a_rollback_z=100\n"
      "watchout_radius=60000\n";
  for (int n = 1; n <= 6; ++n) {
    char head[32];
    std::snprintf(head, sizeof head, "\n[Machine%d]\n", n);
    s += head;
    const bool spins = n == 1, swings = n == 2;
    // Forces per mm and per mm/s: a 200 kg post swings back at some 5 rad/s,
    // about critically damped.
    s += "pullback_force=" + std::string(swings ? "5" : "1") + "\n";
    s += "pullback_damp=" + std::string(swings ? "1.5" : "1") + "\n";
    // The righting acts through the inverse inertia: small factors keep it stable.
    s += "rollback_x=50\nrollback_z=50\nrollback_damp=3\n";
    s += std::string("rotation=") + (spins ? "0,600,0" : "0,0,0") + "\n";
    s += "rotation_damp=" + std::string(spins ? "300" : "1") + "\n";
    if (spins) s += std::string("objecttype=") + kSpinningMachine + "\n";
    if (swings) s += std::string("objecttype=") + kSwingingMachine + "\n";
  }
  return s;
}

}  // namespace mkdemo
