/*
 * Holds the progress globals; a reset renews all but the hooks.
 */
#include "missions/missions_state.h"

cScore gScore;
cPlayerStatus gPlayerStatus;
ProgressHooks gProgressHooks;

void ResetProgress() {
  gScore = cScore();
  gPlayerStatus = cPlayerStatus();
}
