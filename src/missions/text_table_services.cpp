// Stand-in: the text table holds no texts; every number reads as "TX<n>".
#include <cstdio>

#include "missions/mission_services.h"

cTextTable gTextTable;

void cTextTable::Reset() {}
int cTextTable::Load() { return 1; }
void cTextTable::Free() {}

const char* GetText(std::int32_t number) {
  static char text[32];
  std::snprintf(text, sizeof text, "TX<%ld>", static_cast<long>(number));
  return text;
}
