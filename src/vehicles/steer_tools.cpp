/*
 * Holds two path tools that share PointAt but run on separate clocks. The driving aid recorder is
 * a state machine on gGlobalKeysIntValue: the Start, End and Idle calls only set the state, and
 * StepDrivingAidRecorder does the work on the next frame. The camera tool collects points, saves
 * or loads them, and plays them back while gGlobalKeysFloatValue is not -1. Its panel is closed
 * when playback starts and opened again when it stops.
 */
#include "vehicles/steer_tools.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/report.h"
#include "engine/text_font.h"
#include "vehicles/game_steer.h"
#include "world/game.h"

cDrivingAidRecorder gDrivingAidRecorder;
cCameraPathTool gCameraPathTool;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Both recorders build their points here, so only position and orientation differ from point to
// point.
cPathPoint PointAt(const cVector& position, const cMatrix& rotation) {
  cPathPoint p;
  p.orientation.SetFromMatrix(rotation);
  p.position = position;
  p.speed = 100.0f;
  p.parameterA = 50.0f;
  p.parameterB = 50.0f;
  return p;
}

void BigMessage(const char* text) {
  if (gSteerHooks.showBigMessage != nullptr) gSteerHooks.showBigMessage(text, 1.0f, 0);
}

void ShowCameraPathPanel() {
  cCameraPathTool& t = gCameraPathTool;
  t.panel.Open(20, 20, 64);
  // The rows are added only while the panel has none, so opening it again does not double them.
  // They point at the tool's own speed and align, which must outlive the panel.
  if (t.panel.open && t.panel.rows.count == 0) {
    t.panel.AddRow(4, 2, "Speed:", &t.speed, &t.panel.frame);
    t.panel.AddRow(4, 22, "Align:", &t.align, &t.panel.frame);
  }
  t.panelShown = t.panel.open;
}

void HideCameraPathPanel() {
  gCameraPathTool.panel.Close();
  gCameraPathTool.panelShown = 0;
}

void StopCameraPath() {
  gGlobalKeysFloatValue = -1.0f;
  ShowCameraPathPanel();
}

// The path dialog's stand-in: a file name typed in, "PTH" added when it has
// no extension. false when the entry is empty.
bool AskPathFile(const char* title, char (&file)[260]) {
  // With at most 255 characters entered, the four of ".PTH" and the terminator just fill the 260
  // bytes.
  InputDialog(title, file, 255);
  if (file[0] == '\0') return false;
  // Only the part after the last separator is searched for a dot: "a.b\cam" has no extension and
  // becomes "a.b\cam.PTH".
  const char* base = file;
  for (const char* p = file; *p != 0; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  if (std::strchr(base, '.') == nullptr) std::strcat(file, ".PTH");
  return true;
}

}  // namespace

// The name becomes part of a file path in StepDrivingAidRecorder, so refusing separators and ".."
// keeps the file inside the level's Mission folder.
bool IsDrivingAidPathName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strlen(name) > kAidPathNameSize || std::strstr(name, "..") != nullptr) return false;
  for (const char* p = name; *p != 0; ++p) {
    // isalnum is undefined for negative values, which a plain char can hold.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

void ResetDrivingAidRecorder(const char* configuredName) {
  cDrivingAidRecorder& r = gDrivingAidRecorder;
  r.name[0] = '\0';
  if (configuredName != nullptr && IsDrivingAidPathName(configuredName))
    std::snprintf(r.name, sizeof r.name, "%s", configuredName);
  else if (configuredName != nullptr && configuredName[0] != '\0')
    ErrorDialog("recordPlayerPath '%.40s' is no path name", configuredName);
  // An empty folder makes the next step with a name take the folder of the level then loaded.
  r.folder[0] = '\0';
  r.fileName[0] = '\0';
  r.path.Reset();
  gGlobalKeysIntValue = kAidPathIdle;
}

void EditDrivingAidPathName() {
  cDrivingAidRecorder& r = gDrivingAidRecorder;
  char entry[kAidPathNameSize + 1] = "DrivingAidPath";
  InputDialog("Enter Path for RecordPlayer", entry, kAidPathNameSize);
  // An empty entry clears the name and so switches the recorder off, while a refused one leaves
  // the old name in force.
  if (entry[0] == '\0') {
    r.name[0] = '\0';
  } else if (IsDrivingAidPathName(entry)) {
    std::snprintf(r.name, sizeof r.name, "%s", entry);
  } else {
    ErrorDialog("'%s' is no path name: letters, digits, '_', '-' and '.' only", entry);
  }
}

void StartDrivingAidRecording() {
  if (gDrivingAidRecorder.name[0] != '\0') gGlobalKeysIntValue = kAidPathStart;
}

void EndDrivingAidRecording() {
  // Once the state has moved on to saving, a second call changes nothing and the file is not
  // written twice.
  if (gDrivingAidRecorder.name[0] != '\0' && gGlobalKeysIntValue == kAidPathRecording)
    gGlobalKeysIntValue = kAidPathSave;
}

void IdleDrivingAidRecording() {
  if (gDrivingAidRecorder.name[0] != '\0') gGlobalKeysIntValue = kAidPathIdle;
}

void StepDrivingAidRecorder(const cVector& position, const cMatrix& matrix) {
  cDrivingAidRecorder& r = gDrivingAidRecorder;
  if (r.name[0] == '\0') return;
  if (r.folder[0] == '\0') std::snprintf(r.folder, sizeof r.folder, "%s", Game.level.levelFolder);
  char text[300];
  switch (gGlobalKeysIntValue) {
    case kAidPathIdle:
      E3D_print(2, 82, "PLAYERPATH CREATING INITALIZED", 0.75f, kWhite);
      break;
    case kAidPathStart:
      r.path.Reset();
      r.path.Compute();
      r.path.flags = kPathOpen;
      gGlobalKeysIntValue = kAidPathRecording;
      // No point is stored at the start itself; it only serves as the origin from which the first
      // spacing is measured.
      r.last = position;
      break;
    case kAidPathRecording:
      std::snprintf(text, sizeof text, "Pathpoint: %ld", long(r.path.control.count));
      E3D_print(2, 82, text, 0.75f, kWhite);
      // Comparing squares spares the root. A point is added once the car is more than 10000 in a
      // straight line from the last one, so a car standing still adds none.
      if (LengthSquared(position.Minus(r.last)) > kAidPathPointSpacing * kAidPathPointSpacing) {
        r.path.AddControlPoint(PointAt(position, matrix));
        r.path.Compute();
        r.last = position;
      }
      break;
    case kAidPathSave:
      // snprintf returns the full length the text needed, so a result of at least the buffer size
      // means the path was cut off; clearing the name then skips the write.
      if (std::snprintf(r.fileName, sizeof r.fileName, "%sMission\\%s.pth", r.folder, r.name) >=
          int(sizeof r.fileName)) {
        ErrorDialog("Driving aid path: '%.200s' is too long", r.folder);
        r.fileName[0] = '\0';
      }
      // Moving on at once limits the save to a single frame.
      gGlobalKeysIntValue = kAidPathSaved;
      if (r.fileName[0] != '\0') r.path.SavePath(r.fileName);
      break;
    case kAidPathSaved:
      std::snprintf(text, sizeof text, "Path saved: %s", r.fileName);
      E3D_print(2, 82, text, 0.5f, kWhite);
      break;
  }
  // The switch may just have changed the state, so drawing begins in the same frame that handles
  // kAidPathStart.
  if (gGlobalKeysIntValue > kAidPathStart) DisplayPath(&r.path, 0, 0);
}

void InitCameraPathRecording() {
  cCameraPathTool& t = gCameraPathTool;
  t.path.Reset();
  t.path.Compute();
  t.path.flags |= kPathOpen | kPathSpline;
  t.initialised = 1;
  gGlobalKeysFloatValue = -1.0f;
  BigMessage("Path recording is initialised");
  ShowCameraPathPanel();
}

void AddCameraPathPoint(const cMatrix& camera) {
  gCameraPathTool.path.AddControlPoint(PointAt(camera.t, camera));
  gCameraPathTool.path.Compute();
  BigMessage("Path Point added");
}

int SaveCameraPath() {
  char file[260] = {};
  if (!AskPathFile("Save Path", file)) return 0;
  return gCameraPathTool.path.SavePath(file);
}

int LoadCameraPath() {
  cCameraPathTool& t = gCameraPathTool;
  char file[260] = {};
  if (!AskPathFile("Load Path", file)) return 0;
  if (!t.path.LoadPath(file)) return 0;
  t.path.Compute();
  t.initialised = 1;
  ShowCameraPathPanel();
  return 1;
}

void ToggleCameraPathPlayback() {
  cCameraPathTool& t = gCameraPathTool;
  // The exact comparison works because -1 is assigned as a marker and not computed; playback
  // counts up from 0.
  if (gGlobalKeysFloatValue != -1.0f) {
    StopCameraPath();
    return;
  }
  // A path needs two points before there is a way to go along.
  if (t.path.control.count < 2) return;
  if (t.align != 0.0f) t.path.flags |= kPathAlign;
  t.path.Compute();
  gGlobalKeysFloatValue = 0.0f;
  HideCameraPathPanel();
}

void StepCameraPathTool(float frameTime, cMatrix& camera) {
  cCameraPathTool& t = gCameraPathTool;
  if (gGlobalKeysFloatValue == -1.0f) {
    if (t.panelShown) {
      t.panel.Update();
      DisplayPath(&t.path, 0, 0);
    }
    return;
  }
  gGlobalKeysFloatValue += frameTime;
  cVector position;
  cMatrix rotation = camera;
  // The clock is in seconds: at speed 50, two seconds give 50 * 2 * 1000 = 100000 along the path.
  const int ended = t.path.GetTransformAt(t.speed * gGlobalKeysFloatValue * 1000.0f, &position, &rotation);
  rotation.t = position;
  camera = rotation;
  // The camera has already been set for this frame, so it stays at the last transform when
  // playback stops.
  if (ended) StopCameraPath();
}

// Speed and align are left alone, so the values set in the panel carry over to the next game.
void ResetCameraPathTool() {
  cCameraPathTool& t = gCameraPathTool;
  HideCameraPathPanel();
  t.path.Reset();
  t.initialised = 0;
  gGlobalKeysFloatValue = -1.0f;
}
