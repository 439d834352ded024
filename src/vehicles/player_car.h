#pragma once
// The player's hover car: a physics body without gravity, held, steered and
// levelled by the forces and torques applied here every frame, and the state
// machine that drives it. Lengths mm, speeds mm/s, times s; the car's nose is
// local -Z, its right side local +X, world Y is up.
#include <cstdint>

#include "core/math.h"
#include "physics/tamotion.h"
#include "vehicles/car_settings.h"

class cGameCell;
class cPath;

// States of the player car.
enum PlayerCarStateNumber : std::int32_t {
  kCarRecovering = 0,
  kCarAutopilot = 1,
  kCarDriving = 2,
  kCarAntigravOff = 3,
  kCarNoInput = 4,
  kCarCoasting = 5,
  kCarHandedOver = 6,
  kCarWrecked = 7,
  kCarWreckOver = 8,
  kCarParked = 9,
};

// The derived parameters, in the car's own order.
enum PlayerCarParameter : int {
  kPcAUp,
  kPcTiltUp,
  kPcADown,
  kPcTiltDown,
  kPcUpDownDamp,
  kPcALeftRight,
  kPcATiltLeftRight,
  kPcLeftRightDamp,
  kPcAForward,
  kPcABackward,
  kPcAutobrake,
  kPcBrake,
  kPcVmaxForward,
  kPcVmaxBackward,
  kPcARollbackX,
  kPcARollbackZ,
  kPcRollbackDamp,
  kPcATracking,
};

// Body flags the car uses.
constexpr std::uint32_t kBodyActive = 0x1;
constexpr std::uint32_t kBodyGravity = 0x2;
constexpr std::uint32_t kBodyObjectCollision = 0x4;
constexpr std::uint32_t kBodyWorldCollision = 0x20 | 0x40 | 0x80;
constexpr std::uint32_t kBodyDeactivation = 0x100;
constexpr std::uint32_t kBodyPlayerCar = 0x800;

// The player's body state, refilled at the start of every AI frame.
struct cPlayerCarState {
  cVector position;
  std::int32_t savedCameraType = 0;
  float standStillTimer = 0;
  cVector right;
  cVector angularVelocity;
  cVector velocity;
  float speed = 0;
  cMatrix rotation;
  cMatrix bodyMatrix;
  cVector forward;
};
extern cPlayerCarState gPlayerCarState;
extern float gPlayerHorizontalSpeed;
// 0 none, 1 UP held, 2 DOWN held.
extern std::int32_t gPlayerTiltCommand;
// Fills the block (and the horizontal speed) from a body.
void ReadPlayerCarState(TAMotion_body body);

// The ring of position samples the cops read.
constexpr int kPositionRingCapacity = 48;
struct PositionSample {
  cVector position;
  PositionSample* previous = nullptr;
  PositionSample* next = nullptr;
  std::uint32_t time = 0;  // ms
};
struct PositionRing {
  PositionSample samples[kPositionRingCapacity];
  PositionSample* head = nullptr;
  cVector lastPosition;
  std::int32_t length = 6;
};
extern PositionRing gPositionRing;
// The mission start's ring length: 48 for a Survival mission, 6 for any other.
extern std::int32_t gPositionRingLength;

// What the car reads of the AI frame, the cops and the missions; they fill
// it, and every game start puts it back (ResetPlayerCarWorld).
struct PlayerCarWorld {
  std::int32_t copAlarm = 0;
  std::int32_t copNear = 0;           // a cop came within 50000 this frame
  float missionCountdown = 0;         // the mission frame's start countdown
  float controlLock = 0;              // set by the cops
  std::int32_t multiplayerRace = 0;   // the mission type is the network race
  std::int32_t unlimitedTurbo = 0;    // cheat switch
  const cGameCell* const* parkBoxes = nullptr;
  std::int32_t parkBoxCount = 0;
  // Where a recovery puts the car: the last driving-aid marker, else a path
  // of the first enemy racer or traffic car. None: no recovery.
  const cGameCell* recoverMarker = nullptr;
  const cPath* recoverPath = nullptr;
  float recoverCountdown = 0;  // written by Recover for the game steer
};
extern PlayerCarWorld gPlayerCarWorld;

// The keys the driving state reads: analog values 0..1000 per mapper action
// and the held-frames counter of ANTIGRAV.
struct PlayerCarKeys {
  std::int32_t value[12] = {};
  std::int32_t antigravHeldFrames = 0;
};
PlayerCarKeys ReadPlayerCarKeys();  // from gMapper

class cPlayerCar {
 public:
  virtual ~cPlayerCar() = default;
  virtual int Init(int initialState, cGameCell* cell, int param);
  virtual void ApplyForces();

  int SetCar(cGameCell* cell);
  void SetParameters(int row, std::int32_t extrasMask);

  void Accelerate(float dt, float value);
  void Brake(float dt, float value);
  void AutoBrake(float dt);
  void Rise(float dt, float value);
  void Sink(float dt, float value);
  void Turbo(float dt, float value);
  void ToggleAntigrav();
  void SteerLeft(float dt, float value);
  void SteerRight(float dt, float value);

  // States.
  void Drive(float dt, int forcedKey);  // with ReadPlayerCarKeys
  void Drive(float dt, int forcedKey, const PlayerCarKeys& keys);
  void Autopilot(float dt);
  void CoastToStop(float dt);
  void HandOver(float dt);
  void Wrecked(float dt);
  void Park();
  int Recover(float countdown);
  void Wreck();
  void SetObject(cGameCell* cell);
  // The state's handler, then the attitude forces in every state but 7.
  void Step(float dt);
  // The engine layers' pitch and one volume, from this frame's state.
  void UpdateEngineSound();

  float Damage() const;
  const char* ModelName() const;

  // Base fields.
  std::int32_t state = kCarDriving;
  TAMotion_body body = -1;
  cGameCell* object = nullptr;
  std::int32_t effectSlot = -1;
  // Own fields.
  std::int32_t carIndex = -1;
  std::int32_t checkpointField = 0;
  cMatrix parkBox = gIdentityMatrix;
  std::int32_t turboActive = 0;
  float turboFuel = 0;  // the wreck timer in state 7
  float turboViewRamp = 0;
  std::int32_t multiplayerField = -1;
  float engineRev = -125.0f;
  float engineLoad = 0;
  float rideHeight = -6000.0f;
  std::int32_t brakeLights = 0;  // 0 off, 1 braking or reversing, 2 hard braking
  float flareValues[2] = {-1.0f, -1.0f};
  float wobble[2] = {};
  std::int32_t wreckKind = 0;
  float parameters[kCarParameterCount] = {};
  std::int32_t aiWord = 0;

 private:
  bool HeldAtParkBox() const;
  void DamageShake();
  void LateralGrip();
  void ResetRing();
};
extern cPlayerCar gPlayerCar;

// The player's share of the AI frame: the block refreshed from the body, the
// state's handler, the attitude forces, then the engine sound. Nothing for an
// unbound car.
void PlayerCarFrame(float dt);

// Uniform in [0, 1].
float PlayerCarRandom();
void ResetPlayerCarWorld();
