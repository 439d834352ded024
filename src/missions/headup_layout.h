#pragma once
// Where the HUD's pictures sit in the HUD texture ("Nheadup", 256 x 256):
// the HUD and the overlays draw these cells, the demo-data tool paints them
// at the same places. Texture pixels, top left origin.

namespace hud {

struct Cell {
  float x, y, w, h;
};

constexpr float kTextureSize = 256.0f;

// A nine-part frame with a kFrameBorder edge and a see-through middle.
constexpr Cell kFrame{0, 0, 32, 32};
constexpr float kFrameBorder = 4.0f;
constexpr Cell kFill{32, 0, 16, 16};  // solid white
constexpr Cell kLamp{48, 0, 16, 16};  // a round lamp
// Map blips: a dot, a dot with a ring under it (below the camera), the
// north marker, the player's arrow (pointing up), the ring of a circle.
constexpr Cell kBlip{64, 0, 16, 16};
constexpr Cell kBlipBelow{80, 0, 16, 16};
constexpr Cell kNorth{96, 0, 16, 16};
constexpr Cell kPlayerArrow{112, 0, 16, 16};
constexpr Cell kCircle{128, 0, 32, 32};
constexpr Cell kHeightArrow{160, 0, 16, 32};  // points up
constexpr Cell kAltitudeMarker{176, 0, 15, 16};
constexpr Cell kItem{192, 0, 13, 13};
// A bar that brightens to the right, and the gauge strip of the speed.
constexpr Cell kBar{0, 32, 128, 16};
constexpr Cell kGauge{128, 32, 128, 16};
// The cop-alarm icon, its arresting look, the anticop icon.
constexpr Cell kCopAlarm{0, 48, 54, 79};
constexpr Cell kCopArrest{54, 48, 54, 79};
constexpr Cell kAnticop{108, 48, 54, 79};
// The mission panels' labels, in the texture's language, one per 18-pixel
// row beside the values: clock, record, gates, lap. The first two rows
// label the panel of the other mission types.
constexpr Cell kRaceLabels{192, 48, 64, 72};
constexpr Cell kMissionLabels{192, 48, 64, 36};
constexpr float kLabelRow = 18.0f;

// The player's place in the ranking row: place n (1 to 7) is cell n - 1.
constexpr Cell kPlace{0, 128, 28, 20};
constexpr int kPlaceCells = 7;
// The countdown: "3", "2", "1" and the start sign.
constexpr Cell kCountdown{0, 160, 64, 64};
constexpr int kCountdownCells = 4;

// Normalised texture corner and size of a cell, for the 2D layer.
constexpr float U(const Cell& c) { return c.x / kTextureSize; }
constexpr float V(const Cell& c) { return c.y / kTextureSize; }
constexpr float DU(const Cell& c) { return c.w / kTextureSize; }
constexpr float DV(const Cell& c) { return c.h / kTextureSize; }
// Cell i of a row of equal cells starting at c.
constexpr Cell Nth(const Cell& c, int i) { return Cell{c.x + c.w * float(i), c.y, c.w, c.h}; }

}  // namespace hud
