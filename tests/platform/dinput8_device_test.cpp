/*
 * Plays scripted input through the DirectInput 8 layer and checks what its keyboard, mouse and
 * joystick devices report. Most tests pass a script to the fixture struct, set up a device,
 * acquire it, and then alternate BeginFrame with a read, since BeginFrame moves the source to its
 * next frame and the reads describe that frame. The input source is a global setting that is in
 * place just while DirectInput8Create runs. Other tests hand scripts straight to the parser,
 * measure the heap it keeps, or plug in SDL virtual joysticks.
 */
#include <SDL.h>
#include <malloc.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dinput8/dinput8.h"
#include "platform/dinput8/source.h"

using namespace dinput8;

namespace {

// The helpers check with EXPECT because ASSERT returns without a value, which does not compile in
// a constructor or in a function that returns something.
struct Input {
  std::unique_ptr<IDirectInput8> di;
  explicit Input(const char* script) {
    std::string err;
    auto src = MakeScriptedSource(script, &err);
    EXPECT_TRUE(src) << err;
    SetInputSource(src);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &di), DI_OK);
    // The DirectInput object must have kept the source by now: later BeginFrame calls still play
    // the script although the global setting is empty again.
    SetInputSource(nullptr);
  }
  // The device comes back configured but not acquired, as the tests check Acquire themselves. The
  // data format is required before that call.
  std::unique_ptr<IDirectInputDevice8> Keyboard(DWORD coop = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) {
    std::unique_ptr<IDirectInputDevice8> d;
    EXPECT_EQ(di->CreateDevice(GUID_SysKeyboard, &d), DI_OK);
    EXPECT_EQ(d->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    EXPECT_EQ(d->SetCooperativeLevel(nullptr, coop), DI_OK);
    return d;
  }
  std::vector<DIDEVICEINSTANCE> Joysticks() {
    std::vector<DIDEVICEINSTANCE> out;
    di->EnumDevices(
        DI8DEVCLASS_GAMECTRL,
        [](const DIDEVICEINSTANCE* i, void* ctx) {
          // The lambda captures nothing so that it converts to a plain callback pointer; the
          // vector travels through ctx. Entries are copied so that the list outlives the
          // enumeration.
          static_cast<std::vector<DIDEVICEINSTANCE>*>(ctx)->push_back(*i);
          return DIENUM_CONTINUE;
        },
        &out, DIEDFL_ATTACHEDONLY);
    return out;
  }
  // The index is a position in the current enumeration of attached devices, which runs anew on
  // each call.
  std::unique_ptr<IDirectInputDevice8> Joystick(int index) {
    auto list = Joysticks();
    std::unique_ptr<IDirectInputDevice8> d;
    EXPECT_LT(index, int(list.size()));
    EXPECT_EQ(di->CreateDevice(list[index].guidInstance, &d), DI_OK);
    EXPECT_EQ(d->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    EXPECT_EQ(d->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    return d;
  }
};

HRESULT SetAxisDword(IDirectInputDevice8& d, DWORD prop, DWORD type, DWORD value) {
  DIPROPDWORD p{};
  // The header holds the size of the whole property, its own size, the object and how to read the
  // object. Here the object is an axis type combined with an instance number.
  p.diph = {sizeof p, sizeof(DIPROPHEADER), type, DIPH_BYID};
  p.dwData = value;
  return d.SetProperty(prop, &p.diph);
}

HRESULT SetRange(IDirectInputDevice8& d, DWORD how, DWORD obj, LONG lo, LONG hi) {
  DIPROPRANGE r{};
  // With DIPH_DEVICE and object 0 the range covers the whole device; with DIPH_BYOFFSET the object
  // is an offset in the data format.
  r.diph = {sizeof r, sizeof(DIPROPHEADER), obj, how};
  r.lMin = lo, r.lMax = hi;
  return d.SetProperty(DIPROP_RANGE, &r.diph);
}

}  // namespace

TEST(Dinput8Keys, ScancodesMapByPhysicalPosition) {
  struct Case {
    SDL_Scancode sc;
    int code;
  } cases[] = {
      {SDL_SCANCODE_Z, 0x2C},          {SDL_SCANCODE_Y, 0x15},           {SDL_SCANCODE_MINUS, 0x0C},
      {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_SEMICOLON, 0x27},   {SDL_SCANCODE_LEFTBRACKET, 0x1A},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_SLASH, 0x35},     {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_KP_ENTER, 0x9C},   {SDL_SCANCODE_RCTRL, 0x9D},       {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_KP_DIVIDE, 0xB5},  {SDL_SCANCODE_UP, 0xC8},          {SDL_SCANCODE_DELETE, 0xD3},
      {SDL_SCANCODE_F11, 0x57},        {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_UNKNOWN, 0},
  };
  // Codes with bit 7 set belong to the extended keys: keypad Enter is 0x9C, which is 0x1C plus
  // 0x80. An unknown scancode gives 0, meaning no key.
  for (const Case& c : cases) EXPECT_EQ(KeyCodeForScancode(c.sc), c.code) << SDL_GetScancodeName(c.sc);
}

TEST(Dinput8Keyboard, StateHasBit7ForHeldKeysAndNoWindowsKey) {
  Input in("key 2C DB down\nframe\nkey 2C up\nframe\n");
  // The script holds 0xDB, the left Windows key, down as well; DISCL_NOWINKEY must hide it from
  // the state.
  auto kb = in.Keyboard(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
  ASSERT_EQ(kb->Acquire(), DI_OK);
  BYTE keys[256];
  in.di->BeginFrame();
  ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
  EXPECT_EQ(keys[0x2C], 0x80);
  EXPECT_EQ(keys[0xDB], 0);
  EXPECT_EQ(keys[0x15], 0);
  in.di->BeginFrame();
  ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
  EXPECT_EQ(keys[0x2C], 0);
  // The buffer is one byte short of the 256 that the keyboard format fills.
  EXPECT_EQ(kb->GetDeviceState(255, keys), DIERR_INVALIDPARAM);
}

TEST(Dinput8Keyboard, AcquisitionFollowsTheFocus) {
  // Frame 1 lacks the focus, frame 2 has it, frames 3 and 4 lack it again. The state of frame 1
  // already counts before the first BeginFrame, so the early Acquire is refused.
  Input in("focus off\nframe\nfocus on\nframe\nfocus off\nframe 2\n");
  std::unique_ptr<IDirectInputDevice8> kb;
  ASSERT_EQ(in.di->CreateDevice(GUID_SysKeyboard, &kb), DI_OK);
  EXPECT_EQ(kb->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  EXPECT_EQ(kb->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE), DIERR_INVALIDPARAM);
  EXPECT_EQ(kb->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DIERR_UNSUPPORTED);
  kb = in.Keyboard();
  EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);
  BYTE keys[256];
  // A refused Acquire leaves the device unacquired, so this is not reported as lost input.
  EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
  in.di->BeginFrame();  // focus on
  in.di->BeginFrame();  // focus on
  EXPECT_EQ(kb->Acquire(), DI_OK);
  EXPECT_EQ(kb->Acquire(), DI_NOEFFECT);
  EXPECT_EQ(kb->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_ACQUIRED);
  in.di->BeginFrame();  // focus lost
  // The loss is reported once and ends the acquisition; the next read finds a device that is
  // simply not acquired.
  EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_INPUTLOST);
  EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);

  // A background device keeps reading without the focus.
  auto bg = in.Keyboard(DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  EXPECT_EQ(bg->Acquire(), DI_OK);
  EXPECT_EQ(bg->GetDeviceState(256, keys), DI_OK);
}

TEST(Dinput8Mouse, DeltasBelongToOneFrameAndButtonsPersist) {
  Input in("mouse 5 -3 1\nbutton 1 down\nframe 2\nmouse 7 0\nframe\n");
  std::unique_ptr<IDirectInputDevice8> m;
  ASSERT_EQ(in.di->CreateDevice(GUID_SysMouse, &m), DI_OK);
  ASSERT_EQ(m->SetDataFormat(&c_dfDIMouse2), DI_OK);
  ASSERT_EQ(m->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  ASSERT_EQ(m->Acquire(), DI_OK);
  DIMOUSESTATE2 s;
  // A wheel step of 1 reads as 120. "frame 2" yields two frames: the first carries the movement 5,
  // -3, the second has none, while button 1 stays down in both.
  struct Want {
    LONG x, y, z;
    BYTE b1;
  } want[] = {{5, -3, 120, 0x80}, {0, 0, 0, 0x80}, {7, 0, 0, 0x80}, {0, 0, 0, 0}};  // past the end all is released
  for (const Want& w : want) {
    in.di->BeginFrame();
    ASSERT_EQ(m->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, w.x);
    EXPECT_EQ(s.lY, w.y);
    EXPECT_EQ(s.lZ, w.z);
    EXPECT_EQ(s.rgbButtons[1], w.b1);
    EXPECT_EQ(s.rgbButtons[0], 0);
  }
}

TEST(Dinput8Joystick, CapabilitiesObjectsAndName) {
  Input in("joy 0 attach axes=X,Y,Rz,S povs=2 buttons=12 name=Test Pad Pro\nframe\n");
  // A joystick attached in the script's first frame is listed before any BeginFrame. Its name runs
  // to the end of the line, spaces included.
  auto list = in.Joysticks();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0].tszProductName, "Test Pad Pro");
  auto j = in.Joystick(0);
  DIDEVCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(j->GetCapabilities(&caps), DI_OK);
  EXPECT_EQ(caps.dwAxes, 4u);
  EXPECT_EQ(caps.dwButtons, 12u);
  EXPECT_EQ(caps.dwPOVs, 2u);
  std::vector<DIDEVICEOBJECTINSTANCE> axes;
  ASSERT_EQ(j->EnumObjects(
                [](const DIDEVICEOBJECTINSTANCE* o, void* ctx) {
                  static_cast<std::vector<DIDEVICEOBJECTINSTANCE>*>(ctx)->push_back(*o);
                  return DIENUM_CONTINUE;
                },
                &axes, DIDFT_AXIS),
            DI_OK);
  ASSERT_EQ(axes.size(), 4u);
  EXPECT_EQ(axes[0].guidType, GUID_XAxis);
  EXPECT_EQ(axes[2].guidType, GUID_RzAxis);
  // The offset is the fixed place of Rz in the joystick state, although Rz is only the third axis
  // this device has.
  EXPECT_EQ(axes[2].dwOfs, DIJOFS_RZ);
  EXPECT_EQ(axes[3].guidType, GUID_Slider);
  EXPECT_EQ(axes[3].dwOfs, DIJOFS_SLIDER(0));
}

// Dead zone 20 % and saturation 60 % of the deflection, range -1000..1000.
TEST(Dinput8Joystick, DeadZoneAndSaturationShapeTheAxis) {
  // Full deflection is about 32767, so the dead zone ends near 6553 and saturation starts near
  // 19660. Raw 13107 lies halfway between them and gives 500; raw 9830 gives about 249.97, which
  // has to round to 250.
  struct Case {
    int raw;
    LONG want;
  } cases[] = {
      {0, 0},         {6000, 0},          {-6553, 0},     {13107, 500},  {-13107, -500},
      {19661, 1000},  {32767, 1000},      {-32768, -1000}, {9830, 250},
  };
  std::string script = "joy 0 attach axes=X,Y,Z,Rx,Ry,Rz,S,S\n";
  for (const Case& c : cases) script += "joy 0 axis 0 " + std::to_string(c.raw) + "\nframe\n";
  Input in(script.c_str());
  auto j = in.Joystick(0);
  // The range is set for the whole device, so the untouched Y axis is centred on 0 too.
  ASSERT_EQ(SetRange(*j, DIPH_DEVICE, 0, -1000, 1000), DI_OK);
  ASSERT_EQ(SetAxisDword(*j, DIPROP_DEADZONE, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(0), 2000), DI_OK);
  ASSERT_EQ(SetAxisDword(*j, DIPROP_SATURATION, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(0), 6000), DI_OK);
  // Three refusals: an instance beyond the eight axes, a dead zone above 10000 (100 %), and a
  // range whose ends are equal.
  EXPECT_EQ(SetAxisDword(*j, DIPROP_DEADZONE, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(9), 10), DIERR_OBJECTNOTFOUND);
  EXPECT_EQ(SetAxisDword(*j, DIPROP_DEADZONE, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(1), 10001), DIERR_INVALIDPARAM);
  EXPECT_EQ(SetRange(*j, DIPH_BYOFFSET, DIJOFS_Y, 5, 5), DIERR_INVALIDPARAM);
  ASSERT_EQ(j->Acquire(), DI_OK);
  for (const Case& c : cases) {
    in.di->BeginFrame();
    ASSERT_EQ(j->Poll(), DI_OK);
    DIJOYSTATE2 s;
    ASSERT_EQ(j->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, c.want) << "raw " << c.raw;
    EXPECT_EQ(s.lY, 0);  // untouched axes rest in the centre
    EXPECT_EQ(s.rgdwPOV[0], DIPOV_CENTERED);
  }
}

TEST(Dinput8Joystick, UnplugLosesTheDeviceAndCountsAsAChange) {
  Input in("joy 0 attach povs=1\njoy 0 pov 0 4500\njoy 0 button 3 down\nframe\njoy 0 detach\nframe\n"
           "joy 0 attach\nframe\n");
  auto j = in.Joystick(0);
  std::uint32_t changes = in.di->DeviceChangeCount();
  ASSERT_EQ(j->Acquire(), DI_OK);
  in.di->BeginFrame();
  DIJOYSTATE2 s;
  ASSERT_EQ(j->Poll(), DI_OK);
  ASSERT_EQ(j->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.rgdwPOV[0], 4500u);
  // A hat the device lacks reads as centred, not as 0, which would mean pushed up.
  EXPECT_EQ(s.rgdwPOV[1], DIPOV_CENTERED);
  EXPECT_EQ(s.rgbButtons[3], 0x80);
  in.di->BeginFrame();
  // Poll is the first call to meet the missing device and reports the loss; acquiring again then
  // names the cause.
  EXPECT_EQ(j->Poll(), DIERR_INPUTLOST);
  EXPECT_EQ(j->Acquire(), DIERR_UNPLUGGED);
  EXPECT_TRUE(in.Joysticks().empty());
  EXPECT_NE(in.di->DeviceChangeCount(), changes);
  in.di->BeginFrame();
  auto list = in.Joysticks();
  ASSERT_EQ(list.size(), 1u);  // plugged in again: a new device
  EXPECT_EQ(in.di->GetDeviceStatus(list[0].guidInstance), DI_OK);
  // The old device object stays bound to the joystick that left, even though joy 0 is attached
  // again.
  EXPECT_EQ(j->Acquire(), DIERR_UNPLUGGED);
}

TEST(Dinput8Script, BadScriptsAreRefusedWithTheirLine) {
  // Limits shown here: key codes are hexadecimal up to FF, mouse buttons end at 7, hat angles end
  // below 36000, and buttons=4 allows 0 to 3. A joystick must be attached before use, and a frame
  // takes one mouse line at most.
  const char* bad[] = {
      "frame 0",          "key 2C sideways",  "key 100 down",       "key zz down",
      "button 8 down",    "mouse 1",          "focus maybe",        "joy 0 axis 0 5",
      "joy 0 attach axes=X,X", "joy 0 attach axes=Q", "joy 0 attach povs=5",  "joy 0 attach\njoy 0 attach",
      "joy 0 attach\njoy 0 axis 2 0", "joy 0 attach\njoy 0 axis 0 40000", "joy 0 attach povs=1\njoy 0 pov 0 36000",
      "joy 0 attach buttons=4\njoy 0 button 4 down", "jump", "mouse 1 1\nmouse 2 2",
  };
  for (const char* s : bad) {
    std::string err;
    EXPECT_FALSE(MakeScriptedSource(s, &err)) << s;
    // rfind from position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(err.rfind("line ", 0), 0u) << s << ": " << err;
  }
  std::string err;
  // Accepted input includes comments, also after a command, blank lines, a 0x prefix and
  // lower-case digits.
  EXPECT_TRUE(MakeScriptedSource("# nothing\n\nkey 0x1e down # A\nframe 3\n", &err)) << err;
  EXPECT_FALSE(LoadScriptedSource("/nonexistent/input.txt", &err));
}

TEST(Dinput8Script, LongScriptsAreStoredAsChanges) {
  // Six megabytes of frames that change nothing, and of frames that each
  // change one key: what is kept grows with the changes, not with the frames.
  std::string still, toggling;
  for (int i = 0; i < 1000000; ++i) still += "frame\n";
  for (int i = 0; i < 200000; ++i) toggling += "key 1e down\nframe\nkey 1e up\nframe\n";
  struct Case {
    const std::string* script;
    // 64 KiB for a million unchanged frames leaves no room for even one byte each. The toggling
    // script has 34 bytes per two frames, so four times its size allows 68 bytes per changed
    // frame.
    std::size_t budget;
  } cases[] = {{&still, 64 << 10}, {&toggling, 4 * toggling.size()}};
  // Heap in use, with the large blocks malloc maps on their own.
  auto in_use = [] {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  for (const Case& c : cases) {
    // Both script strings exist by now and cancel out. The source must still be alive at the
    // second reading.
    const std::size_t before = in_use();
    std::string err;
    auto src = MakeScriptedSource(*c.script, &err);
    ASSERT_TRUE(src) << err;
    const std::size_t kept = in_use() - before;
    EXPECT_LT(kept, c.budget) << c.script->size() << " bytes of script";
  }
  // The frames still come one by one, with each state and then the end.
  Input in("key 1e down\nmouse 4 0\nframe\nframe 2\nkey 1e up\nframe\nframe\n");
  auto k = in.Keyboard();
  std::unique_ptr<IDirectInputDevice8> m;
  ASSERT_EQ(in.di->CreateDevice(GUID_SysMouse, &m), DI_OK);
  ASSERT_EQ(m->SetDataFormat(&c_dfDIMouse2), DI_OK);
  ASSERT_EQ(m->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  ASSERT_EQ(k->Acquire(), DI_OK);
  ASSERT_EQ(m->Acquire(), DI_OK);
  // The script holds 1 + 2 + 1 + 1 = 5 frames; the sixth row is past its end. The movement of 4
  // shows in the first frame only.
  const struct {
    BYTE a;
    LONG dx;
  } want[] = {{0x80, 4}, {0x80, 0}, {0x80, 0}, {0, 0}, {0, 0}, {0, 0}};
  for (const auto& w : want) {
    in.di->BeginFrame();
    BYTE keys[256];
    DIMOUSESTATE2 s;
    ASSERT_EQ(k->GetDeviceState(256, keys), DI_OK);
    ASSERT_EQ(m->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(keys[0x1E], w.a);
    EXPECT_EQ(s.lX, w.dx);
  }
}

// SDL's virtual joysticks stand in for a controller plugged in while the game runs.
TEST(Dinput8Sdl, HotPluggedJoystickAppearsAndDisappears) {
  auto sdl = MakeSdlSource();
  SetInputSource(sdl);
  std::unique_ptr<IDirectInput8> di;
  ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &di), DI_OK);
  SetInputSource(nullptr);
  auto count = [&] {
    int n = 0;
    // The comma expression adds one to the counter and then returns DIENUM_CONTINUE.
    di->EnumDevices(DI8DEVCLASS_GAMECTRL, [](const DIDEVICEINSTANCE*, void* c) { return ++*static_cast<int*>(c), DIENUM_CONTINUE; },
                    &n, DIEDFL_ATTACHEDONLY);
    return n;
  };
  di->BeginFrame();
  // Controllers already connected to the machine count here, so later checks compare with this
  // number instead of zero.
  int before = count();
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 10, 1);
  if (index < 0) GTEST_SKIP() << "no virtual joystick driver: " << SDL_GetError();
  di->BeginFrame();
  EXPECT_EQ(count(), before + 1);
  std::uint32_t changes = di->DeviceChangeCount();
  SDL_JoystickDetachVirtual(index);
  // The attach and the detach are looked for only after a BeginFrame.
  di->BeginFrame();
  EXPECT_EQ(count(), before);
  EXPECT_NE(di->DeviceChangeCount(), changes);
}
