// The car-settings and extras tables as compiled into the program, their
// lookups, and the derivation of a car's driving values from a row.
#include "vehicles/car_settings.h"

#include "core/crt.h"

namespace {

// How a raw value becomes a physical one.
enum class Conversion { kMass, kKmh, kInertiaX, kInertiaY, kInertiaZ, kNone };

// Indexed by parameter, in the same order as kCarParameterLabels and the eighteen values of each
// settings row; a parameter moved in one has to move in all. The mass and inertia kinds multiply
// by an entry of CarBodyScales, kKmh by a constant, and kNone leaves the value as it is. Index 11,
// a_left_right, is therefore scaled by the y inertia entry.
constexpr Conversion kConversions[kCarParameterCount] = {
    Conversion::kMass,     Conversion::kMass,     Conversion::kMass,     Conversion::kMass,
    Conversion::kKmh,      Conversion::kKmh,      Conversion::kMass,     Conversion::kMass,
    Conversion::kNone,     Conversion::kNone,     Conversion::kNone,     Conversion::kInertiaY,
    Conversion::kInertiaZ, Conversion::kInertiaY, Conversion::kInertiaX, Conversion::kInertiaZ,
    Conversion::kInertiaY, Conversion::kMass,
};

// One km/h is 1000000 mm in 3600 s, so the basic forward limit of 170 becomes about 47223 mm/s.
constexpr float kKmhToMms = 277.78f;

// clang-format off
constexpr CarSettings kBasic = {
    "BASIC", "-", 0,
    {6.0f, -5.0f, -2.0f, -12.0f, 170.0f, 80.0f, 30.0f, 30.0f, 3.0f, 0.3f, 0.3f, 0.525f, 0.4f, 0.35f, 0.75f, 1.75f,
     0.4f, 0.0014f},
    0, "-", {0.0f, 0.0f, 0.0f}};
// clang-format on

}  // namespace

// The order is that of the parameter indices; a label out of place would name another parameter's
// value.
const char* const kCarParameterLabels[kCarParameterCount] = {
    "a_forward:",         "a_backward:",      "autobrake:",    "brake:",
    "vmax_forward:",      "vmax_backward:",   "a_up:",         "a_down:",
    "up_down_damp:",      "tilt_up:",         "tilt_down:",    "a_left_right:",
    "a_tilt_left_right:", "left_right_damp:", "a_rollback_x:", "a_rollback_z:",
    "rollback_damp:",     "a_tracking:",
};

// Constant copy of the basic row, which keeps the compiled values available whatever is written to
// gBasicSettings.
const CarSettings kBasicSettingsDefault = kBasic;
// Writable and read again on each DeriveCarParameters call, so a change here affects every car
// derived afterwards, but not values already derived. Its percentages field holds base values in
// raw units instead of percentages, such as 170 km/h for the forward limit.
CarSettings gBasicSettings = kBasic;

// clang-format off
const CarSettings gAdjustSettings = {
    "ADJUST", "-", 0,
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 6.0f, 6.0f, 6.0f, 5.0f, 5.0f, 6.0f, 1.0f},
    0, "-", {0.0f, 0.0f, 0.0f}};

// The eighteen numbers of a row are percentages of gBasicSettings, in parameter order. Racer03 has
// 100 throughout and so drives exactly like the basic car, while the 120 of Racer05 on a_forward
// turns the basic 6 into 7.2 before the mass is applied. The array has one element more than
// kCarSettingsRows; FindCarSettings stops at the first row without an id, so new cars belong
// before the closing row. Results are row indices, so inserting a car in the middle shifts the
// index of those behind it.
const CarSettings gCarSettings[kCarSettingsRows + 1] = {
    {"Racer01", "Lanx V12", 1, {90.0f, 90.0f, 100.0f, 100.0f, 80.0f, 80.0f, 90.0f, 90.0f, 100.0f, 100.0f, 100.0f, 90.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Racer", {-2000.0f, 2000.0f, 6000.0f}},
    {"Racer02", "Corvan M3", 2, {95.0f, 95.0f, 100.0f, 100.0f, 90.0f, 90.0f, 95.0f, 95.0f, 100.0f, 100.0f, 100.0f, 95.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Racer", {-3000.0f, 0.0f, 3000.0f}},
    {"Racer03", "Acora 1000", 3, {100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Racer", {-2000.0f, 2000.0f, 6000.0f}},
    {"Racer04", "DNC GTS", 4, {110.0f, 110.0f, 100.0f, 100.0f, 110.0f, 110.0f, 105.0f, 105.0f, 100.0f, 100.0f, 100.0f, 110.0f, 100.0f, 100.0f, 105.0f, 105.0f, 110.0f, 100.0f}, 0, "Racer", {-5000.0f, 0.0f, 6000.0f}},
    {"Racer05", "DNC 5X Hispec", 5, {120.0f, 120.0f, 100.0f, 100.0f, 125.0f, 125.0f, 110.0f, 110.0f, 100.0f, 100.0f, 100.0f, 120.0f, 100.0f, 100.0f, 110.0f, 110.0f, 120.0f, 130.0f}, 0, "Racer", {-5000.0f, 0.0f, 6000.0f}},
    {"Gangsta01", "Charger", 1, {90.0f, 90.0f, 100.0f, 100.0f, 83.0f, 83.0f, 90.0f, 90.0f, 100.0f, 100.0f, 100.0f, 90.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Gangsta", {-3000.0f, 0.0f, 3000.0f}},
    {"Gangsta02", "Yagor VM4", 2, {95.0f, 95.0f, 100.0f, 100.0f, 88.0f, 88.0f, 95.0f, 95.0f, 100.0f, 100.0f, 100.0f, 95.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Gangsta", {-2000.0f, 2000.0f, 6000.0f}},
    {"Gangsta03", "Electra 1000", 3, {100.0f, 100.0f, 100.0f, 100.0f, 98.0f, 98.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Gangsta", {-3000.0f, 0.0f, 3000.0f}},
    {"Gangsta04", "CMG M1", 4, {110.0f, 110.0f, 100.0f, 100.0f, 112.0f, 112.0f, 105.0f, 105.0f, 100.0f, 100.0f, 100.0f, 110.0f, 100.0f, 100.0f, 110.0f, 110.0f, 120.0f, 100.0f}, 0, "Gangsta", {-3000.0f, 0.0f, 3000.0f}},
    {"Gangsta05", "CMG Orbital", 5, {120.0f, 120.0f, 100.0f, 100.0f, 123.0f, 123.0f, 110.0f, 110.0f, 100.0f, 100.0f, 100.0f, 120.0f, 100.0f, 100.0f, 120.0f, 120.0f, 130.0f, 130.0f}, 0, "Gangsta", {-4000.0f, -2000.0f, 3000.0f}},
    {"Ruskie01", "Lansky V2", 1, {90.0f, 90.0f, 100.0f, 100.0f, 83.0f, 83.0f, 90.0f, 90.0f, 100.0f, 100.0f, 100.0f, 90.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Ruskie", {-3000.0f, 0.0f, 3000.0f}},
    {"Ruskie02", "Lansky Z1000", 2, {95.0f, 95.0f, 100.0f, 100.0f, 88.0f, 88.0f, 95.0f, 95.0f, 100.0f, 100.0f, 100.0f, 95.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Ruskie", {-8000.0f, -3000.0f, 0.0f}},
    {"Ruskie03", "Koronov", 3, {100.0f, 100.0f, 100.0f, 100.0f, 98.0f, 98.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Ruskie", {-3000.0f, 0.0f, 3000.0f}},
    {"Ruskie04", "Koronov MX", 4, {110.0f, 110.0f, 100.0f, 100.0f, 112.0f, 112.0f, 105.0f, 105.0f, 100.0f, 100.0f, 100.0f, 110.0f, 100.0f, 100.0f, 110.0f, 110.0f, 115.0f, 100.0f}, 0, "Ruskie", {-8000.0f, -3000.0f, 0.0f}},
    {"Ruskie05", "Koronov Cruiser", 5, {120.0f, 120.0f, 100.0f, 100.0f, 123.0f, 123.0f, 110.0f, 110.0f, 100.0f, 100.0f, 100.0f, 120.0f, 100.0f, 100.0f, 125.0f, 125.0f, 135.0f, 130.0f}, 0, "Ruskie", {-4000.0f, -2000.0f, 3000.0f}},
    {"Spaghetti01", "Triad", 1, {90.0f, 90.0f, 100.0f, 100.0f, 83.0f, 83.0f, 90.0f, 90.0f, 100.0f, 100.0f, 100.0f, 90.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Spaghetti", {-2000.0f, 2000.0f, 6000.0f}},
    {"Spaghetti02", "Triad V2", 2, {95.0f, 95.0f, 100.0f, 100.0f, 88.0f, 88.0f, 95.0f, 95.0f, 100.0f, 100.0f, 100.0f, 95.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Spaghetti", {2000.0f, 4000.0f, 6000.0f}},
    {"Spaghetti03", "Brioni 1000", 3, {100.0f, 100.0f, 100.0f, 100.0f, 98.0f, 98.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Spaghetti", {-3000.0f, 0.0f, 3000.0f}},
    {"Spaghetti04", "Brioni Integrale", 4, {110.0f, 110.0f, 100.0f, 100.0f, 112.0f, 112.0f, 105.0f, 105.0f, 100.0f, 100.0f, 100.0f, 110.0f, 100.0f, 100.0f, 105.0f, 105.0f, 110.0f, 100.0f}, 0, "Spaghetti", {-2000.0f, 2000.0f, 6000.0f}},
    {"Spaghetti05", "Pagalli Special", 5, {120.0f, 120.0f, 100.0f, 100.0f, 123.0f, 123.0f, 110.0f, 110.0f, 100.0f, 100.0f, 100.0f, 120.0f, 100.0f, 100.0f, 115.0f, 115.0f, 125.0f, 130.0f}, 0, "Spaghetti", {-2000.0f, 2000.0f, 6000.0f}},
    {"Sushi01", "Mato MX2", 1, {90.0f, 90.0f, 100.0f, 100.0f, 83.0f, 83.0f, 90.0f, 90.0f, 100.0f, 100.0f, 100.0f, 90.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Sushi", {2000.0f, 4000.0f, 6000.0f}},
    {"Sushi02", "Mato MX5", 2, {95.0f, 95.0f, 100.0f, 100.0f, 88.0f, 88.0f, 95.0f, 95.0f, 100.0f, 100.0f, 100.0f, 95.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Sushi", {-3000.0f, 0.0f, 3000.0f}},
    {"Sushi03", "Siany GSI", 3, {100.0f, 100.0f, 100.0f, 100.0f, 98.0f, 98.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "Sushi", {-2000.0f, 2000.0f, 6000.0f}},
    {"Sushi04", "Siany GSI V2", 4, {110.0f, 110.0f, 100.0f, 100.0f, 112.0f, 112.0f, 105.0f, 105.0f, 100.0f, 100.0f, 100.0f, 110.0f, 110.0f, 100.0f, 110.0f, 110.0f, 120.0f, 100.0f}, 0, "Sushi", {-2000.0f, 2000.0f, 6000.0f}},
    {"Sushi05", "Nocura MSI", 5, {120.0f, 120.0f, 100.0f, 100.0f, 123.0f, 123.0f, 110.0f, 110.0f, 100.0f, 100.0f, 100.0f, 120.0f, 120.0f, 100.0f, 120.0f, 120.0f, 130.0f, 130.0f}, 0, "Sushi", {-5000.0f, 0.0f, 6000.0f}},
    {"PizzaCar", "Pizza Car", 1, {70.0f, 70.0f, 100.0f, 75.0f, 75.0f, 70.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 0, "PizzaCar", {2000.0f, 3000.0f, 4000.0f}},
    {"XiengLkw", "Xieng Truck", 1, {60.0f, 60.0f, 100.0f, 75.0f, 65.0f, 60.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 80.0f, 130.0f, 150.0f, 150.0f, 160.0f, 100.0f}, 0, "Ruskie", {-4000.0f, -2000.0f, 3000.0f}},
    {"StandardCar1", "Siani Alpha", 1, {73.0f, 73.0f, 100.0f, 75.0f, 76.0f, 75.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 1, "PizzaCar", {2000.0f, 3000.0f, 4000.0f}},
    {"StandardCar2", "Pagalli V1", 1, {90.0f, 90.0f, 100.0f, 100.0f, 90.0f, 90.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 120.0f}, 1, "PizzaCar", {2000.0f, 3000.0f, 4000.0f}},
    {"PoliceCar1", "Police", 5, {122.0f, 122.0f, 100.0f, 100.0f, 120.0f, 120.0f, 110.0f, 110.0f, 100.0f, 100.0f, 100.0f, 120.0f, 110.0f, 100.0f, 120.0f, 120.0f, 130.0f, 140.0f}, 1, "Sushi", {-5000.0f, 0.0f, 6000.0f}},
    {"PoliceCar2", "Police 2", 5, {125.0f, 125.0f, 100.0f, 100.0f, 123.0f, 123.0f, 110.0f, 110.0f, 100.0f, 100.0f, 100.0f, 120.0f, 110.0f, 100.0f, 110.0f, 110.0f, 120.0f, 150.0f}, 1, "Ruskie", {-5000.0f, 0.0f, 6000.0f}},
    {"CargoLkw", "garb collection", 1, {60.0f, 60.0f, 100.0f, 75.0f, 65.0f, 60.0f, 80.0f, 80.0f, 100.0f, 100.0f, 100.0f, 80.0f, 80.0f, 100.0f, 150.0f, 150.0f, 160.0f, 80.0f}, 1, "Ruskie", {-4000.0f, -2000.0f, 3000.0f}},
    {"TutorialCar", "TutorialCar", 1, {90.0f, 90.0f, 100.0f, 100.0f, 83.0f, 83.0f, 90.0f, 90.0f, 100.0f, 100.0f, 100.0f, 90.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 1, "Gangsta", {-3000.0f, 0.0f, 3000.0f}},
    {"BGangsta04", "CMG M1 Special", 4, {115.0f, 115.0f, 100.0f, 130.0f, 147.0f, 147.0f, 105.0f, 105.0f, 100.0f, 100.0f, 100.0f, 110.0f, 110.0f, 120.0f, 100.0f, 100.0f, 100.0f, 120.0f}, 0, "Gangsta", {-3000.0f, 0.0f, 3000.0f}},
    {"BGangsta05", "CMG Orbital Special", 5, {160.0f, 160.0f, 100.0f, 100.0f, 148.0f, 148.0f, 130.0f, 130.0f, 100.0f, 100.0f, 100.0f, 140.0f, 130.0f, 140.0f, 120.0f, 120.0f, 200.0f, 150.0f}, 0, "Gangsta", {-4000.0f, -2000.0f, 3000.0f}},
    {"BRacer03", "Acora 1000 Special", 3, {105.0f, 105.0f, 100.0f, 100.0f, 100.0f, 100.0f, 125.0f, 125.0f, 100.0f, 100.0f, 100.0f, 125.0f, 90.0f, 130.0f, 130.0f, 130.0f, 140.0f, 105.0f}, 0, "Racer", {-2000.0f, 2000.0f, 6000.0f}},
    {"BRacer05", "DNC 5X Hispec Special", 5, {170.0f, 170.0f, 100.0f, 100.0f, 160.0f, 160.0f, 150.0f, 150.0f, 120.0f, 100.0f, 100.0f, 160.0f, 130.0f, 120.0f, 110.0f, 110.0f, 120.0f, 140.0f}, 0, "Racer", {-5000.0f, 0.0f, 6000.0f}},
    {"BGangsta02", "Yagor VM4 Special", 2, {97.0f, 97.0f, 100.0f, 100.0f, 92.0f, 92.0f, 95.0f, 95.0f, 100.0f, 100.0f, 100.0f, 95.0f, 120.0f, 120.0f, 100.0f, 100.0f, 100.0f, 120.0f}, 0, "Gangsta", {-2000.0f, 2000.0f, 6000.0f}},
    {"BMorgan", "Morton", 5, {130.0f, 130.0f, 100.0f, 100.0f, 129.0f, 129.0f, 110.0f, 110.0f, 100.0f, 100.0f, 100.0f, 120.0f, 110.0f, 120.0f, 100.0f, 100.0f, 110.0f, 130.0f}, 0, "Sushi", {-5000.0f, 0.0f, 6000.0f}},
    {"BViper", "Vipes GTX 5", 5, {200.0f, 200.0f, 100.0f, 100.0f, 165.0f, 165.0f, 110.0f, 110.0f, 100.0f, 100.0f, 100.0f, 140.0f, 160.0f, 130.0f, 130.0f, 130.0f, 140.0f, 150.0f}, 0, "Racer", {-5000.0f, 0.0f, 6000.0f}},
    {"BThaiboat", "China Snack", 1, {115.0f, 115.0f, 100.0f, 100.0f, 85.0f, 85.0f, 80.0f, 80.0f, 100.0f, 100.0f, 100.0f, 90.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 130.0f}, 0, "Racer", {-5000.0f, 0.0f, 6000.0f}},
    {"", "", 0, {}, 0, "", {}},
};

// The last number of a row is a bit mask that joins the kind of extra with its level. Speed01,
// Speed02 and Speed03 share 0x20 and differ in 0x8000000, 0x10000000 and 0x20000000. The level
// bits are common to the kinds, so a combined mask does not record which kind had which level:
// Speed01 with Turbo03 gives 0x28000060. The rows with level 0 carry 0x4000000 in place of a level
// bit.
const ExtraSettings gExtraSettings[kExtraSettingsRows + 1] = {
    {"Accel01", 300, 1, 301, 0x8000001},
    {"AirA01", 302, 1, 303, 0x8000002},
    {"Carosserie01", 308, 1, 309, 0x8000010},
    {"Speed01", 310, 1, 311, 0x8000020},
    {"Turbo01", 312, 1, 313, 0x8000040},
    {"GPSA00", 314, 0, 315, 0x4000080},
    {"GPSB00", 316, 0, 317, 0x4000100},
    {"GPSC00", 318, 0, 319, 0x4000200},
    {"Wasch00", 320, 0, 321, 0x4000400},
    {"Accel02", 300, 2, 301, 0x10000001},
    {"AirA02", 302, 2, 303, 0x10000002},
    {"Carosserie02", 308, 2, 309, 0x10000010},
    {"Speed02", 310, 2, 311, 0x10000020},
    {"Turbo02", 312, 2, 313, 0x10000040},
    {"Accel03", 300, 3, 301, 0x20000001},
    {"AirA03", 302, 3, 303, 0x20000002},
    {"Carosserie03", 308, 3, 309, 0x20000010},
    {"Speed03", 310, 3, 311, 0x20000020},
    {"Turbo03", 312, 3, 313, 0x20000040},
    {"", 0, 0, 0, 0},
};
// clang-format on

int FindCarSettings(const char* carId) {
  // A null id is treated like an unknown one. The -1 can be passed straight on, since
  // CarSettingsAt answers it with null and DeriveCarParameters with 0.
  if (carId == nullptr) return -1;
  // The first police car's row was named without its number, unlike its
  // model and the second one; savegames may still name it so.
  if (crt::stricmp(carId, "PoliceCar") == 0) carId = "PoliceCar1";
  // Compares without regard to case and takes the first match. The walk ends at the first row
  // without an id, so it does not need kCarSettingsRows, but a row placed after that one would not
  // be found.
  for (int i = 0; gCarSettings[i].id[0] != '\0'; ++i) {
    if (crt::stricmp(gCarSettings[i].id, carId) == 0) return i;
  }
  return -1;
}

// Works as FindCarSettings does, with -1 for null or unknown names, but accepts no alternative
// spelling. The index is meant for ExtraSettingsAt.
int FindExtraSettings(const char* extraName) {
  if (extraName == nullptr) return -1;
  for (int i = 0; gExtraSettings[i].name[0] != '\0'; ++i) {
    if (crt::stricmp(gExtraSettings[i].name, extraName) == 0) return i;
  }
  return -1;
}

const CarSettings* CarSettingsAt(int row) {
  // The upper bound leaves out the closing element at index kCarSettingsRows, so a caller gets
  // either a real car or null. The pointer refers to the constant table and must not be freed.
  return row >= 0 && row < kCarSettingsRows ? &gCarSettings[row] : nullptr;
}

const ExtraSettings* ExtraSettingsAt(int row) {
  // As with the cars, the closing element is out of range and gives null.
  return row >= 0 && row < kExtraSettingsRows ? &gExtraSettings[row] : nullptr;
}

// Fades value out as speed nears limit. At rest the result is 16/15 of value, at half the limit
// about 0.57, and at the limit 1/15. It reaches zero at 16/15 of the limit and changes sign
// beyond, so it then works against the motion. The limit must not be 0, because it is the divisor,
// and speed needs the same sign as limit for the fading to hold.
float SpeedFactor(float limit, float speed, float value) {
  return value * ((limit - speed) / limit * 15.0f + 1.0f) * 0.06666667f;
}

// Probes the body with unit inputs and keeps the answers as plain factors, which lets
// DeriveCarParameters work without touching the physics. The result is a snapshot: after a change
// to the body's mass or inertia it has to be taken again, and the parameters derived again.
CarBodyScales CarBodyScalesOf(TAMotion_body body) {
  CarBodyScales scales;
  scales.mass = TAMotion_ScaleByMass(body, 1.0f);
  cVector out;
  TAMotion_InverseInertiaTimes(out, body, cVector{1.0f, 0.0f, 0.0f});
  // Only the component along the probed axis is kept here and for y and z below, so any coupling
  // between axes is dropped.
  scales.inertia.x = out.x;
  // Reset so that nothing from the previous axis can carry over into the next reading.
  out = {};
  TAMotion_InverseInertiaTimes(out, body, cVector{0.0f, 1.0f, 0.0f});
  scales.inertia.y = out.y;
  out = {};
  TAMotion_InverseInertiaTimes(out, body, cVector{0.0f, 0.0f, 1.0f});
  scales.inertia.z = out.z;
  return scales;
}

// Gives percentage points that are added to the car's own percentage, not a factor on it. With the
// accel extra, a car at 120 on a_forward goes to 220, where doubling would give 240. Bits of
// several extras may be set at once, and a parameter without a case gets 0.
float ExtraBonus(int parameter, std::int32_t extrasMask) {
  switch (parameter) {
    case kAForward:
      return (extrasMask & kExtraAccel) ? 100.0f : 0.0f;
    case kBrake:
      // One extra can raise two parameters: accel adds to both a_forward and brake, and AirA to
      // both rollback_damp and a_tracking. Their level bits are not looked at; only the forward
      // limit depends on the level.
      return (extrasMask & kExtraAccel) ? 30.0f : 0.0f;
    case kRollbackDamp:
      return (extrasMask & kExtraAirA) ? 50.0f : 0.0f;
    case kATracking:
      return (extrasMask & kExtraAirA) ? 100.0f : 0.0f;
    case kVmaxForward:
      // The lowest level fitted wins when Speed extras of several levels are.
      if ((extrasMask & kExtraSpeed) == 0) return 0.0f;
      // Tested from the lowest level up. With levels 1 and 3 both set, a car at 100 gets 105,
      // which is 178.5 km/h on the basic 170.
      if (extrasMask & kExtraLevel1) return 5.0f;
      if (extrasMask & kExtraLevel2) return 10.0f;
      if (extrasMask & kExtraLevel3) return 15.0f;
      // A speed bit without a level bit adds nothing.
      return 0.0f;
    default:
      return 0.0f;
  }
}

// Computes each parameter as basic value times percentage, converts it for the given body and
// applies the adjust factor last. Returns 1 when out is filled. For a row outside the table it
// returns 0 and leaves out unwritten, so the caller has to check the result before using the
// array.
int DeriveCarParameters(int row, std::int32_t extrasMask, const CarBodyScales& body,
                        float (&out)[kCarParameterCount]) {
  const CarSettings* car = CarSettingsAt(row);
  if (car == nullptr) return 0;
  for (int k = 0; k < kCarParameterCount; ++k) {
    // The bonus joins the percentage before the 0.01 turns the sum into a factor. Racer05 with the
    // accel extra gets 6 * (120 + 100) * 0.01 = 13.2 for a_forward. Without a speed extra its
    // forward limit is 170 * 125 * 0.01 = 212.5 km/h, which the conversion below turns into about
    // 59028 mm/s.
    float value = gBasicSettings.percentages[k] * (car->percentages[k] + ExtraBonus(k, extrasMask)) * 0.01f;
    switch (kConversions[k]) {
      case Conversion::kMass:
        // Scaling by the mass lets the same percentage mean the same for a light and a heavy body.
        value *= body.mass;
        break;
      case Conversion::kKmh:
        value *= kKmhToMms;
        break;
      case Conversion::kInertiaX:
        value *= body.inertia.x;
        break;
      case Conversion::kInertiaY:
        value *= body.inertia.y;
        break;
      case Conversion::kInertiaZ:
        value *= body.inertia.z;
        break;
      // up_down_damp, tilt_up and tilt_down come through here and do not depend on the body.
      case Conversion::kNone:
        break;
    }
    // The percentages of the adjust row are plain factors, so no 0.01 is applied. They are 5 or 6
    // for the turning, tilting and rollback parameters at indices 11 to 16 and 1 elsewhere:
    // a_left_right at 100 percent ends as 0.525 * 6 = 3.15 times the y inertia entry.
    out[k] = value * gAdjustSettings.percentages[k];
  }
  return 1;
}
