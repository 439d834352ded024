#pragma once
// One game frame.
class cGame;

// skipSteer 1: the steer's Compute is not called (modal screens inside a game). Returns 0.
int MainRenderLoop(cGame& game, int skipSteer);
