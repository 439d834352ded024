#pragma once
// The mission catalogue reader: MissionDescription.ini into the campaign tables.
#include <cstdint>

class cParseText;

// What the catalogue looks up in the settings and text tables; tests give their own.
struct CatalogueLookups {
  int (*findCar)(const char* carId);
  int (*findExtra)(const char* extraName);
  const char* (*getText)(std::int32_t number);
};
CatalogueLookups DefaultCatalogueLookups();

// "DemoMissionDescription.ini" in the DEMOMODE menu mode, else "MissionDescription.ini".
const char* CatalogueFileName(const char* menuMode);

// Reads the catalogue file (libraries allowed). A missing file leaves the
// tables empty and is no error. 1, or 0 after an ErrorBox.
int ReadMissionCatalogue(const char* path, const CatalogueLookups& lookups);
// The same on a text already in memory.
int ParseMissionCatalogue(cParseText& ini, const CatalogueLookups& lookups);
