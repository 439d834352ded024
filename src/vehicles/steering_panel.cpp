/*
 * Ties text fields to gBasicSettings.percentages and, after each read-back, hands the player's
 * cell to gPlayerCar.SetCar again.
 */
#include "vehicles/steering_panel.h"

#include "vehicles/car_settings.h"
#include "vehicles/player_car.h"
#include "world/game.h"

cParamPanel gSteeringPanel;

void OpenSteeringPanel(int x, int y) {
  gSteeringPanel.Open(x, y, 400);
  // Rows already present mean the panel was open before this call, and adding them again would
  // double them. Close empties the rows, so the next opening builds them anew.
  if (!gSteeringPanel.open || gSteeringPanel.rows.count > 0) return;
  for (int k = 0; k < kCarParameterCount; ++k)
    gSteeringPanel.AddRow(4, 2 + 20 * k, kCarParameterLabels[k], &gBasicSettings.percentages[k],
                          &gSteeringPanel.frame);
}

void CloseSteeringPanel() { gSteeringPanel.Close(); }

bool SteeringPanelOpen() { return gSteeringPanel.open != 0; }

int UpdateSteeringPanel() {
  if (!gSteeringPanel.open) return 0;
  gSteeringPanel.Update();
  // A model without a row would report itself again every frame; it keeps
  // the values it has.
  cGameCell* player = Game.level.playerCell;
  if (player != nullptr && player->TypeName() != nullptr && FindCarSettings(player->TypeName()) >= 0)
    gPlayerCar.SetCar(player);
  return 1;
}
